#pragma once

#include "xserver.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// One session of a Windows end-to-end test: a private X server, the Wine
// prefix the fixture prepared for this test run, and a private copy of
// Velloran.scr in a folder of its own (so that its Velloran.ini is the
// session's). When it goes away it ends every Wine process of the prefix, so
// that the next session starts on a fresh desktop.
class WineSession
{
public:
    WineSession();
    ~WineSession();
    WineSession(const WineSession &) = delete;
    WineSession &operator=(const WineSession &) = delete;

    // Why the Windows tests cannot run on this machine, or an empty string.
    static QString skipReason();

    // False, with a reason in error(), when something is missing.
    bool start();
    QString error() const { return lastError; }
    const XServer &x() const { return xserver; }
    // For wine and its tools: the X server's environment plus the prefix.
    QProcessEnvironment environment() const;

    // The private Velloran.scr, as a Windows path.
    QString program() const;
    QString iniPath() const;
    // The file's bytes, or a null array when it does not exist.
    QByteArray readIni() const;

    // The cross-built files of this test run.
    static QString scrFile();
    static QString hostFile();
    // A Unix path as Wine's Z: drive sees it.
    static QString windowsPath(const QString &path);

private:
    XServer xserver;
    QTemporaryDir folder;
    QString prefix;
    QString lastError;
};
