/*
 * Runs the settings dialog on the application's main event loop, which by default ends when the
 * last window closes.
 */
#include "ui/configurationmode.h"

#include "ui/qtsettings.h"

#include <QApplication>
#include <QScopedPointer>

int runConfiguration()
{
    QScopedPointer<QtSettings> dialog(new QtSettings);
    dialog->show();
    const int result = QApplication::exec();
    // Deleting the dialog stores the settings.
    dialog.reset();
    return result;
}
