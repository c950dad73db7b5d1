#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QVector>

// A colour gradient flattened into a lookup table, one entry per pixel row,
// so a frame costs one clamped array read per drop instead of a blend.
class QtPalette : public QObject
{
    Q_OBJECT

public:
    QtPalette(const QColor &start, const QColor &end, QObject *parent = nullptr);

    void setColorAt(double position, const QColor &color);
    void setColors(const QColor &start, const QColor &end);
    void setSize(int n);
    QColor interpolate(double x, const QColor &a, const QColor &b) const;
    QColor color(int index) const;

    int size = 0;
    QMap<double, QColor> stops;
    QVector<QColor> colors;
};
