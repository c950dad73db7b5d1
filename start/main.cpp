#include "host/saversurface.h"
#include "preview/previewmode.h"
#include "saver/qtmain.h"
#include "saver/savermode.h"
#include "start/hostwindowmode.h"
#include "start/platformstart.h"
#include "host/quitonsignals.h"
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
    if (request.mode == RunMode::Saver)
        return runSaver(windows, QGuiApplication::screens(), saverConventions(request.endOnFocusLoss));
    if (request.mode == RunMode::Preview)
        return runPreview(request.window);
    if (request.mode == RunMode::HostWindow)
        return runInHostWindow(windows, request);
    return runConfiguration();
}
