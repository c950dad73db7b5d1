#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// swayidle running Velloran with the command line its users give it, after
// one second without input rather than ten minutes. What the saver wrote to
// stderr and its exit status are kept in files, since swayidle reaps it.
class IdleDaemon
{
public:
    // env: the compositor's client environment; program: the Velloran to run.
    IdleDaemon(const QProcessEnvironment &env, const QString &program);
    ~IdleDaemon();
    IdleDaemon(const IdleDaemon &) = delete;
    IdleDaemon &operator=(const IdleDaemon &) = delete;

    bool start();
    // Stops swayidle, which would start the saver again after the next
    // second of rest.
    void stop();

    // The saver's exit status as the shell printed it ("0\n"); empty while
    // it has not ended.
    QByteArray saverExit() const;
    QByteArray saverErrors() const;
    // What swayidle itself wrote.
    QByteArray output();

private:
    QProcessEnvironment env;
    QString program;
    QTemporaryDir results;
    QProcess swayidle;
};
