/*
 * Runs a private X server as a child process and looks at it from outside, as other clients would.
 * start() must succeed first, since it learns the display name that environment() hands to each
 * tool and that the direct xcb connections use. Window searches, geometry and screenshots parse
 * the output of command-line tools, while cursor and grab checks speak to the server through xcb.
 * Changing the screen layout goes over the RFB socket that start() had Xvnc open in the runtime
 * folder, and is then confirmed through xrandr.
 */
#include "xserver.h"

#include "childprocess.h"
#include "wait.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QRegularExpression>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

// Only records the wishes; no process runs before start().
XServer::XServer(Kind kind, const QSize &size)
    : kind(kind)
    , size(size)
{
}

// The body runs before the members are destroyed, so the server is dealt with while the runtime
// folder holding its socket still exists.
XServer::~XServer()
{
    stopServer(server);
}

// Starts the program, then blocks until it has announced its display on stdout or has failed to.
bool XServer::start()
{
    if (!runtimeDir.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString geometry = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // -noreset: by default the server resets whenever its last client leaves,
    // and a program connecting during the reset fails to open the display.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")};
    QString program;
    if (kind == Kind::Xvfb) {
        program = QStringLiteral("Xvfb");
        // Xvfb takes the depth as part of the screen, such as "1024x768x24"; Xvnc below takes it
        // as an option of its own.
        arguments << QStringLiteral("-screen") << QStringLiteral("0") << geometry + QStringLiteral("x24");
    } else {
        program = QStringLiteral("Xvnc");
        arguments << QStringLiteral("-geometry") << geometry << QStringLiteral("-depth") << QStringLiteral("24")
                  << QStringLiteral("-SecurityTypes") << QStringLiteral("None") << QStringLiteral("-rfbport")
                  << QStringLiteral("-1") << QStringLiteral("-rfbunixpath")
                  << runtimeDir.filePath(QStringLiteral("rfb.sock"));
    }
    // The display number is read from stdout, so the server's messages on stderr must not mix with
    // it; they serve as the reason when it fails.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(program, arguments);
    if (!server.waitForStarted(5000)) {
        lastError = program + QStringLiteral(" did not start: ") + server.errorString();
        return false;
    }
    // -displayfd writes the display number it took, then a newline.
    QByteArray number;
    // The number may arrive in pieces, so they are collected until the newline. A server that
    // exits ends the wait early, which is why the newline is checked again afterwards.
    const bool announced = waitUntil(
        [&] {
            server.waitForReadyRead(50);
            number += server.readAllStandardOutput();
            return number.contains('\n') || server.state() == QProcess::NotRunning;
        },
        15000);
    if (!announced || !number.contains('\n')) {
        lastError = program + QStringLiteral(" gave no display: ") + QString::fromLocal8Bit(server.readAllStandardError());
        return false;
    }
    // "99\n" becomes ":99".
    displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

// Starts from the tests' own environment and overrides what would lead a program to the host's
// session instead of this display.
QProcessEnvironment XServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A font scale set on the host would change the sizes of the windows under test.
    env.remove(QStringLiteral("QT_FONT_DPI"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A host that started the tests must not choose Velloran's window.
    env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    // In a sanitizer build the slow unwinder traces allocations so that the
    // offscreen platform's leaks can be suppressed exactly. Qt 5's xcb
    // platform leaves none, and starts three times faster with the quick
    // one; Qt 6's leaves its desktop services' (tests/sanitizer/lsan.supp),
    // which only the slow one traces back to them.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Added at the end because the sanitizer lets a later value of an option replace an earlier
    // one. Without ASAN_OPTIONS in the environment nothing is set.
    if (!asan.isEmpty() && QT_VERSION < QT_VERSION_CHECK(6, 0, 0))
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":fast_unwind_on_malloc=1"));
    return env;
}

QByteArray XServer::tool(const QString &program, const QStringList &arguments, int *exitCode,
                         int timeoutMs) const
{
    return runTool(environment(), program, arguments, exitCode, timeoutMs);
}

// `import` writes the PNG to stdout, which tool() returns. If that yields no readable image, the
// result is a null image. The fixed format gives callers the same pixel layout whatever kind of
// PNG was written.
QImage XServer::screenshot(const QString &window) const
{
    const QByteArray png = tool(QStringLiteral("import"),
                                {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

QList<quint32> XServer::findWindows(const QString &wmClass) const
{
    return search({QStringLiteral("--class"), wmClass});
}

// xdotool takes the name as a regular expression, so the title is escaped and anchored: "Settings"
// must not find a window titled "Settings not stored".
QList<quint32> XServer::findWindowsTitled(const QString &title) const
{
    return search({QStringLiteral("--name"),
                   QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
}

QList<quint32> XServer::search(const QStringList &criteria) const
{
    const QByteArray out = tool(QStringLiteral("xdotool"),
                                QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + criteria);
    QList<quint32> ids;
    for (const QByteArray &line : out.split('\n')) {
        bool ok = false;
        const quint32 id = line.trimmed().toUInt(&ok);
        // Skips whatever is not a plain number, such as the empty piece after the last newline.
        if (ok)
            ids.append(id);
    }
    return ids;
}

// Returns the result of the last search even when the time ran out, so the list can be shorter
// than count and callers have to check it.
QList<quint32> XServer::waitForWindows(const QString &wmClass, int count, int timeoutMs) const
{
    QList<quint32> ids;
    waitUntil(
        [&] {
            ids = findWindows(wmClass);
            return ids.size() >= count;
        },
        timeoutMs);
    return ids;
}

QRect XServer::geometry(quint32 window) const
{
    const QString info = QString::fromLocal8Bit(
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}));
    // Finds "name: number" in the output, with a minus sign for a window beyond the left or top
    // edge. A missing field counts as 0, so a failed call gives an empty rectangle. Case matters:
    // "Width" must not match the "Border width" line.
    auto field = [&](const QString &name) {
        const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                 field(QStringLiteral("Width")), field(QStringLiteral("Height")));
}

QList<quint32> XServer::children(quint32 window) const
{
    const QString info = QString::fromLocal8Bit(tool(
        QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), QString::number(window)}));
    QList<quint32> ids;
    // The list follows a heading like "1 child:" or "3 children:", and "child" finds both.
    // Starting there leaves out the ids of the window itself, its root and its parent.
    const int start = info.indexOf(QStringLiteral("child"));
    if (start < 0)
        return ids;
    static const QRegularExpression idPattern(QStringLiteral("^\\s+(0x[0-9a-fA-F]+)\\s"),
                                              QRegularExpression::MultilineOption);
    auto it = idPattern.globalMatch(info.mid(start));
    // Only an id at the start of an indented line counts; base 16 accepts the "0x" prefix.
    while (it.hasNext())
        ids.append(it.next().captured(1).toUInt(nullptr, 16));
    return ids;
}

// Acts as a small VNC client: handshake, one message with the new layout, then a wait for RandR to
// show it. Any step that fails or times out gives false. The socket is local to the call and stays
// open until the wait is over.
bool XServer::setScreens(const QList<QRect> &screens, const QList<quint32> &ids)
{
    if (kind != Kind::Xvnc || screens.isEmpty() || (!ids.isEmpty() && ids.size() != screens.size()))
        return false;
    QLocalSocket socket;
    socket.connectToServer(runtimeDir.filePath(QStringLiteral("rfb.sock")));
    if (!socket.waitForConnected(5000))
        return false;
    // Reads what is already buffered before waiting, since waitForReadyRead() reports only new
    // data. It returns fewer than n bytes if the server closes or stays silent for five seconds,
    // so callers check what they got.
    auto readExactly = [&](qint64 n) {
        QByteArray data;
        while (data.size() < n && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            data += socket.read(n - data.size());
        return data;
    };

    // RFB 3.8 handshake with the None security type, then a shared session.
    if (!readExactly(12).startsWith("RFB "))
        return false;
    socket.write("RFB 003.008\n");
    const QByteArray count = readExactly(1);
    // The server sends a count and then that many security types, one byte each; type 1 is None. A
    // count of 0 means it refused, and then contains() fails as well.
    if (count.isEmpty() || !readExactly(quint8(count.at(0))).contains(char(1)))
        return false;
    socket.write(QByteArray(1, char(1)));
    // The security result is four bytes, all zero for success.
    if (readExactly(4) != QByteArray(4, '\0'))
        return false;
    // The shared flag: 1 asks the server to leave other viewers connected.
    socket.write(QByteArray(1, char(1)));
    // Width and height take 4 bytes and the pixel format 16, so the length of the desktop name is
    // at byte 20.
    const QByteArray init = readExactly(24);
    if (init.size() != 24)
        return false;
    // QDataStream is big-endian by default, as RFB is, both here and for the message below.
    QDataStream nameLength(init.mid(20));
    quint32 nameSize = 0;
    nameLength >> nameSize;
    // The name is of no use, but is read to complete the server's greeting.
    readExactly(nameSize);

    QRect bounds;
    // The framebuffer must enclose all the screens. right() is the last column inside, hence the +
    // 1 below: two 1920 wide screens side by side have right() at 3839 and need a width of 3840.
    for (const QRect &screen : screens)
        bounds |= screen;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // SetEncodings: the ExtendedDesktopSize pseudo-encoding.
    out << quint8(2) << quint8(0) << quint16(1) << qint32(-308);
    // SetDesktopSize.
    out << quint8(251) << quint8(0) << quint16(bounds.right() + 1) << quint16(bounds.bottom() + 1)
        << quint8(screens.size()) << quint8(0);
    for (int i = 0; i < screens.size(); ++i) {
        const QRect &screen = screens.at(i);
        // Each screen takes 16 bytes: id, x, y, width, height and flags. Without ids the screens
        // are numbered from 1.
        out << (ids.isEmpty() ? quint32(i + 1) : ids.at(i)) << quint16(screen.x()) << quint16(screen.y()) << quint16(screen.width())
            << quint16(screen.height()) << quint32(0);
    }
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(5000);

    // Both lists are sorted the same way, as xrandr's order of outputs need not be the caller's.
    auto byPosition = [](const QRect &a, const QRect &b) {
        return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y());
    };
    QList<QRect> wanted = screens;
    std::sort(wanted.begin(), wanted.end(), byPosition);
    // "VNC-0 connected primary 1920x1080+0+0 ...": the connected outputs must
    // show the new layout, not just its number of screens.
    static const QRegularExpression output(QStringLiteral("^\\S+ connected (?:primary )?(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)"),
                                           QRegularExpression::MultilineOption);
    // Asks xrandr anew on each try until the rectangles agree. A connected output that is switched
    // off shows no geometry and so does not match the pattern.
    return waitUntil([&] {
        const QString outputs = QString::fromLocal8Bit(tool(QStringLiteral("xrandr"), {}));
        QList<QRect> shown;
        auto it = output.globalMatch(outputs);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            shown.append(QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                               m.captured(2).toInt()));
        }
        std::sort(shown.begin(), shown.end(), byPosition);
        return shown == wanted;
    });
}

// Fetches the cursor image through XFixes and looks at the alpha of each pixel. Without a
// connection or a reply the answer is false, so true always rests on an image received.
bool XServer::cursorIsBlank() const
{
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even when it fails, and that has to be released too.
        xcb_disconnect(connection);
        return false;
    }
    // XFixes expects a client to state its version before other requests. The reply is not needed,
    // so it is discarded rather than waited for.
    xcb_discard_reply(connection, xcb_xfixes_query_version(connection, 4, 0).sequence);
    xcb_xfixes_get_cursor_image_reply_t *reply
        = xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr);
    bool blank = false;
    if (reply) {
        const uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
        const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
        blank = true;
        // The pixels are ARGB, with alpha in the top byte: 0xff000000 >> 24 is 255, so one opaque
        // black pixel makes the cursor visible.
        for (int i = 0; i < count; ++i)
            blank = blank && (pixels[i] >> 24) == 0;
        // The pixels point into the reply, so it is freed only after the loop.
        free(reply);
    }
    xcb_disconnect(connection);
    return blank;
}

// Tries both grabs for real, on the root window of the default screen, and reports true only if
// both succeed. A grab held by another client shows up as a status other than success.
bool XServer::inputGrabbable() const
{
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Moves on to the screen that xcb_connect() named as the default, stopping if the list ends.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    bool keyboard = false;
    bool pointer = false;
    // Asynchronous modes keep events flowing during the short time the grab is held.
    if (xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr)) {
        keyboard = reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
    }
    if (xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(
            connection,
            xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr)) {
        pointer = reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
    }
    // Released whether or not the grab succeeded; ungrabbing what this client does not hold has no
    // effect.
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // The server has let go before the connection closes.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return keyboard && pointer;
}
