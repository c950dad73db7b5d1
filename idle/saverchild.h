#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// The one Velloran the companion runs: the program beside the companion,
// never one found on the PATH, full screen (--root) on the session's own
// platform, ending when another program takes the keyboard focus
// (--end-on-focus-loss). There is never more than one.
class SaverChild : public QObject
{
    Q_OBJECT

public:
    explicit SaverChild(const QString &program, QObject *parent = nullptr);
    ~SaverChild() override;

    // Velloran beside this program.
    static QString besideUs();

    bool isRunning() const { return process.state() != QProcess::NotRunning; }

    // Starts it unless it runs already.
    void start();
    // Asks it to end (SIGTERM, which Velloran ends with 0).
    void stop();
    // Asks it to end and waits until it has.
    void stopAndWait();

signals:
    void ended();

private:
    QString program;
    QProcess process;
};
