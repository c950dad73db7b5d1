#include "host/scalebuffers.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

QImage *bufferAtOtherRatio(QPainter &painter, double ratio)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatioF() == ratio)
        return nullptr;
    // The buffer's own image: its ratio stays set for its later frames.
    auto *buffer = static_cast<QImage *>(device);
    buffer->setDevicePixelRatio(ratio);
    return buffer;
}
