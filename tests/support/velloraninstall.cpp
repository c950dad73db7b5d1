#include "velloraninstall.h"

#include "filebytes.h"

#include <QFile>
#include <QFileInfo>

VelloranInstall::VelloranInstall()
{
    // The folder must be reachable by an unprivileged user too.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther
                                          | QFileDevice::ReadOther | QFileDevice::ExeGroup
                                          | QFileDevice::ReadGroup);
    valid = dir.isValid()
        && QFile::copy(QStringLiteral(VELLORAN_EXECUTABLE), program());
}

QString VelloranInstall::program() const
{
    return dir.filePath(QFileInfo(QStringLiteral(VELLORAN_EXECUTABLE)).fileName());
}

QString VelloranInstall::iniPath() const
{
    return dir.filePath(QStringLiteral("Velloran.ini"));
}

void VelloranInstall::writeIni(const QByteArray &contents) const
{
    QFile file(iniPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

QByteArray VelloranInstall::readIni() const
{
    return fileBytes(iniPath());
}
