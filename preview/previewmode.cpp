#include "preview/previewmode.h"

#include "host/nativehost.h"
#include "preview/qtpreview.h"

#include <QApplication>
#include <QScopedPointer>
#include <QString>

int runPreview(const QString &handleText)
{
    // Preview mode must never put a window of its own on the desktop: without
    // a host that is shown, there is nothing to do.
    if (handleText.isNull())
        return 0;
    return runPreviewIn(QtPreview::handleFromText(handleText));
}

int runPreviewIn(quint64 window)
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
