/*
 * Prepares one Wine session for a test and ends it again. start() looks up the prepared prefix,
 * copies the saver and the test host into a temporary folder, sets that folder's permissions and
 * starts the X server; environment() and command() then describe how to run a program in that
 * session. The prefix member is filled last and so marks a successful start, which the destructor
 * relies on.
 */
#include "winesession.h"

#include "filebytes.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// The folder of Velloran.scr: the user may read and enter it, not write.
const QFileDevice::Permissions readOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
} // namespace

WineSession::WineSession(Account account)
    : account(account)
{
}

WineSession::~WineSession()
{
    // A read-only folder keeps even its owner from removing its files.
    QFile::setPermissions(folder.path(), readOnlyFolder | QFileDevice::WriteOwner);
    // Still empty when start() failed or was not called, so there is no Wine process to end.
    if (prefix.isEmpty())
        return;
    // Every Wine process of the session, the virtual desktop among them, is
    // tied to this X server: end them before it goes.
    for (const char *option : {"-k", "-w"}) {
        QProcess server;
        // wineserver finds the running server by prefix and user, so both the environment and the
        // account must be those the session's programs ran with.
        server.setProcessEnvironment(environment());
        const QStringList line = command(QStringLiteral("wineserver"), {QString::fromLatin1(option)});
        // The option -k kills the server and its processes, then -w waits until it is gone.
        server.start(line.first(), line.mid(1));
        if (!server.waitForFinished(15000))
            server.kill();
        // Returns at once after a normal finish; after kill() it gives the process time to go
        // before the QProcess is destroyed.
        server.waitForFinished(2000);
    }
}

// A missing or blank file gives an empty string, which the tests take as leave to run.
QString WineSession::skipReason()
{
    // The fixture found no Qt to build with.
    return QString::fromLocal8Bit(fileBytes(QStringLiteral(VELLORAN_WINDOWS_DIR "/skipped")).trimmed());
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
    // For example, /tmp/a/Velloran.scr becomes Z:\tmp\a\Velloran.scr. The path must be absolute,
    // and the copy is there because replace() changes its string in place.
    return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool WineSession::start()
{
    const bool root = account == Account::Root;
    QFile prefixFile(QStringLiteral(VELLORAN_WINDOWS_DIR) + (root ? "/wineprefix" : "/winehome"));
    if (!prefixFile.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("no Wine prefix: the windows_setup fixture did not run");
        return false;
    }
    // The file holds a path: the prefix itself for Root, otherwise the home that contains it. With
    // /tmp/h in winehome, home is /tmp/h and the prefix /tmp/h/prefix.
    QString path = QString::fromLocal8Bit(prefixFile.readAll().trimmed());
    if (!root) {
        home = path;
        path += QStringLiteral("/prefix");
    }
    // Wine keeps its registry in system.reg, so a prefix without it has not been set up.
    if (!QFile::exists(path + QStringLiteral("/system.reg"))) {
        lastError = QStringLiteral("Wine prefix %1 is not ready").arg(path);
        return false;
    }
    // QFile::copy never overwrites, so a second start() on the same session fails here.
    if (!folder.isValid() || !QFile::copy(scrFile(), folder.filePath(QStringLiteral("Velloran.scr")))) {
        lastError = QStringLiteral("cannot copy %1").arg(scrFile());
        return false;
    }
    if (!QFile::copy(hostFile(), folder.filePath(QStringLiteral("saverhost.exe")))) {
        lastError = QStringLiteral("cannot copy %1; was it built?").arg(hostFile());
        return false;
    }
    // Run by root, the folder stays root's to write and nobody's to read;
    // run by an ordinary user, who owns it, it becomes read-only.
    const QFileDevice::Permissions mode =
        Unprivileged::switchesUser() ? readOnlyFolder | QFileDevice::WriteOwner : readOnlyFolder;
    // Must follow both copies, as a read-only folder would refuse new files.
    if (!root && !QFile::setPermissions(folder.path(), mode)) {
        lastError = QStringLiteral("cannot make %1 read-only for the user").arg(folder.path());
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
    // Nothing after the equals sign disables both DLLs. With a and b in nativeFirst the value
    // becomes mscoree,mshtml=;a,b=n,b, where n,b means native before builtin.
    QString overrides = QStringLiteral("mscoree,mshtml=");
    if (!nativeFirst.isEmpty())
        overrides += QLatin1Char(';') + nativeFirst.join(QLatin1Char(',')) + QStringLiteral("=n,b");
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), overrides);
    if (account == Account::Unprivileged) {
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("USER"), Unprivileged::name());
        env.insert(QStringLiteral("LOGNAME"), Unprivileged::name());
    }
    return env;
}

QStringList WineSession::command(const QString &program, const QStringList &arguments) const
{
    // Root stands for whoever runs the test, so the command needs no change of user.
    if (account == Account::Root)
        return QStringList{program} + arguments;
    return Unprivileged::command(program, arguments);
}

QString WineSession::program() const
{
    return windowsPath(folder.filePath(QStringLiteral("Velloran.scr")));
}

QString WineSession::hostProgram() const
{
    return windowsPath(folder.filePath(QStringLiteral("saverhost.exe")));
}

QString WineSession::iniPath() const
{
    return folder.filePath(QStringLiteral("Velloran.ini"));
}

QByteArray WineSession::readIni() const
{
    return fileBytes(iniPath());
}

bool WineSession::placeIni(const QByteArray &contents)
{
    // The folder is read-only for an ordinary user who owns it: open it for
    // the write alone.
    const QFileDevice::Permissions folderMode = QFile::permissions(folder.path());
    QFile::setPermissions(folder.path(), folderMode | QFileDevice::WriteOwner);
    QFile file(iniPath());
    const bool written = file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    // Closing writes out buffered bytes before the file's permissions change.
    file.close();
    const bool readOnly = account == Account::Root
        || QFile::setPermissions(file.fileName(),
                                 QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Restoring the folder's mode comes first in the chain, so it happens even when the write
    // failed. For Root, readOnly is true without any change to the file.
    return QFile::setPermissions(folder.path(), folderMode) && written && readOnly;
}

QString WineSession::userIniPath() const
{
    // Run by an ordinary user, both accounts are that user.
    const QString user = account == Account::Root && Unprivileged::switchesUser() ? QStringLiteral("root")
                                                                                   : Unprivileged::name();
    // Wine names the profile folder after the Unix user: root gives
    // drive_c/users/root/AppData/Local and so on.
    return prefix + QStringLiteral("/drive_c/users/%1/AppData/Local/Velloran/Velloran.ini").arg(user);
}
