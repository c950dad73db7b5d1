#pragma once

#include <QImage>
#include <QRect>

// The lit pixels of a frame of rain: those whose brightest channel reaches
// 40. Darker ones are the faint fringes of antialiasing, which a colour
// cannot be read from, or the black background.

inline int peak(QRgb c)
{
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c)));
}

inline bool isLit(QRgb c)
{
    return peak(c) >= 40;
}

// Calls visit(x, y, pixel) for each lit pixel of image inside area, or of
// the whole image when area is null.
template <typename Visit>
void forEachLit(const QImage &image, const QRect &area, Visit visit)
{
    const QRect rect = area.isNull() ? image.rect() : area.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (isLit(c))
                visit(x, y, c);
        }
    }
}
