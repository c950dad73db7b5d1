#pragma once

#include <QObject>

class QPainter;
class QRandomGenerator;
class QtPalette;
class QtRain;

// One streak of rain. Its position is a closed-form function of the view
// time, so a late or skipped frame never slows the fall down.
class QvDrop : public QObject
{
    Q_OBJECT

public:
    QvDrop(QRandomGenerator *rng, QtRain *rain);

    void paint(QPainter &painter);
    void paintRainbow(const QtPalette &table, QPainter &painter);
    void reset();
    double random();

    // The parameters of the current fall; the view and tests read them.
    QtRain *rain = nullptr;
    QRandomGenerator *rng = nullptr;
    double length = 0;
    double speed = 0;
    double spawnTime = 0;
    double dx = 0;
    double dy = 0;
    double x0 = 0;
    double y0 = 0;

private:
    // Tail point for the current view time; false (after a respawn) once the
    // whole streak has left through the right or the bottom edge.
    bool tailPoint(double &x, double &y);
    void drawStreak(QPainter &painter, double x, double y) const;
};
