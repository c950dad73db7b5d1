/*
 * Runs mutter, kwin_wayland or muffin out of sight for a test, on a private session bus and in
 * temporary folders, with the outputs the test asked for. start() brings up the bus, for muffin an
 * X server too, and then the compositor; restart() replaces the compositor alone. Savers run in
 * the environment built here, and framesOf() judges them by the Wayland log on their stderr. Key
 * presses and screenshots need a compositor that is up, since most of them use the bus connection
 * opened while waiting for it. Failures return false or an empty value, with the reason usually
 * left in lastError.
 */
#include "desktopcompositor.h"

#include "childprocess.h"
#include "fakeinput.h"
#include "velloranprocess.h"
#include "wait.h"
#include "waylandtrace.h"
#include "xserver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Qt keeps connections under their names for the whole process, so QDBusConnection(busName) finds
// the one startCompositor() opened without a member to hold it.
const QString busName = QStringLiteral("velloran-test-bus");
const QString socketName = QStringLiteral("velloran-test");

QString serviceOf(DesktopCompositor::Kind kind)
{
    // The last name each compositor takes on the bus once it is up.
    switch (kind) {
    case DesktopCompositor::Kind::Mutter:
        return QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    case DesktopCompositor::Kind::Muffin:
        return QStringLiteral("org.cinnamon.Muffin.IdleMonitor");
    default:
        return QStringLiteral("org.kde.KWin");
    }
}

// size bytes from the read end of a pipe, or what came before timeoutMs.
QByteArray readBytes(int fd, int size, int timeoutMs)
{
    // The end of the data is told by size alone, not by end of file. A result shorter than size
    // means a timeout, an error or a closed pipe, and the caller has to compare the lengths. A
    // size of 0 returns at once without touching fd.
    QByteArray data;
    const QDeadlineTimer deadline(timeoutMs);
    char chunk[65536];
    while (data.size() < size) {
        pollfd ready{fd, POLLIN, 0};
        // The remaining time is taken anew on each round, so interrupted calls and small pieces do
        // not stretch the total wait beyond timeoutMs.
        const int polled = poll(&ready, 1, int(deadline.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        // Capped by what is still missing, so nothing past size is taken from the pipe: with
        // 100000 bytes wanted and 65536 read, the next read asks for at most 34464.
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, size_t(size - data.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        data.append(chunk, int(got));
    }
    return data;
}
} // namespace

// Only stores what is asked for; nothing runs before start(), which also refuses an empty list of
// outputs.
DesktopCompositor::DesktopCompositor(Kind kind, const QList<QSize> &outputs, bool screenLocker)
    : kind(kind)
    , outputs(outputs)
    , screenLocker(screenLocker)
{
}

// The connection goes by name because Qt would keep it after this object is gone, and
// connectToBus() in a later object would then get the old one back instead of connecting to its
// own bus. The compositor is stopped here in the body, so it has ended before the members it
// depends on, its bus and folders, are destroyed.
DesktopCompositor::~DesktopCompositor()
{
    QDBusConnection::disconnectFromBus(busName);
    stopServer(compositor);
}

// The order matters: the compositor's environment needs the bus address and, for muffin, the X
// display, so both servers must be up before startCompositor().
bool DesktopCompositor::start()
{
    if (!runtimeDir.isValid() || !clientRuntimeDir.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    if (outputs.isEmpty()) {
        lastError = QStringLiteral("no output asked for");
        return false;
    }
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    if (!sessionBus.start()) {
        lastError = sessionBus.error();
        return false;
    }
    if (kind == Kind::Muffin) {
        // Xvfb has one RandR output; several need Xvnc's, side by side.
        QList<QRect> screens;
        // Each screen starts where the one before it ends: outputs of 1280x720 and 1920x1080 give
        // rectangles at x 0 and x 1280, both at y 0.
        int left = 0;
        for (const QSize &size : outputs) {
            screens.append(QRect(QPoint(left, 0), size));
            left += size.width();
        }
        const bool several = outputs.size() > 1;
        x = std::make_unique<XServer>(several ? XServer::Kind::Xvnc : XServer::Kind::Xvfb, outputs.first());
        if (!x->start()) {
            lastError = x->error();
            return false;
        }
        if (several && !x->setScreens(screens)) {
            lastError = QStringLiteral("Xvnc did not take %1 screens").arg(screens.size());
            return false;
        }
        // Cinnamon's settings daemon (csd-power) turns the X server's own
        // screen saver off in a session: Cinnamon blanks on its own delay.
        int exitCode = -1;
        x->tool(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("off")}, &exitCode);
        if (exitCode != 0) {
            lastError = QStringLiteral("xset s off failed on %1").arg(x->display());
            return false;
        }
    }
    return startCompositor();
}

// Bus, X server and folders stay as they are, so an environment() handed out earlier still leads
// to the new compositor. The old process's remaining output is collected before the same QProcess
// starts again, which keeps log() complete and in order over both runs.
bool DesktopCompositor::restart()
{
    stopServer(compositor);
    output += compositor.readAll();
    return startCompositor();
}

bool DesktopCompositor::startCompositor()
{
    const QString folder = runtimeDir.path();
    // Built up from nothing, with PATH alone taken from the test's environment, so that the
    // session the tests run in does not steer the compositor. HOME lies in the temporary folder,
    // which keeps the user's own settings out of it.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());

    QString program;
    QStringList arguments;
    if (kind == Kind::Mutter) {
        program = QStringLiteral("mutter");
        arguments << QStringLiteral("--headless") << QStringLiteral("--wayland") << QStringLiteral("--no-x11")
                  << QStringLiteral("--wayland-display=") + socketName;
        for (const QSize &size : outputs)
            arguments << QStringLiteral("--virtual-monitor")
                      << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    } else if (kind == Kind::Muffin) {
        program = QStringLiteral("muffin");
        // --x11: muffin 6.4 (Debian 13) no longer takes an X session for
        // granted ("Unsupported session type" without it); 5.6 knows it too.
        arguments << QStringLiteral("--replace") << QStringLiteral("--x11");
        env.insert(QStringLiteral("DISPLAY"), x->display());
        // Its settings, Cinnamon's schemas, from memory rather than a dconf
        // of the user's.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    } else {
        // kwin_wayland gets a single width and height plus a count. The check holds only if every
        // size equals the first: 1280x720 twice counts 2 of 2 and passes, while 1280x720 with
        // 1920x1080 counts 1 of 2 and is refused.
        if (outputs.count(outputs.first()) != outputs.size()) {
            lastError = QStringLiteral("kwin_wayland's virtual outputs all have one size");
            return false;
        }
        program = kwinProgram();
        if (program.isEmpty())
            return false;
        // Lets the tests use fake input and screenshots, which KWin keeps
        // for the programs of its own desktop.
        env.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
        env.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
        arguments << QStringLiteral("--virtual") << QStringLiteral("--socket") << socketName
                  << QStringLiteral("--width") << QString::number(outputs.first().width()) << QStringLiteral("--height")
                  << QString::number(outputs.first().height()) << QStringLiteral("--output-count")
                  << QString::number(outputs.size()) << QStringLiteral("--no-global-shortcuts")
                  << QStringLiteral("--no-kactivities");
        if (!screenLocker)
            arguments << QStringLiteral("--no-lockscreen");
    }
    compositor.setProcessEnvironment(env);
    compositor.start(program, arguments);
    if (!compositor.waitForStarted(5000)) {
        lastError = QStringLiteral("the compositor did not start: ") + compositor.errorString();
        return false;
    }
    socketPath = kind == Kind::Muffin ? QString() : runtimeDir.filePath(socketName);
    // After a restart this returns the connection already open under that name, which is still
    // good because the bus kept running.
    QDBusConnection connection = QDBusConnection::connectToBus(sessionBus.address(), busName);
    const bool up = waitUntil(
        [&] {
            // Ready means that the socket exists, where there is one, and that the awaited names
            // are taken. isConnected() comes before the calls on interface(), which may be null
            // without a connection.
            const bool ready = (socketPath.isEmpty() || QFileInfo::exists(socketPath)) && connection.isConnected()
                && connection.interface()->isServiceRegistered(serviceOf(kind)).value()
                && (!screenLocker
                    || connection.interface()
                           ->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver"))
                           .value());
            // A compositor that died ends the wait too, instead of using up the 30 seconds. That
            // is why a true result is not enough below and the state is looked at again.
            return ready || compositor.state() == QProcess::NotRunning;
        },
        30000);
    if (!up || compositor.state() == QProcess::NotRunning) {
        lastError = QStringLiteral("the compositor did not come up: ") + QString::fromLocal8Bit(log());
        return false;
    }
    return true;
}

// Returns the program to run, or an empty string with lastError set. The installed one is tried
// with --version, and only whether it starts counts, not what it prints or its exit code.
QString DesktopCompositor::kwinProgram()
{
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    if (installed.isEmpty()) {
        lastError = QStringLiteral("kwin_wayland is not installed");
        return QString();
    }
    QProcess probe;
    probe.start(installed, {QStringLiteral("--version")});
    if (probe.waitForStarted(5000)) {
        probe.waitForFinished(10000);
        return installed;
    }
    // Its file capability (cap_sys_resource) cannot be granted where the
    // bounding set lacks it, and then execve() fails. A copy without it runs,
    // under the same name, which its platform plug-in checks.
    // A restart runs the copy made for the first start.
    const QString copy = runtimeDir.filePath(QStringLiteral("bin/kwin_wayland"));
    if (QFileInfo::exists(copy))
        return copy;
    if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(installed, copy)
        || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        lastError = QStringLiteral("cannot run %1 (%2), nor copy it").arg(installed, probe.errorString());
        return QString();
    }
    // Kept apart from lastError, since running the copy is not a failure.
    howRun = QStringLiteral("%1 cannot be executed here (%2): a copy without its file capabilities runs instead")
                 .arg(installed, probe.errorString());
    return copy;
}

// Unlike the compositor, clients start from the test's own environment, less what would tie them
// to the session around it. WAYLAND_DISPLAY is an absolute path because the socket lies in the
// compositor's runtime folder, while clients get a folder of their own as XDG_RUNTIME_DIR. The bus
// address names no real bus, so they do not reach the user's.
QProcessEnvironment DesktopCompositor::environment() const
{
    if (kind == Kind::Muffin)
        return x->environment();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), clientRuntimeDir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_FONT_DPI", "XSCREENSAVER_WINDOW", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "QT_WAYLAND_SHELL_INTEGRATION"})
        env.remove(QString::fromLatin1(name));
    return env;
}

bool DesktopCompositor::startSaver(VelloranProcess &saver, const QString &program, const QStringList &arguments) const
{
    QProcessEnvironment env = environment();
    // Qt tries the platforms in this order. Under mutter and KWin environment() has removed
    // DISPLAY, so xcb has no display to fall back on.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland;xcb"));
    // Makes libwayland log each message to stderr, which is what framesOf() reads.
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    saver.setProcessEnvironment(env);
    saver.start(program, arguments);
    return saver.waitForStarted(5000);
}

// Waits up to 30 seconds until every output shows enough frames to count as animated. The trace is
// returned even when that did not happen, so the caller has to check it.
WaylandTrace DesktopCompositor::framesOf(VelloranProcess &saver) const
{
    waitUntil(
        [&] {
            const WaylandTrace trace(saver.errorOutput());
            const QList<quint32> shown = trace.outputs().keys();
            // The number of outputs is compared first, because all_of() is true for an empty list
            // and a saver that has shown nothing yet would pass.
            return shown.size() == outputs.size() && std::all_of(shown.begin(), shown.end(), [&](quint32 output) {
                       return trace.framesCovering(output).size() >= WaylandTrace::animated;
                   });
        },
        30000);
    return WaylandTrace(saver.errorOutput());
}

// Presses again each time the saver has not ended within 300 ms, about 50 times at most. The state
// is asked as well, since waitForFinished() returns false for a process that has already ended.
// Results of single presses are ignored; lastError tells of the last one only.
bool DesktopCompositor::pressUntilFinished(VelloranProcess &saver, quint32 code)
{
    return waitUntil(
        [&] {
            pressKey(code);
            return saver.waitForFinished(300) || saver.state() == QProcess::NotRunning;
        },
        15000);
}

// Takes a Linux key code, and true means that the key was handed over, not that any client reacted
// to it.
bool DesktopCompositor::pressKey(quint32 code)
{
    lastError.clear();
    if (kind == Kind::Mutter)
        return mutterKey(code);
    if (kind == Kind::Muffin)
        return muffinKey(code);
    return fakeInputKey(socketPath, code, &lastError);
}

// A remote-desktop session lives as long as the connection that made it,
// so it is made once and kept.
bool DesktopCompositor::mutterKey(quint32 code)
{
    QDBusConnection connection(busName);
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QString sessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
    // Notes an error in lastError but still returns the reply, so each caller decides by its type
    // whether to go on.
    auto call = [&](const QDBusMessage &message) {
        const QDBusMessage reply = connection.call(message, QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            lastError = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return reply;
    };
    if (remoteSession.isEmpty()) {
        const QDBusMessage made = call(QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service, QStringLiteral("CreateSession")));
        if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty())
            return false;
        const QString path = made.arguments().first().value<QDBusObjectPath>().path();
        if (call(QDBusMessage::createMethodCall(service, path, sessionInterface, QStringLiteral("Start"))).type()
            != QDBusMessage::ReplyMessage)
            return false;
        // Stored only once Start has succeeded; after a failure the next press begins again with a
        // new session.
        remoteSession = path;
    }
    // Press, then release, or the key would stay held down. The code goes out unchanged, as Mutter
    // takes Linux key codes here, without the offset X needs.
    for (const bool down : {true, false}) {
        QDBusMessage key = QDBusMessage::createMethodCall(service, remoteSession, sessionInterface,
                                                          QStringLiteral("NotifyKeyboardKeycode"));
        key << code << down;
        if (call(key).type() != QDBusMessage::ReplyMessage)
            return false;
    }
    return true;
}

// Through the X server's XTEST, which muffin counts as input like any other.
bool DesktopCompositor::muffinKey(quint32 code)
{
    // An X keycode is the Linux one plus 8.
    int exitCode = -1;
    // Key code 30, for example, is sent as 38; xdotool does both the press and the release.
    x->tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::number(code + 8)}, &exitCode);
    if (exitCode != 0)
        lastError = QStringLiteral("xdotool key failed");
    return exitCode == 0;
}

// May take up to 5 seconds to say no: it asks KWin again and again until the screenshot object is
// listed among the children of its main object.
bool DesktopCompositor::takesScreenshots()
{
    if (kind != Kind::KWin)
        return false;
    // KWin loads its effects, the screenshot one among them, a moment after
    // it comes up.
    return waitUntil(
        [&] {
            const QDBusMessage reply = QDBusConnection(busName).call(
                QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin"),
                                               QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                               QStringLiteral("Introspect")),
                QDBus::Block, 10000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && reply.arguments().first().toString().contains(QLatin1String("<node name=\"ScreenShot2\"/>"));
        },
        5000);
}

QImage DesktopCompositor::screenshot(const QString &name)
{
    lastError.clear();
    if (kind != Kind::KWin) {
        lastError = QStringLiteral("mutter takes no screenshots without GNOME Shell");
        return QImage();
    }
    int fds[2];
    // Close-on-exec keeps both ends out of any program the test starts meanwhile; KWin gets its
    // end through the bus message.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        lastError = QStringLiteral("no pipe");
        return QImage();
    }
    QDBusMessage capture
        = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                         QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureScreen"));
    capture << name << QVariantMap{{QStringLiteral("native-resolution"), true}}
            << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    // KWin replies with the image's size, then writes the image from a
    // thread of its own: the pipe is read once the reply has come.
    const QDBusMessage reply = QDBusConnection(busName).call(capture, QDBus::Block, 10000);
    // QDBusUnixFileDescriptor made its own duplicate, so this one is closed here whatever the
    // reply was. The duplicate in capture can still hold the write end open, which is why the read
    // below goes by size and does not count on end of file.
    close(fds[1]);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        close(fds[0]);
        lastError = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return QImage();
    }
    // The map arrives still packed as a QDBusArgument, which qdbus_cast unpacks. A missing entry
    // reads as 0, and a width or height of 0 is refused below.
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    // The stride is the bytes in a row, padding included: 1920x1080 at 4 bytes a pixel without
    // padding is 7680 * 1080 = 8294400 bytes.
    const QByteArray data = readBytes(fds[0], stride * height, 10000);
    close(fds[0]);
    if (width <= 0 || height <= 0 || data.size() < stride * height) {
        lastError = QStringLiteral("a screenshot of %1 bytes for %2x%3").arg(data.size()).arg(width).arg(height);
        return QImage();
    }
    const QImage image(reinterpret_cast<const uchar *>(data.constData()), width, height, stride, format);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Reading empties the process's buffer, so the text is gathered in output and each call returns
// everything since the first start, stdout and stderr together.
QByteArray DesktopCompositor::log()
{
    output += compositor.readAll();
    return output;
}
