#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

class QProcess;

// The ordinary user that end-to-end tests run programs as. Some hosts refuse
// root (xscreensaver, sway), and the settings rules matter for users who
// cannot write where the program lies. Run as root, the tests switch to
// `nobody`; run by anyone else, they stay that user, who is already
// unprivileged.
class Unprivileged
{
public:
    // Whether programs really change user (the tests run as root).
    static bool switchesUser();

    static QString name();
    static uid_t uid();
    static gid_t gid();

    // The command line that runs program with arguments as the user.
    static QStringList command(const QString &program, const QStringList &arguments = {});

    // Starts program as the user; the process keeps its own environment,
    // and a bare program name is found on that environment's PATH.
    static void start(QProcess &process, const QString &program, const QStringList &arguments = {});

    // Hands path (not recursively) to the user; a no-op unless switchesUser().
    static bool own(const QString &path);
};
