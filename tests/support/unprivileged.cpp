/*
 * Picks the account that test programs run under and builds the command line that gets them there.
 * The effective user decides everything: root switches to another account through setpriv, anyone
 * else runs the program directly. start() resolves the program first and then launches what
 * command() returns.
 */
#include "unprivileged.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {
// The result points to storage that the C library reuses at the next lookup, so callers copy what
// they need at once. It is null when the account has no entry.
const passwd *account()
{
    return Unprivileged::switchesUser() ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
}
} // namespace

bool Unprivileged::switchesUser()
{
    return ::geteuid() == 0;
}

QString Unprivileged::name()
{
    const passwd *user = account();
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

uid_t Unprivileged::uid()
{
    const passwd *user = account();
    return user ? user->pw_uid : ::geteuid();
}

gid_t Unprivileged::gid()
{
    const passwd *user = account();
    return user ? user->pw_gid : ::getegid();
}

QStringList Unprivileged::command(const QString &program, const QStringList &arguments)
{
    if (!switchesUser())
        return QStringList{program} + arguments;
    // Clearing the groups drops root's supplementary ones, which a change of uid and gid alone
    // would keep. The double dash stops setpriv from reading the program's own arguments as
    // options.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid()),
                       QStringLiteral("--regid=%1").arg(gid()), QStringLiteral("--clear-groups"), QStringLiteral("--"),
                       program}
        + arguments;
}

void Unprivileged::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    // A bare name is looked up on the PATH the process is given, as setpriv
    // looks it up; QProcess itself would search the test's own PATH.
    QString found = program;
    const QString path = process.processEnvironment().value(QStringLiteral("PATH"));
    if (!program.contains(QLatin1Char('/')) && !path.isEmpty()) {
        const QString onPath = QStandardPaths::findExecutable(program, path.split(QLatin1Char(':'), Qt::SkipEmptyParts));
        if (!onPath.isEmpty())
            found = onPath;
    }
    const QStringList line = command(found, arguments);
    process.start(line.first(), line.mid(1));
}

bool Unprivileged::own(const QString &path)
{
    if (!switchesUser())
        return true;
    return ::chown(QFile::encodeName(path).constData(), uid(), gid()) == 0;
}
