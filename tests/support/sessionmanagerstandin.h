#pragma once

#include <QDBusConnection>
#include <QObject>

// org.gnome.SessionManager as the compositor's idle monitor reads it: only
// the InhibitedActions property (8: idle inhibited), announced through
// PropertiesChanged. gnome-session cannot run headless here; this lets the
// real compositor react to an inhibitor.
class SessionManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
    Q_PROPERTY(uint InhibitedActions READ inhibitedActions)

public:
    static constexpr uint idleInhibited = 8;

    // Connects to the bus at address and takes the name; false if it could not.
    ~SessionManagerStandIn() override;

    bool start(const QString &address);
    uint inhibitedActions() const { return actions; }
    void setInhibitedActions(uint value);

private:
    uint actions = 0;
};
