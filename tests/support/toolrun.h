#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a command-line tool did: its exit code (-1 when it crashed or did not
// end in time) and its stdout and stderr together.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
};

// Runs program with arguments in folder (the current one when empty) with
// env (the test's own environment when empty), for up to timeoutMs.
inline ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                       const QString &folder = QString(), const QProcessEnvironment &env = QProcessEnvironment())
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = process.readAll();
    return result;
}
