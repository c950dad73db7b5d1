#pragma once

#include <QImage>
#include <QSet>

// Hues of the lit pixels of a frame: each pixel scaled so that its brightest
// channel is 255, which undoes the antialiasing against black.
inline QSet<QRgb> hues(const QImage &image)
{
    QSet<QRgb> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int peak = qMax(qRed(c), qMax(qGreen(c), qBlue(c)));
            if (peak < 40)
                continue;
            found.insert(qRgb(qRed(c) * 255 / peak, qGreen(c) * 255 / peak, qBlue(c) * 255 / peak));
        }
    }
    return found;
}
