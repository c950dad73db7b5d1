#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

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

// Whether c, scaled up to undo the antialiasing against black, is colour
// (within a margin); any colour matches an invalid one, as for the rainbow.
inline bool hasColour(QRgb c, const QColor &colour)
{
    if (!colour.isValid())
        return true;
    const int top = peak(c);
    const QRgb target = colour.rgb();
    const int wanted = peak(target);
    auto near = [&](int channel, int want) { return qAbs(channel * 255 / top - want * 255 / wanted) <= 64; };
    return wanted > 0 && near(qRed(c), qRed(target)) && near(qGreen(c), qGreen(target))
        && near(qBlue(c), qBlue(target));
}

// The separate streaks of colour inside area: groups of touching lit pixels
// of that colour, each at least three rows tall and thin (a few pixels a
// row), as a falling drop draws. A dot, a block or a line across is none.
inline int countStreaks(const QImage &image, const QRect &area, const QColor &colour = QColor())
{
    const QRect rect = area.isNull() ? image.rect() : area.intersected(image.rect());
    QVector<bool> seen(rect.width() * rect.height(), false);
    auto index = [&](int x, int y) { return (y - rect.top()) * rect.width() + (x - rect.left()); };
    auto member = [&](int x, int y) {
        return rect.contains(x, y) && !seen[index(x, y)] && isLit(image.pixel(x, y)) && hasColour(image.pixel(x, y), colour);
    };
    int streaks = 0;
    QVector<QPoint> pending;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!member(x, y))
                continue;
            int pixels = 0;
            QRect bounds(x, y, 1, 1);
            seen[index(x, y)] = true;
            pending = {QPoint(x, y)};
            while (!pending.isEmpty()) {
                const QPoint p = pending.takeLast();
                ++pixels;
                bounds |= QRect(p, QSize(1, 1));
                for (int ny = p.y() - 1; ny <= p.y() + 1; ++ny) {
                    for (int nx = p.x() - 1; nx <= p.x() + 1; ++nx) {
                        if (member(nx, ny)) {
                            seen[index(nx, ny)] = true;
                            pending.append(QPoint(nx, ny));
                        }
                    }
                }
            }
            if (bounds.height() >= 3 && bounds.width() <= bounds.height() && pixels <= 4 * bounds.height())
                ++streaks;
        }
    }
    return streaks;
}

// Rain of colour inside area: several separate streaks, not one lit pixel
// or one shape.
inline bool showsRain(const QImage &image, const QRect &area, const QColor &colour = QColor())
{
    return countStreaks(image, area, colour) >= 3;
}
