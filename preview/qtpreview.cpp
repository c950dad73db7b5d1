#include "preview/qtpreview.h"

#include "host/displaypower.h"
#include "host/nativehost.h"
#include "host/qtmajor.h"

#include <QCoreApplication>

QtPreview::QtPreview(quint64 window, QWidget *parent)
    : QtRain(parent)
    , parentWindow(window)
    , host(new NativeHost(parentWindow))
{
    setWindowFlags(Qt::FramelessWindowHint);
    // The host keeps the activation and the keyboard focus: a preview is
    // only looked at. Set before the native window exists, which takes it
    // over when it is made.
    setAttribute(Qt::WA_ShowWithoutActivating);
    embedded = host->embed(this);
    move(0, 0);
    resize(host->clientSize());
    // No frames while the display is off; the host is still checked every
    // second.
    auto *power = new DisplayPowerWatch(this);
    connect(power, &DisplayPowerWatch::changed, this,
            [this](DisplayPowerWatch::Display display) { setDisplayOff(display == DisplayPowerWatch::Display::Off); });
}

QtPreview::~QtPreview()
{
    // The native window is a child of the toolkit's stand-in for the host,
    // which goes with `host`: release the window first.
    destroy();
}

void QtPreview::timerEvent(QTimerEvent *event)
{
    QtRain::timerEvent(event);
    if (!host->isVisible()) {
        // The window may already be gone with its host; draw nothing more.
        setUpdatesEnabled(false);
        endEventLoop();
        return;
    }
    // Follow the host when its preview area changes size.
    const QSize area = host->clientSize();
    if (!area.isEmpty() && area != size())
        resize(area);
}

void QtPreview::showEvent(QShowEvent *event)
{
    QtRain::showEvent(event);
    startTimer(1000);
}
