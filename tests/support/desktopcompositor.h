#pragma once

#include "sessionbus.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class VelloranProcess;
class WaylandTrace;
class XServer;

// The compositor of a desktop environment, run headless for one end-to-end
// test on a private session bus, with a runtime folder and socket of its
// own; both are stopped when the object goes away.
//
// GNOME's mutter gets one virtual monitor per size, and its remote-desktop
// D-Bus API sends keys. KDE's kwin_wayland renders virtual outputs of one
// size (it takes a single size for all), lets tests in through its
// fake-input protocol, and takes screenshots over D-Bus. Cinnamon's muffin
// is an X11 window manager: it runs in an Xvfb of the one size, or an Xvnc
// with one RandR output per size, side by side; xdotool drives it.
class DesktopCompositor
{
public:
    enum class Kind { Mutter, KWin, Muffin };

    // screenLocker: KWin only, runs KDE's screen locker as a Plasma session
    // does (else --no-lockscreen): it owns org.freedesktop.ScreenSaver, and
    // its Lock call locks the screen with the real greeter.
    DesktopCompositor(Kind kind, const QList<QSize> &outputs, bool screenLocker = false);
    ~DesktopCompositor();
    DesktopCompositor(const DesktopCompositor &) = delete;
    DesktopCompositor &operator=(const DesktopCompositor &) = delete;

    // False, with a reason in error(), when the compositor did not come up.
    bool start();
    QString error() const { return lastError; }

    // How the compositor had to be run here, when not as installed (empty
    // otherwise): KWin's binary carries a file capability that a container
    // may not grant, and then a copy without it runs instead.
    QString note() const { return howRun; }

    // An environment for Wayland clients of this compositor: its socket, a
    // runtime folder of their own, no X display, no D-Bus, and no platform
    // chosen for the toolkit. For muffin, its X display instead.
    QProcessEnvironment environment() const;

    // The private session bus the compositor is on, for DBUS_SESSION_BUS_ADDRESS.
    QString busAddress() const { return sessionBus.address(); }

    // Muffin only: its X server.
    const XServer *xServer() const { return x.get(); }

    // Ends the compositor and starts it anew on the same bus and socket, as
    // a desktop restarting its window manager does: its bus names go and
    // come back. False, with error(), when it did not come back.
    bool restart();

    // Presses and releases the key with this Linux input code (as in
    // <linux/input-event-codes.h>) for whichever client has the keyboard.
    bool pressKey(quint32 code);

    // Starts program (Velloran) as an idle daemon's command would (its
    // toolkit told to use Wayland, no session type), with arguments, logging
    // its Wayland requests and events (WAYLAND_DEBUG) to its stderr.
    bool startSaver(VelloranProcess &saver, const QString &program, const QStringList &arguments) const;

    // The saver's log once it shows every output animated (see
    // WaylandTrace::animated), or as it stands when that does not come.
    WaylandTrace framesOf(VelloranProcess &saver) const;

    // Presses the key until saver ends: the first may come before a window
    // has the keyboard. False when it did not end.
    bool pressUntilFinished(VelloranProcess &saver, quint32 code);

    // KWin only: the output of this name (its wl_output name), or a null
    // image; error() says why.
    QImage screenshot(const QString &output);
    // Whether screenshot() can take any: KWin 6.3 composites with QPainter
    // where there is no GPU, and its screenshot effect needs OpenGL there
    // (KWin 5.27's took them with QPainter too); mutter takes none.
    bool takesScreenshots();

    // What the compositor has logged so far.
    QByteArray log();

    // The compositor's process, whose children its screen locker's greeter
    // is among.
    qint64 processId() const { return compositor.processId(); }

private:
    bool startCompositor();
    QString kwinProgram();
    bool mutterKey(quint32 code);
    bool muffinKey(quint32 code);

    Kind kind;
    QList<QSize> outputs;
    bool screenLocker;
    SessionBus sessionBus;
    std::unique_ptr<XServer> x;
    QProcess compositor;
    QTemporaryDir runtimeDir;
    QTemporaryDir clientRuntimeDir;
    QString socketPath;
    QString remoteSession;
    QByteArray output;
    QString lastError;
    QString howRun;
};
