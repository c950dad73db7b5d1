/*
 * Prepares two temporary folders owned by the unprivileged user and builds a host environment
 * around them.
 */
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
    // Starts empty, so no variable of the test's own environment reaches the host beyond the four
    // set here.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), homeDir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return env;
}
