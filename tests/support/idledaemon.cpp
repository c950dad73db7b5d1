/*
 * Runs swayidle with a one-second timeout whose shell command starts the saver and leaves its
 * stderr and exit status in a temporary folder, where the accessors read them back on each call.
 */
#include "idledaemon.h"

#include "childprocess.h"

#include <QFile>

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

IdleDaemon::IdleDaemon(const QProcessEnvironment &env, const QString &program)
    : env(env)
    , program(program)
{
}

IdleDaemon::~IdleDaemon()
{
    // Done before the members are destroyed, so the result folder is still there while swayidle
    // stops.
    stop();
}

bool IdleDaemon::start()
{
    if (!results.isValid())
        return false;
    swayidle.setProcessEnvironment(env);
    swayidle.setProcessChannelMode(QProcess::MergedChannels);
    // With -w swayidle waits for the command to finish. The echo directly follows the saver, so $?
    // is the saver's status, and the exit file appears only once it has ended.
    swayidle.start(QStringLiteral("swayidle"),
                   {QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"),
                    QStringLiteral("QT_QPA_PLATFORM=\"wayland;xcb\" '%1' --root 2> '%3'; echo $? > '%2'")
                        .arg(program, results.filePath(QStringLiteral("exit")),
                             results.filePath(QStringLiteral("stderr")))});
    return swayidle.waitForStarted(5000);
}

void IdleDaemon::stop()
{
    stopServer(swayidle);
}

QByteArray IdleDaemon::saverExit() const
{
    return contents(results.filePath(QStringLiteral("exit")));
}

QByteArray IdleDaemon::saverErrors() const
{
    return contents(results.filePath(QStringLiteral("stderr")));
}

QByteArray IdleDaemon::output()
{
    return swayidle.readAll();
}
