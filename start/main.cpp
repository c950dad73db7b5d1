#include "start/hostwindowmode.h"
#include "start/leanstart.h"
#include "start/platformstart.h"
#include "saver/qtmain.h"
#include "start/quitonsignals.h"
#include "saver/savermode.h"
#include "start/startup.h"
#include "preview/previewmode.h"
#include "ui/configurationmode.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = answerBeforeToolkit(argc, argv))
        return *exitCode;

    prepareLeanStart();
    PlatformStart platformStart;
    QApplication app(argc, argv);
    platformStart.started();
    quitOnTerminationSignals();
    const QStringList arguments = QCoreApplication::arguments();
    QList<QSharedPointer<QtMain>> windows;

    const RunRequest request = requestedRun(arguments);
    switch (request.mode) {
    case RunMode::Saver:
        return runSaver(windows, QGuiApplication::screens());
    case RunMode::Preview:
        return runPreview(arguments.value(2));
    case RunMode::HostWindow:
        return runInHostWindow(windows, request.window);
    case RunMode::Configuration:
    case RunMode::Help:
    case RunMode::Version:
        break;
    }
    return runConfiguration();
}
