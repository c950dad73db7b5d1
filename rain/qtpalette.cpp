#include "rain/qtpalette.h"

QtPalette::QtPalette(const QColor &start, const QColor &end, QObject *parent)
    : QObject(parent)
{
    setColors(start, end);
}

void QtPalette::setColorAt(double position, const QColor &color)
{
    stops.insert(position, color);
}

void QtPalette::setColors(const QColor &start, const QColor &end)
{
    stops.clear();
    stops.insert(0.0, start);
    stops.insert(1.0, end);
}

void QtPalette::setSize(int n)
{
    size = n;
    colors = QVector<QColor>(n);
    if (n <= 0)
        return;

    auto next = stops.constBegin();
    double p0 = next.key();
    QColor c0 = next.value();
    ++next;
    double p1 = next.key();
    QColor c1 = next.value();
    ++next;

    // A single row has no position of its own (0 / 0); it takes the top colour.
    if (n == 1) {
        colors[0] = interpolate(0.0, c0, c0);
        return;
    }

    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        // Strictly greater: a row exactly on a stop ends the segment before
        // it with fraction 1, so it is exactly that stop's colour.
        while (t > p1 && next != stops.constEnd()) {
            p0 = p1;
            c0 = c1;
            p1 = next.key();
            c1 = next.value();
            ++next;
        }
        colors[i] = interpolate((t - p0) / (p1 - p0), c0, c1);
    }
}

QColor QtPalette::interpolate(double x, const QColor &a, const QColor &b) const
{
    QColor blend;
    blend.setRedF(b.redF() * x + a.redF() * (1 - x));
    blend.setGreenF(b.greenF() * x + a.greenF() * (1 - x));
    blend.setBlueF(b.blueF() * x + a.blueF() * (1 - x));
    return blend;
}

QColor QtPalette::color(int index) const
{
    if (colors.isEmpty())
        return QColor();
    if (index < 0)
        return colors.first();
    if (index < size)
        return colors.at(index);
    return colors.last();
}
