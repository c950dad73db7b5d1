#include "preview/previewmode.h"

#include "host/nativehost.h"
#include "preview/qtpreview.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QString>

int runPreview(const QString &handleText)
{
    if (!NativeHost(windowIdFromText(handleText)).isVisible())
        return 0;

    QScopedPointer<QtPreview> preview(new QtPreview(handleText));
    // The host can vanish between the check and the embedding.
    if (!preview->isEmbedded())
        return 0;
    preview->show();
    const int result = QApplication::exec();
    preview.reset();
    return result;
}

quint32 windowIdFromText(const QString &text)
{
    // Strict on purpose: toUInt alone would take signs and spaces, and a
    // stale or garbled value in the environment must name no window.
    static const QRegularExpression form(QStringLiteral("\\A(?:0[xX]([0-9a-fA-F]+)|([0-9]+))\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const uint id = match.capturedLength(1) > 0 ? match.captured(1).toUInt(&ok, 16)
                                                 : match.captured(2).toUInt(&ok, 10);
    return ok ? id : 0;
}
