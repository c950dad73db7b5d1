#include "preview/previewmode.h"

#include "host/nativehost.h"
#include "preview/qtpreview.h"

#include <QApplication>
#include <QScopedPointer>

int runPreview(quint64 window)
{
    if (!NativeHost(window).isVisible())
        return 0;

    QScopedPointer<QtPreview> preview(new QtPreview(window));
    // The host can vanish between the check and the embedding.
    if (!preview->isEmbedded())
        return 0;
    preview->show();
    const int result = QApplication::exec();
    preview.reset();
    return result;
}
