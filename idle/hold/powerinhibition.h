#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// The desktop's power management inhibitions, where it offers them on the
// session bus, followed without polling. On KDE under X11 the programs'
// inhibitors reach KDE, which owns org.freedesktop.ScreenSaver, and not the
// X server's idle counter: this is how the companion hears of them.
// Two sources, either of which holds:
// - org.freedesktop.PowerManagement.Inhibit (KDE's PowerDevil, Xfce's power
//   manager), through HasInhibit and HasInhibitChanged. PowerDevil counts
//   there only the inhibitions of suspend.
// - KDE's policy agent, through HasInhibition(ChangeScreenSettings) and
//   InhibitionsChanged: KDE's locker hands it the programs'
//   org.freedesktop.ScreenSaver inhibitors as that policy. An older
//   PowerDevil without HasInhibition holds nothing from there.
class PowerInhibition : public QObject
{
    Q_OBJECT

public:
    explicit PowerInhibition(const QDBusConnection &bus, QObject *parent = nullptr);

    bool holds() const { return held[Power] || held[Agent]; }

signals:
    // It held, and holds no more.
    void released();

private slots:
    void onPowerChanged(bool has);
    void onAgentChanged();

private:
    enum Source { Power, Agent };

    void ask(Source source);
    void set(Source source, bool has);

    QDBusConnection bus;
    QDBusServiceWatcher *names;
    bool held[2] = {false, false};
    // Bumped as each source's owner changes: an answer of the one before
    // says nothing of the one now.
    quint64 owner[2] = {0, 0};
};
