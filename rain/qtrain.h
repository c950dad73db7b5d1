#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QRandomGenerator;
class QtPalette;
class QvDrop;

// The rain animation: a black widget repainted every 25 ms once shown, with
// (width + height) / 8 + 1 drops rebuilt at every resize. It also holds the
// two user settings, read from and stored where SettingsFile says.
class QtRain : public QWidget
{
    Q_OBJECT

public:
    explicit QtRain(QWidget *parent = nullptr);
    // Seeds the generator with a chosen value instead of the time of day, so
    // that a run can be reproduced.
    QtRain(quint32 seed, QWidget *parent);
    ~QtRain() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    double time() const;
    void saveSettings();

    // While the display is off nobody could see a frame: the 25 ms timers
    // stop, since even their bare ticks cost more than nothing, and no
    // other timer asks for a frame either. The clock runs on, as for a
    // hidden view, so the drops are where they would have been. Turned back
    // on, a frame follows at once and the timers start again.
    void setDisplayOff(bool off);
    bool displayOff() const { return displayIsOff; }

    // Seed used by the one-argument constructor: local milliseconds since midnight.
    static quint32 timeOfDaySeed();

    // The settings file read at construction; after saveSettings(), the
    // one written.
    QString iniPath;
    bool rainbow = false;
    double viewTime = 0;
    QColor color = Qt::white;
    QElapsedTimer timer;
    QScopedPointer<QtPalette> gradientTable;
    QScopedPointer<QRandomGenerator> rng;
    QVector<QSharedPointer<QvDrop>> drops;

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadSettings();
    void createDrops();

    bool displayIsOff = false;
    // One 25 ms timer per show event, 0 while the display is off.
    QVector<int> frameTimers;
};
