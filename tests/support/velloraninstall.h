#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private copy of the Velloran executable in a folder of its own, so that
// each end-to-end test has its own Velloran.ini beside it.
class VelloranInstall
{
public:
    VelloranInstall();

    bool isValid() const { return valid; }
    QString program() const;
    QString folder() const { return dir.path(); }
    QString iniPath() const;

    // Copies the idle companion, velloran-idle, beside this Velloran, as
    // the package installs it; its path, or empty when that failed.
    QString addIdleCompanion() const;

    void writeIni(const QByteArray &contents) const;
    // The file's bytes, or a null array when it does not exist.
    QByteArray readIni() const;

    // Hides some of Qt's plug-ins from this copy, as if their packages were
    // not installed: a qt.conf beside it points the toolkit at a mirror of
    // its plug-in folder without the files matching these wildcards (such as
    // "platforms/libqwayland-*"). False when that could not be made.
    bool withoutPlugins(const QStringList &patterns) const;

private:
    QTemporaryDir dir;
    bool valid = false;
};
