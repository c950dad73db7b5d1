#include "usersession.h"

#include "unprivileged.h"
#include "xserver.h"

UserSession::UserSession()
{
    valid = homeDir.isValid() && runtimeDir.isValid() && Unprivileged::own(homeDir.path())
        && Unprivileged::own(runtimeDir.path());
}

QProcessEnvironment UserSession::environment(const XServer &x) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), homeDir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    // A login session's locale, UTF-8, without which Qt 6 prints a notice
    // from every program it starts.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}
