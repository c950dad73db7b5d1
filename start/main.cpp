#include "host/saversurface.h"
#include "preview/previewmode.h"
#include "saver/qtmain.h"
#include "saver/savermode.h"
#include "start/hostwindowmode.h"
#include "start/platformstart.h"
#include "host/quitonsignals.h"
#include "host/teardownlimit.h"
#include "start/startup.h"
#include "ui/configurationmode.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The arguments: those that need no toolkit are answered first.
    if (const std::optional<int> exitCode = answerBeforeToolkit(argc, argv))
        return *exitCode;

    // A host may end the saver while the toolkit starts: the signal waits
    // for the handler.
    holdTerminationSignals();
    // Built before the toolkit, so that it bounds the toolkit's teardown.
    TeardownLimit teardown;
    PlatformStart platformStart;
    QApplication app(argc, argv);
    platformStart.started();

    // A mode, from what the toolkit left of the arguments.
    const RunRequest request = requestedRun(QCoreApplication::arguments());
    // Only the settings dialog has something to lose to a signal.
    quitOnTerminationSignals("Velloran", request.mode == RunMode::Configuration ? "storing the settings" : nullptr);

    // A window: the saver's, kept here until the loop is over, the preview's
    // in the host's window, or the settings dialog.
    QList<QSharedPointer<QtMain>> windows;
    int exitCode = 0;
    if (request.mode == RunMode::Saver)
        exitCode = runSaver(windows, QGuiApplication::screens(), saverConventions(request.endOnFocusLoss));
    else if (request.mode == RunMode::Preview)
        exitCode = runPreview(request.window);
    else if (request.mode == RunMode::HostWindow)
        exitCode = runInHostWindow(windows, request);
    else
        exitCode = runConfiguration();
    teardown.start(exitCode);
    return exitCode;
}
