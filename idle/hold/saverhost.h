#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

class QDBusServiceWatcher;
class QSocketNotifier;
struct xcb_connection_t;

// Another program that runs the session's savers itself: xscreensaver's
// daemon on the X display, or MATE's screen saver (org.mate.ScreenSaver on
// the session bus). Where one runs, Velloran belongs in its list, and a
// companion starting savers beside it would fight it over the screen.
//
// xscreensaver is looked for as xscreensaver-command does, by the
// _SCREENSAVER_VERSION property on a child of the root window; the X display
// is looked at only outside Wayland, where an xscreensaver on XWayland
// would see no input anyway. Watching costs no polling: the daemon writes
// _SCREENSAVER_STATUS on the root window as it starts, and MATE's name
// appearing on the bus is a signal.
class SaverHost : public QObject
{
    Q_OBJECT

public:
    explicit SaverHost(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SaverHost() override;

    // One line (without the program's name) naming the host that runs now
    // and what to do instead; empty when none runs.
    QString present();

    // From now on, appeared() comes once a host starts. Called before
    // present(), so that a host starting in between is not missed.
    void watch();

signals:
    void appeared(const QString &line);

private:
    QString xscreensaver();
    QString mateScreenSaver() const;
    void onXEvents();

    QDBusConnection bus;
    xcb_connection_t *x = nullptr;
    std::uint32_t root = 0;
    std::uint32_t versionAtom = 0;
    std::uint32_t statusAtom = 0;
    QSocketNotifier *xEvents = nullptr;
    QDBusServiceWatcher *mate = nullptr;
    bool told = false;
};
