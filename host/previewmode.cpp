/*
 * Ignores the handle text and returns 0 at once, without showing anything.
 */
#include "host/previewmode.h"

#include <QString>

int runPreview(const QString &handleText)
{
    Q_UNUSED(handleText)
    return 0;
}
