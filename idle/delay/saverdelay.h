#pragma once

#include <QObject>
#include <QString>

// GIO's own type, declared as it does, so that no GLib header comes in here.
typedef struct _GSettings GSettings;

class KdeLockDelay;
class XBlankDelay;

// How long the user is idle before the saver starts. The user's own delay
// (--after) stands as given; without one, the delay comes before the
// desktop's own idle delay, after which GNOME or Cinnamon blanks or locks
// the screen (org.gnome.desktop.session or org.cinnamon.desktop.session
// idle-delay) and KDE Plasma locks it (KdeLockDelay), since the saver never
// shows once the desktop's shield is up, and before the X server's own
// blanking on X11 (XBlankDelay: Xfce's, LXQt's and plain window managers'),
// whichever comes first. GNOME's and Cinnamon's setting is
// read through GSettings and followed as it changes: GSettings tells
// through the GLib main context, which Qt's event loop runs on Linux, so
// nothing polls (with QT_NO_GLIB set, a change is read at the next start
// only).
class SaverDelay : public QObject
{
    Q_OBJECT

public:
    // The companion's default, when the desktop blanks later or never.
    static constexpr qint64 fallbackMs = 10 * 60 * 1000;

    // For the desktop whose idle monitor has this bus name
    // (IdleMonitor::presentService), or for KDE Plasma when there is none
    // and the session is Plasma's; userMs < 0: the user gave none.
    SaverDelay(const QString &monitorService, qint64 userMs, QObject *parent = nullptr);
    ~SaverDelay() override;
    SaverDelay(const SaverDelay &) = delete;
    SaverDelay &operator=(const SaverDelay &) = delete;

    // The delay the saver waits for, in milliseconds.
    qint64 ms() const;

    // The default before a desktop that blanks after desktopMs (0: never):
    // 10 minutes, or a minute less than the desktop's delay when that is
    // sooner, and half of it for two minutes or less.
    static qint64 chosenBefore(qint64 desktopMs);

    // The line saying that the desktop blanks before the user's delay, and
    // which setting to change; empty when it does not.
    QString blanksFirstLine() const;

    // Says blanksFirstLine() on stderr now, if any, and again only when a
    // change of the desktop's setting makes it true anew.
    void sayWhenBlanksFirst();

    // Reads the X server's blanking again, which changes without telling:
    // once an idle cycle.
    void reread();

signals:
    // The delay the saver waits for changed (the desktop's setting did,
    // without a delay of the user's).
    void changed(qint64 ms);

private:
    static void onSettingChanged(GSettings *settings, const char *key, void *self);
    void onDesktopChanged();
    void readDesktop();
    void sayIfBlanksFirst();
    void watchSettings();
    qint64 blankMs() const;

    QString schema;
    GSettings *settings = nullptr;
    KdeLockDelay *kdeLock = nullptr;
    XBlankDelay *xBlank = nullptr;
    qint64 user;
    qint64 desktop = 0;
    // The X server's, as last read: a change is told against it.
    qint64 xServer = 0;
    bool saying = false;
    bool said = false;
};
