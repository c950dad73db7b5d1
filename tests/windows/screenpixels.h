#pragma once

#include "litpixels.h"

#include <QImage>
#include <QRect>

// Pixel counts over a rectangle of a screenshot, for telling rain (a few
// light streaks on black) from anything else.
struct ScreenPixels
{
    int total = 0;
    int dark = 0;  // every channel below 40
    int lit = 0;   // some channel at 100 or above
    int other = 0; // exactly the colour asked for
    int streaks = 0; // separate thin streaks of light (countStreaks)

    static ScreenPixels count(const QImage &image, const QRect &rect, QRgb colour = qRgb(255, 0, 255))
    {
        ScreenPixels p;
        const QRect area = rect.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = image.pixel(x, y);
                ++p.total;
                p.dark += isLit(c) ? 0 : 1;
                p.lit += peak(c) >= 100 ? 1 : 0;
                p.other += (c & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
            }
        }
        p.streaks = countStreaks(image, area);
        return p;
    }

    // Rain: mostly black, with several separate light streaks (one lit
    // pixel or one shape is not rain).
    bool looksLikeRain() const { return total > 0 && dark * 10 >= total * 8 && streaks >= 3; }
};
