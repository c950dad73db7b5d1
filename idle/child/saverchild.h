#pragma once

#include "idle/child/tetheredprocess.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

// The one Velloran the companion runs: the program beside the companion,
// never one found on the PATH, full screen (--root) on the session's own
// platform, ending when another program takes the keyboard focus
// (--end-on-focus-loss). There is never more than one, and it never outlives
// the companion.
class SaverChild : public QObject
{
    Q_OBJECT

public:
    explicit SaverChild(const QString &program, QObject *parent = nullptr);
    ~SaverChild() override;

    // Velloran beside this program.
    static QString besideUs();

    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    // How long it has run, or 0.
    qint64 runningMs() const { return isRunning() ? since.elapsed() : 0; }

    // Starts it unless it runs already.
    void start();
    // Asks it to end (SIGTERM, which Velloran ends with 0); one still
    // starting is asked as soon as it runs.
    void stop();
    // Asks it to end and waits until it has.
    void stopAndWait();

private:
    QString program;
    TetheredProcess process;
    // We asked it to end: a SIGTERM that came before Velloran could take it
    // is no crash.
    bool stopping = false;
    QElapsedTimer since;
};
