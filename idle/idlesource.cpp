#include "idle/idlesource.h"

#include "idle/idlemonitor.h"
#include "idle/waylandidle.h"
#include "idle/x11idle.h"

IdleSource::IdleSource(QObject *parent)
    : QObject(parent)
{
}

IdleSource *IdleSource::forSession(const QDBusConnection &bus, qint64 delayMs, QString *why, QObject *parent)
{
    if (!IdleMonitor::presentService(bus).isEmpty())
        return new IdleMonitor(bus, delayMs, parent);
    // A Wayland compositor that offers neither idle protocol (Weston) gets
    // the line below, which names what works instead.
    QString waylandWhy;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        if (IdleSource *wayland = WaylandIdle::connectTo(delayMs, &waylandWhy, parent))
            return wayland;
    // X11 after Wayland: a Wayland session's Xwayland counts only the input
    // of X11 windows.
    QString x11Why;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        if (X11Idle *x11 = X11Idle::forDisplay(delayMs, &x11Why, parent))
            return x11;
    *why = QStringLiteral("nothing here tells idleness: no idle monitor of GNOME or Cinnamon on the session bus, "
                          "no Wayland idle protocol (ext_idle_notifier_v1, org_kde_kwin_idle), no X server with "
                          "IDLETIME; there swayidle, xscreensaver or xsecurelock start Velloran (see man "
                          "velloran-idle).");
    if (!x11Why.isEmpty())
        why->append(QStringLiteral(" (X11: %1.)").arg(x11Why));
    return nullptr;
}

void IdleSource::reportIdle()
{
    // Each idle of the delay counts, even without input between (a watch
    // added again, a delay changed).
    idleNow = true;
    emit idle();
}

void IdleSource::reportResumed()
{
    if (!idleNow)
        return;
    idleNow = false;
    emit resumed();
}
