#include "rain/qvdrop.h"

#include "rain/qtpalette.h"
#include "rain/qtrain.h"

#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

QvDrop::QvDrop(QRandomGenerator *rng, QtRain *rain)
    : QObject(rain)
    , rain(rain)
    , rng(rng)
{
    reset();
}

double QvDrop::random()
{
    return rng->bounded(1000) * 0.001;
}

void QvDrop::reset()
{
    const double h = rain->height();
    const double w = rain->width();

    length = (random() + 1) * (0.02 * h);
    speed = (random() + 1) * (h * 0.00015);
    spawnTime = rain->time();
    const double lean = random() * 0.25;
    const double fall = random() + 1;
    const double norm = std::sqrt(lean * lean + fall * fall);
    dx = lean / norm;
    dy = fall / norm;
    y0 = -length;
    x0 = w * random();
}

bool QvDrop::tailPoint(double &x, double &y)
{
    const double d = (rain->time() - spawnTime) * speed;
    x = d * dx + x0;
    y = d * dy + y0;
    // The head lies below and right of the tail, so testing the tail alone
    // respawns a drop only once all of it is gone. There is no top test:
    // a drop still above the top edge is drawn and clipped.
    if (x < 0 || x >= rain->width() || y >= rain->height()) {
        reset();
        return false;
    }
    return true;
}

void QvDrop::drawStreak(QPainter &painter, double x, double y) const
{
    const QLineF line(x, y, x + dx * length, y + dy * length);
    painter.drawLines(&line, 1);
}

void QvDrop::paint(QPainter &painter)
{
    double x = 0;
    double y = 0;
    if (tailPoint(x, y))
        drawStreak(painter, x, y);
}

void QvDrop::paintRainbow(const QtPalette &table, QPainter &painter)
{
    double x = 0;
    double y = 0;
    if (!tailPoint(x, y))
        return;
    // The whole streak takes the colour of its tail's row; rows above the
    // top edge clamp to the first entry.
    QPen pen = painter.pen();
    pen.setColor(table.color(static_cast<int>(y)));
    painter.setPen(pen);
    drawStreak(painter, x, y);
}
