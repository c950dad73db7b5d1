#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// A server a test started (X server, compositor) and ends when done: asked
// to stop, then killed if it does not.
void stopServer(QProcess &server);

// Runs a tool to completion in env; returns its stdout. exitCode, when
// given, gets its exit code, or -1 when it crashed or did not end within
// timeoutMs and was killed.
QByteArray runTool(const QProcessEnvironment &env, const QString &program, const QStringList &arguments,
                   int *exitCode, int timeoutMs, const QString &workingDirectory = QString());
