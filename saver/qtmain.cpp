#include "saver/qtmain.h"

#include "host/displaypower.h"
#include "host/qtmajor.h"

#include <QCoreApplication>
#include <QCursor>

QtMain::QtMain(QWidget *parent)
    : QtRain(parent)
{
    setCursor(QCursor(Qt::BlankCursor));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // No frames while the display is off; dimmed, it is still looked at.
    auto *power = new DisplayPowerWatch(this);
    connect(power, &DisplayPowerWatch::changed, this,
            [this](DisplayPowerWatch::Display display) { setDisplayOff(display == DisplayPowerWatch::Display::Off); });
}

void QtMain::mousePressEvent(QMouseEvent *event)
{
    QtRain::mousePressEvent(event);
    endEventLoop();
}

void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QtRain::mouseMoveEvent(event);
    // The window is shown under a resting pointer, and small jitters should
    // not end the saver: the first eleven moves are absorbed.
    const int seen = mouseMoves;
    mouseMoves = seen + 1;
    if (seen > 10)
        endEventLoop();
}

void QtMain::keyPressEvent(QKeyEvent *event)
{
    QtRain::keyPressEvent(event);
    endEventLoop();
}
