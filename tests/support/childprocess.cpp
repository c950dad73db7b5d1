/*
 * Ends child processes within time limits: stopServer() works on a QProcess its caller owns, while
 * runTool() makes one for a single run.
 */
#include "childprocess.h"

#include <QProcess>

void stopServer(QProcess &server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(2000);
    }
}

QByteArray runTool(const QProcessEnvironment &env, const QString &program, const QStringList &arguments,
                   int *exitCode, int timeoutMs, const QString &workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // A program that could not be started makes waitForFinished() return false as well, so it too
    // yields -1 and empty output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        if (exitCode)
            *exitCode = -1;
        return QByteArray();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}
