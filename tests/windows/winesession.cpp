#include "winesession.h"

#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>

WineSession::WineSession() = default;

WineSession::~WineSession()
{
    if (prefix.isEmpty())
        return;
    // Every Wine process of the session, the virtual desktop among them, is
    // tied to this X server: end them before it goes.
    for (const char *option : {"-k", "-w"}) {
        QProcess server;
        server.setProcessEnvironment(environment());
        server.start(QStringLiteral("wineserver"), {QString::fromLatin1(option)});
        if (!server.waitForFinished(15000))
            server.kill();
        server.waitForFinished(2000);
    }
}

QString WineSession::skipReason()
{
    if (QStringLiteral(VELLORAN_WINDOWS_QT).isEmpty() && !QFile::exists(QStringLiteral(VELLORAN_WINDOWS_ARCHIVE)))
        return QStringLiteral("Windows tests skipped: no Qt for Windows (%1 is missing)")
            .arg(QDir::cleanPath(QStringLiteral(VELLORAN_WINDOWS_ARCHIVE)));
    return QString();
}

QString WineSession::scrFile()
{
    return QStringLiteral(VELLORAN_WINDOWS_DIR "/build/Velloran.scr");
}

QString WineSession::hostFile()
{
    return QStringLiteral(VELLORAN_WINDOWS_DIR "/build/tests/win32host/saverhost.exe");
}

QString WineSession::windowsPath(const QString &path)
{
    return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool WineSession::start()
{
    QFile prefixFile(QStringLiteral(VELLORAN_WINDOWS_DIR "/wineprefix"));
    if (!prefixFile.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("no Wine prefix: the windows_setup fixture did not run");
        return false;
    }
    const QString path = QString::fromLocal8Bit(prefixFile.readAll().trimmed());
    if (!QFile::exists(path + QStringLiteral("/system.reg"))) {
        lastError = QStringLiteral("Wine prefix %1 is not ready").arg(path);
        return false;
    }
    if (!folder.isValid() || !QFile::copy(scrFile(), folder.filePath(QStringLiteral("Velloran.scr")))) {
        lastError = QStringLiteral("cannot copy %1").arg(scrFile());
        return false;
    }
    if (!QFile::exists(hostFile())) {
        lastError = QStringLiteral("%1 was not built").arg(hostFile());
        return false;
    }
    if (!xserver.start()) {
        lastError = xserver.error();
        return false;
    }
    prefix = path;
    return true;
}

QProcessEnvironment WineSession::environment() const
{
    QProcessEnvironment env = xserver.environment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    return env;
}

QString WineSession::program() const
{
    return windowsPath(folder.filePath(QStringLiteral("Velloran.scr")));
}

QString WineSession::iniPath() const
{
    return folder.filePath(QStringLiteral("Velloran.ini"));
}

QByteArray WineSession::readIni() const
{
    return fileBytes(iniPath());
}
