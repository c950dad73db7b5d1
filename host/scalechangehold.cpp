#include "host/scalechangehold.h"

#include "host/qtmajor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

ScaleChangeHold::ScaleChangeHold(QWidget *window)
    : QObject(window)
    , window(window)
    , limit(new QTimer(this))
{
    limit->setSingleShot(true);
    limit->setInterval(holdLimit);
    connect(limit, &QTimer::timeout, this, &ScaleChangeHold::release);
    window->installEventFilter(this);
}

bool ScaleChangeHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window)
        return false;
    if (isDevicePixelRatioChange(event)) {
        // Before the first frame there is nothing to keep on screen, and the
        // first configure brings ratio and size together.
        const QWindow *handle = window->windowHandle();
        if (window->isVisible() && handle && handle->isExposed())
            hold();
        return false;
    }
    switch (event->type()) {
    case QEvent::Resize:
        // The toolkit syncs the window right after its resize event: that
        // frame is the first one at the new size.
        release();
        break;
    case QEvent::Hide:
        release();
        break;
    default:
        break;
    }
    return false;
}

void ScaleChangeHold::hold()
{
    if (!held) {
        held = true;
        // With updates off the toolkit paints nothing into the window and
        // hands the compositor no buffer: not for its own expose after the
        // change, nor for an update asked for before it.
        window->setUpdatesEnabled(false);
    }
    limit->start();
}

void ScaleChangeHold::release()
{
    if (!held)
        return;
    held = false;
    limit->stop();
    // Marks the whole window for the next frame. An update asked for before
    // the hold left its marks unpainted, and while they stand the toolkit
    // asks for no other frame: the request is made here.
    window->setUpdatesEnabled(true);
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
