#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A command the tests run to completion: its exit code (-1 when it crashed or
// timed out) and its stdout and stderr together.
struct CommandResult
{
    int exitCode = -1;
    QByteArray output;
};

// Runs program with arguments in env, in folder (the current one when
// empty), for up to timeoutMs.
inline CommandResult runCommand(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                                const QString &folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = env;
    // An installation into a staging folder must not leak into what the
    // tests install or pack.
    environment.remove(QStringLiteral("DESTDIR"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = process.readAll();
    return result;
}
