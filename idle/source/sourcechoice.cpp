#include "idle/source/sourcechoice.h"

#include "idle/delay/saverdelay.h"
#include "idle/source/idlemonitor.h"
#include "idle/source/waylandidle.h"
#include "idle/source/x11idle.h"

#include <QScopedPointer>
#include <QStringList>

#include <wayland-client.h>
#include <xcb/xcb.h>

IdleSource *SourceChoice::forSession(const QDBusConnection &bus, qint64 delayMs, QString *why, QObject *parent)
{
    if (!IdleMonitor::presentService(bus).isEmpty())
        return new IdleMonitor(bus, delayMs, parent);
    // Each place looked at says what it lacks, and the line ends with what
    // starts Velloran there instead.
    QStringList lacks{QStringLiteral("no idle monitor of GNOME or Cinnamon on the session bus")};
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (wayland) {
        QString waylandWhy;
        if (IdleSource *source = WaylandIdle::connectTo(delayMs, &waylandWhy, parent))
            return source;
        lacks << QStringLiteral("Wayland: %1").arg(waylandWhy);
    }
    // X11 after Wayland: a Wayland session's Xwayland counts only the input
    // of X11 windows.
    if (x11) {
        QString x11Why;
        bool gone = false;
        if (X11Idle *source = X11Idle::forDisplay(delayMs, &x11Why, &gone, parent))
            return source;
        if (gone) {
            *why = x11Why;
            return nullptr;
        }
        lacks << QStringLiteral("X11: %1").arg(x11Why);
    }
    QString instead;
    if (wayland)
        // Weston: no idle daemon can know either; a key binding can.
        instead = QStringLiteral("start Velloran --root by hand or from a keyboard shortcut of the compositor");
    else if (x11)
        instead = QStringLiteral("there xscreensaver or xss-lock with xsecurelock start Velloran, or a keyboard "
                                 "shortcut running Velloran --root");
    else
        instead = QStringLiteral("no display (neither WAYLAND_DISPLAY nor DISPLAY is set): run it in a desktop "
                                 "session");
    *why = QStringLiteral("nothing here tells idleness (%1): %2 (see man velloran-idle).")
               .arg(lacks.join(QStringLiteral("; ")), instead);
    return nullptr;
}

bool SourceChoice::answersInSession(const QDBusConnection &bus, QString *why)
{
    // The monitor's name says enough; a watch added only to be dropped
    // would stay with the compositor until this process ends.
    if (!IdleMonitor::presentService(bus).isEmpty())
        return true;
    QScopedPointer<IdleSource> source(forSession(bus, SaverDelay::fallbackMs, why));
    return !source.isNull();
}

bool SourceChoice::displayAnswers(QString *why)
{
    QStringList gone;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (wl_display *display = wl_display_connect(nullptr)) {
            wl_display_disconnect(display);
            return true;
        }
        gone << QStringLiteral("no Wayland compositor at WAYLAND_DISPLAY=%1")
                    .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool answers = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (answers)
            return true;
        gone << QStringLiteral("no X server on %1").arg(qEnvironmentVariable("DISPLAY"));
    }
    *why = gone.join(QStringLiteral(", "));
    return false;
}
