#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private X server for one end-to-end test: Xvfb, or TigerVNC's Xvnc where
// a test needs several RandR outputs. It picks a free display itself and is
// stopped when the object goes away. The helpers run the usual X tools
// (xdotool, xwininfo, import) against it.
class XServer
{
public:
    enum class Kind { Xvfb, Xvnc };

    explicit XServer(Kind kind = Kind::Xvfb, const QSize &size = QSize(1024, 768));
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // False, with a reason in error(), when the server did not come up.
    bool start();
    QString error() const { return lastError; }
    QString display() const { return displayName; }

    // An environment for programs on this display: no D-Bus, a private
    // runtime folder and the xcb platform.
    QProcessEnvironment environment() const;

    // Runs an X tool to completion on this display; returns its stdout.
    QByteArray tool(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                    int timeoutMs = 15000) const;

    QImage screenshot(const QString &window = QStringLiteral("root")) const;

    // Visible windows whose WM_CLASS matches, via xdotool search.
    QList<quint32> findWindows(const QString &wmClass) const;
    // Visible windows whose title is exactly this.
    QList<quint32> findWindowsTitled(const QString &title) const;
    // Waits up to timeoutMs for at least count such windows.
    QList<quint32> waitForWindows(const QString &wmClass, int count, int timeoutMs = 20000) const;
    // Absolute geometry of a window (xwininfo -id).
    QRect geometry(quint32 window) const;
    // Direct children of a window, from xwininfo -children.
    QList<quint32> children(quint32 window) const;

    // Xvnc only: lays the framebuffer out as these screens, each becoming a
    // RandR output with a CRTC, as a VNC viewer's SetDesktopSize does, and
    // waits until RandR shows exactly that many. The server keeps a screen
    // whose id it knows on its output, so ids (1, 2, ... by default) say
    // which screens stay, go or change.
    bool setScreens(const QList<QRect> &screens, const QList<quint32> &ids = {});

    // True when the pointer's current cursor image is fully transparent.
    bool cursorIsBlank() const;

    // True when another client can grab the keyboard and the pointer now, as
    // a screen locker does: no client holds either. Both are let go at once.
    bool inputGrabbable() const;

private:
    QList<quint32> search(const QStringList &criteria) const;

    Kind kind;
    QSize size;
    QProcess server;
    QTemporaryDir runtimeDir;
    QString displayName;
    QString lastError;
};
