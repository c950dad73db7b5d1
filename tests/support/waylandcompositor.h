#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class XServer;

// A private Wayland compositor for one end-to-end test, with a runtime
// folder and socket of its own, stopped when the object goes away.
//
// Weston runs headless, or nested in an X server as one X window per output,
// where xdotool's keys and moves reach its clients. sway runs headless, as
// the ordinary user (it refuses root), with its log kept: wtype sends keys
// through its virtual keyboard and grim takes screenshots. labwc (Debian
// 13's) runs headless too, with its debug log kept, driven by the same
// tools; it has no IPC, so wlr-randr sets its outputs, keys bound in its
// rc.xml run its actions, and wlrctl finds its windows.
class WaylandCompositor
{
public:
    enum class Kind { Weston, Sway, Labwc };

    // nestedIn: Weston only, the X server to open its outputs on; null for a
    // headless compositor. outputs: how many Weston opens nested (headless
    // Weston, sway and labwc start with one 640x480 output; addOutput()
    // makes more).
    explicit WaylandCompositor(Kind kind, const XServer *nestedIn = nullptr, int outputs = 1);
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor &) = delete;
    WaylandCompositor &operator=(const WaylandCompositor &) = delete;

    // False, with a reason in error(), when the compositor did not come up.
    bool start();
    QString error() const { return lastError; }

    // The compositor's socket, as an absolute path that WAYLAND_DISPLAY takes.
    QString socket() const { return socketPath; }

    // An environment for Wayland clients of this compositor: its socket, a
    // runtime folder of the test's own user, no X display, no D-Bus, and no
    // platform chosen for the toolkit.
    QProcessEnvironment environment() const;

    // Runs a client to completion with environment(); returns its stdout.
    QByteArray tool(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                    int timeoutMs = 15000) const;

    // Types "a" four times a second on one virtual keyboard (wtype) until
    // done() holds or timeoutMs passes; whether it held. A wtype for each
    // key would bring a keyboard of its own that comes and goes around its
    // key, and a client may lose a key that arrives between its keyboard's
    // enter and leave, where a user's keyboard stays.
    bool typeUntil(const std::function<bool()> &done, int timeoutMs = 15000) const;

    // All outputs (Weston) or one named output (sway, labwc; all when empty).
    QImage screenshot(const QString &output = QString()) const;

    // sway and labwc: their outputs' names, as wl_output names them.
    QStringList outputNames() const;
    // sway and labwc: a new headless output, as a monitor plugged in; its
    // name, or empty when none came.
    QString addOutput();
    // sway and labwc: the output's mode, and its scale unless empty (as
    // "1.5"), set as a user sets them (swaymsg output, wlr-randr); whether
    // the compositor took them.
    bool setOutput(const QString &output, const QSize &mode, const QString &scale = QString());
    // sway and labwc: the compositor told to exit, as a user logging out
    // does (swaymsg exit, labwc --exit); it ends its session with it.
    void exit();

    // sway only: swaymsg with these arguments, its reply.
    QByteArray swaymsg(const QStringList &arguments) const;
    // sway only: the X display its XWayland would serve, started on demand.
    QString xwaylandDisplay() const;

    // What the compositor has logged so far (sway, labwc: their debug logs).
    QByteArray log();

private:

    Kind kind;
    const XServer *nestedIn;
    int outputs;
    QProcess compositor;
    QTemporaryDir runtimeDir;
    QTemporaryDir clientRuntimeDir;
    QString socketPath;
    QString ipcPath;
    QByteArray output;
    QString lastError;
};

// Whether an XWayland server is running for X display (":N").
bool xwaylandRunsOn(const QString &display);
