/*
 * Picks one mode from the command line and returns that mode's result as the process's exit code.
 */
#include "app/leanstart.h"
#include "app/qtmain.h"
#include "app/runmode.h"
#include "app/savermode.h"
#include "host/previewmode.h"
#include "ui/configurationmode.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareLeanStart();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Declared after the application, so the windows are destroyed before it is.
    QList<QSharedPointer<QtMain>> windows;

    switch (runModeFor(arguments)) {
    case RunMode::Saver:
        return runSaver(windows, QGuiApplication::screens());
    case RunMode::Preview:
        return runPreview(arguments.value(2));
    case RunMode::Configuration:
        break;
    }
    return runConfiguration();
}
