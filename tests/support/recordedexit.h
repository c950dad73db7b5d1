#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// How a program that a screen-saver host started and reaped ended. The host
// runs a script of this object's instead of the program: it runs the program
// under exitrecorder, which forwards the host's signals and writes the
// program's status to a file the test reads, whoever collects the processes.
//
// With VELLORAN_TEST_CRASH_ON_TERM set in the test's environment, the
// program runs with a fault injected (crashonterm: its SIGTERM handler
// crashes it), which the tests' status checks must catch.
class RecordedExit
{
public:
    explicit RecordedExit(const QString &program);
    ~RecordedExit();
    RecordedExit(const RecordedExit &) = delete;
    RecordedExit &operator=(const RecordedExit &) = delete;

    bool isValid() const { return valid; }
    // What the host is to run in place of the program, named as the program
    // (the toolkit names windows after it); it passes its own name, as the
    // host gave it, and its arguments on.
    QString script() const;

    // Points the link at path (one through which a host finds the program)
    // at the script for as long as this object lives, then back.
    bool divert(const QString &link);

    // "exit N" or "signal N" once the program has ended, or an empty array
    // when it has not within timeoutMs.
    QByteArray waitForStatus(int timeoutMs = 10000) const;

private:
    QTemporaryDir dir;
    QString name;
    QString diverted;
    QByteArray divertedTarget;
    bool valid = false;
};
