#include "unprivileged.h"

#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace {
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
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid()),
                       QStringLiteral("--regid=%1").arg(gid()), QStringLiteral("--clear-groups"), QStringLiteral("--"),
                       program}
        + arguments;
}

void Unprivileged::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    const QStringList line = command(program, arguments);
    process.start(line.first(), line.mid(1));
}

bool Unprivileged::own(const QString &path)
{
    if (!switchesUser())
        return true;
    return ::chown(QFile::encodeName(path).constData(), uid(), gid()) == 0;
}
