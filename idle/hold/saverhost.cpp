#include "idle/hold/saverhost.h"

#include "idle/child/saverchild.h"
#include "idle/session/sessiondesktop.h"
#include "idle/session/xscreenroot.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
const QString mateName = QStringLiteral("org.mate.ScreenSaver");

std::uint32_t atomNamed(xcb_connection_t *x, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}
// The word for /bin/sh, which runs xscreensaver's programs: quoted unless
// it is plain, so that a folder's name is never read as a command.
QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
// Why the host runs where the user may not have started it: Xfce's session
// has an autostart entry for xscreensaver and starts mate-screensaver by
// name, and LXQt's starts xscreensaver, wherever they are installed.
QString startedByDesktop(const char *package)
{
    const QString desktop = SessionDesktop::current().name().toLower();
    const bool xscreensaver = qstrcmp(package, "xscreensaver") == 0;
    QString how;
    if (desktop == QLatin1String("xfce"))
        how = xscreensaver ? QStringLiteral("Xfce's session starts it at each login (its autostart entry)")
                           : QStringLiteral("Xfce's session starts it by name at each login");
    else if (desktop == QLatin1String("lxqt") && xscreensaver)
        how = QStringLiteral("LXQt starts it at each login");
    if (how.isEmpty())
        return QString();
    return QStringLiteral(" %1 where it is installed; to have velloran-idle start Velloran instead, remove %2.")
        .arg(how, QLatin1String(package));
}
} // namespace

SaverHost::SaverHost(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus(bus)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    int screenNumber = 0;
    x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        x = nullptr;
        return;
    }
    root = xScreenRoot(x, screenNumber);
    if (root == 0) {
        xcb_disconnect(x);
        x = nullptr;
        return;
    }
    versionAtom = atomNamed(x, "_SCREENSAVER_VERSION");
    statusAtom = atomNamed(x, "_SCREENSAVER_STATUS");
}

SaverHost::~SaverHost()
{
    delete xEvents;
    if (x)
        xcb_disconnect(x);
}

QString SaverHost::present()
{
    const QString xscreensaverLine = xscreensaver();
    return xscreensaverLine.isEmpty() ? mateScreenSaver() : xscreensaverLine;
}

void SaverHost::watch()
{
    if (bus.isConnected()) {
        mate = new QDBusServiceWatcher(mateName, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(mate, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            const QString line = mateScreenSaver();
            if (!line.isEmpty() && !told) {
                told = true;
                emit appeared(line);
            }
        });
    }
    if (!x || statusAtom == XCB_ATOM_NONE)
        return;
    // Only this client's mask on the root window: others' stay as they are.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    xEvents = new QSocketNotifier(xcb_get_file_descriptor(x), QSocketNotifier::Read);
    connect(xEvents, &QSocketNotifier::activated, this, &SaverHost::onXEvents);
    // A look at the display after this may read the daemon's event along
    // with its reply, where the notifier never sees it.
    QMetaObject::invokeMethod(this, &SaverHost::onXEvents, Qt::QueuedConnection);
}

QString SaverHost::xscreensaver()
{
    if (!x || versionAtom == XCB_ATOM_NONE)
        return QString();
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    if (!tree)
        return QString();
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All asked at once, then the answers read: one round trip, however many
    // windows the desktop has.
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_property(x, 0, children[i], versionAtom, XCB_ATOM_STRING, 0, 16));
    QString version;
    bool found = false;
    for (const xcb_get_property_cookie_t &cookie : asked) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(x, cookie, nullptr), &std::free);
        if (!found && reply && reply->type == XCB_ATOM_STRING && reply->format == 8) {
            found = true;
            version = QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                          xcb_get_property_value_length(reply.get()))
                          .trimmed();
        }
    }
    if (!found)
        return QString();
    const QString named = version.isEmpty() ? QString() : QLatin1Char(' ') + version;
    if (QFileInfo::exists(QDir::homePath() + QStringLiteral("/.xscreensaver")))
        return QStringLiteral("xscreensaver%1 runs the savers on this display: add Velloran to its programs "
                              "(~/.xscreensaver, see man Velloran) and turn velloran-idle off "
                              "(velloran-idle --disable).%2")
            .arg(named, startedByDesktop("xscreensaver"));
    // A fresh account: xscreensaver writes the file only once a setting is
    // changed in its settings tool, which offers no way to add a program.
    // These lines are enough (the rest comes from its defaults, and a
    // running daemon reads the new file as it next blanks); a programs line
    // alone is not: without a version of its own, xscreensaver adds every
    // default mode to it and picks one at random.
    return QStringLiteral("xscreensaver%1 runs the savers on this display: turn velloran-idle off "
                          "(velloran-idle --disable).%2 As this account has no ~/.xscreensaver yet, make one "
                          "holding these lines, which run Velloran alone:\n"
                          "mode: one\nselected: 0\nprograms: \"Velloran\" %3 --root \\n")
        .arg(named, startedByDesktop("xscreensaver"), shellWord(SaverChild::besideUs()));
}

QString SaverHost::mateScreenSaver() const
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(mateName).value())
        return QString();
    return QStringLiteral("MATE's screen saver (mate-screensaver) runs the savers in this session: choose "
                          "Velloran in its preferences (mate-screensaver-preferences) and turn velloran-idle off "
                          "(velloran-idle --disable).%1")
        .arg(startedByDesktop("mate-screensaver"));
}

void SaverHost::onXEvents()
{
    // A reply waited for while looking may bring events in with it: drain
    // again after each look, until none asks for one.
    bool look = true;
    while (look) {
        look = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                look = look || (property->atom == statusAtom && property->state == XCB_PROPERTY_NEW_VALUE);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(x)) {
            // The display went away; nothing more to watch there.
            xEvents->setEnabled(false);
            return;
        }
        if (look) {
            const QString line = xscreensaver();
            if (!line.isEmpty()) {
                // Once said, the rest of the display's events are no concern.
                xEvents->setEnabled(false);
                if (!told) {
                    told = true;
                    emit appeared(line);
                }
                return;
            }
        }
    }
}
