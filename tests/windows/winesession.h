#pragma once

#include "xserver.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One session of a Windows end-to-end test: a private X server, a Wine
// prefix the fixture prepared for this test run, and a private copy of
// Velloran.scr in a folder of its own (so that its Velloran.ini is the
// session's). When it goes away it ends every Wine process of the prefix, so
// that the next session starts on a fresh desktop.
class WineSession
{
public:
    // Who runs Wine: the user running the test, with Velloran.scr in a
    // folder of its own, or an unprivileged user with a prefix in a home of
    // its own and Velloran.scr in a folder it can read but not write (as in
    // System32 or Program Files). Run by root, that is nobody; run by an
    // ordinary user, the user themself, with the folder made read-only.
    enum class Account { Root, Unprivileged };

    explicit WineSession(Account account = Account::Root);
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
    // The command line that runs program with arguments as the session's
    // account: the program first.
    QStringList command(const QString &program, const QStringList &arguments) const;

    // The private Velloran.scr and test host, as Windows paths.
    QString program() const;
    QString hostProgram() const;
    // The folder of the private Velloran.scr, as a Unix path.
    QString folderPath() const { return folder.path(); }
    // DLLs Wine is to take from beside the program before its own, as
    // Windows does for DLLs that are not KnownDLLs (name=n,b).
    void preferNativeDlls(const QStringList &names) { nativeFirst = names; }
    QString iniPath() const;
    // Puts a Velloran.ini beside Velloran.scr as an installer would, before
    // the saver starts: for the unprivileged account one it can read but not
    // write, like the folder.
    bool placeIni(const QByteArray &contents);
    // The file's bytes, or a null array when it does not exist.
    QByteArray readIni() const;
    // The account's own settings file, %LOCALAPPDATA%\Velloran\Velloran.ini,
    // as a Unix path.
    QString userIniPath() const;

    // The cross-built files of this test run.
    static QString scrFile();
    static QString hostFile();
    // A Unix path as Wine's Z: drive sees it.
    static QString windowsPath(const QString &path);

private:
    Account account;
    QString home;
    XServer xserver;
    QTemporaryDir folder;
    QString prefix;
    QString lastError;
    QStringList nativeFirst;
};
