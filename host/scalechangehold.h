#pragma once

#include <QObject>

class QTimer;
class QWidget;

// A Wayland compositor tells a window its new scale a moment before its new
// size. Qt 6 redraws at once, in the new ratio at the old size: a saver
// window that covers its output would hand over one frame of four times the
// pixels (scale 1 to 2) or one of a quarter (2 to 1), blurred.
//
// Installed on a top-level widget, this holds its painting from a change of
// ratio until the new size arrives; the compositor goes on showing the last
// frame meanwhile. The size follows within the same burst of events; where
// none comes (a new mode whose size in logical pixels is the old one),
// painting resumes after holdLimit milliseconds.
class ScaleChangeHold : public QObject
{
    Q_OBJECT

public:
    // Owned by window.
    explicit ScaleChangeHold(QWidget *window);

    static constexpr int holdLimit = 500;

    bool holding() const { return held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hold();
    void release();

    QWidget *window;
    QTimer *limit;
    bool held = false;
};
