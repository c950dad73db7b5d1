#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// The desktop's power management inhibitions, where it offers them on the
// session bus (org.freedesktop.PowerManagement.Inhibit: KDE's PowerDevil,
// Xfce's power manager), followed through HasInhibit and HasInhibitChanged.
// On KDE under X11 the programs' inhibitors reach KDE, which owns
// org.freedesktop.ScreenSaver, and not the X server's idle counter: this is
// how the companion hears of those that KDE counts there.
class PowerInhibition : public QObject
{
    Q_OBJECT

public:
    explicit PowerInhibition(const QDBusConnection &bus, QObject *parent = nullptr);

    bool holds() const { return held; }

signals:
    // It held, and holds no more.
    void released();

private slots:
    void onChanged(bool has);

private:
    void ask();

    QDBusConnection bus;
    QDBusServiceWatcher *names;
    bool held = false;
};
