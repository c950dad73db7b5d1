#pragma once

#include "litpixels.h"

#include <QImage>
#include <QSet>

// Hues of the lit pixels of a frame: each pixel scaled so that its brightest
// channel is 255, which undoes the antialiasing against black.
inline QSet<QRgb> hues(const QImage &image)
{
    QSet<QRgb> found;
    forEachLit(image, QRect(), [&](int, int, QRgb c) {
        const int top = peak(c);
        found.insert(qRgb(qRed(c) * 255 / top, qGreen(c) * 255 / top, qBlue(c) * 255 / top));
    });
    return found;
}
