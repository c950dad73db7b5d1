#include "idle/child/saverchild.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <utility>

SaverChild::SaverChild(const QString &program, QObject *parent)
    : QObject(parent)
    , program(program)
{
    // What Velloran prints goes where the companion's own output goes: the
    // session's journal, when the desktop started it.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // GNOME's Wayland session: Qt 5 would choose XWayland there, where a
    // full-screen window is stacked like any other. The user's own choice of
    // platform stands, and an X11 session (Cinnamon) keeps xcb.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland;xcb"));
    process.setProcessEnvironment(env);
    connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                // For a crash, the code is the signal.
                const bool asked = std::exchange(stopping, false);
                if (status == QProcess::CrashExit && !(asked && code == SIGTERM))
                    std::fprintf(stderr, "velloran-idle: Velloran crashed or was killed.\n");
                else if (status == QProcess::NormalExit && code != 0)
                    std::fprintf(stderr, "velloran-idle: Velloran ended with status %d.\n", code);
            });
    // The shield came up while it was starting.
    connect(&process, &QProcess::started, this, [this] {
        if (stopping)
            process.terminate();
    });
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            stopping = false;
            std::fprintf(stderr, "velloran-idle: cannot start %s: %s\n", qPrintable(this->program),
                         qPrintable(process.errorString()));
        }
    });
}

SaverChild::~SaverChild()
{
    stopAndWait();
}

QString SaverChild::besideUs()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Velloran"));
}

void SaverChild::start()
{
    if (isRunning())
        return;
    since.start();
    // On X11 a window raised over the saver takes the keyboard from it: the
    // saver ends then rather than draw on unseen behind it.
    process.start(program, {QStringLiteral("--root"), QStringLiteral("--end-on-focus-loss")});
}

void SaverChild::stop()
{
    if (!isRunning())
        return;
    stopping = true;
    if (process.state() == QProcess::Running)
        process.terminate();
}

void SaverChild::stopAndWait()
{
    if (!isRunning())
        return;
    stopping = true;
    process.waitForStarted(5000);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
