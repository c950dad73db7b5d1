#pragma once

#include <QDBusVirtualObject>
#include <QString>

// A desktop's screen-saver service (org.gnome.ScreenSaver or
// org.cinnamon.ScreenSaver) as far as a screen shield shows itself:
// GetActive and the ActiveChanged signal. Without logind, headless GNOME
// Shell makes no shield and leaves the name unowned. As a locker owning
// org.freedesktop.ScreenSaver it stands in for KDE's only where the real one
// cannot serve: that one (kwin_wayland without --no-lockscreen, which
// tst_idlewayland_e2e locks) owns the name from KWin's start, never takes it
// over or waits in line for it, and unlocks only with a password typed into
// its greeter.
class ScreenSaverStandIn : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // How it asks for its name: only if free, taking it from its owner (as
    // a desktop starting late asks to), or waiting in line behind it.
    enum class Take { IfFree, Replacing, Queued };

    explicit ScreenSaverStandIn(const QString &service);

    ~ScreenSaverStandIn() override;

    bool start(const QString &address, Take take = Take::IfFree);
    // Its connection's unique name on the bus.
    QString uniqueName() const;
    // Raises or lowers the shield: ActiveChanged(active), on its way to
    // every listener once this returns.
    void setActive(bool active);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString service;
    QString path;
    bool active = false;
};
