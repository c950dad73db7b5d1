/*
 * Starts one of three Wayland compositors, waits until it can serve clients, and drives it through
 * command-line tools. start() finds the socket paths, environment() hands them to clients, and
 * tool() runs a helper program with that environment, so the methods for outputs, keys and
 * screenshots need a successful start() first. Most of them branch on the kind: sway answers
 * swaymsg in JSON, while labwc's state is read from the text that wlr-randr prints. The compositor
 * and its clients have separate runtime folders. Since the tools return before their effect is
 * certain, results are often polled for with waitUntil().
 */
#include "waylandcompositor.h"

#include "childprocess.h"
#include "unprivileged.h"
#include "wait.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>


namespace {
// The socket a compositor made in its runtime folder, or empty.
QString socketIn(const QString &folder, const QString &pattern)
{
    // QDir::System is needed because a socket is not a regular file. The lock file beside it
    // matches the same wildcard, as wayland-1.lock does wayland-*, and is passed over.
    for (const QFileInfo &entry : QDir(folder).entryInfoList({pattern}, QDir::System | QDir::Files)) {
        if (!entry.fileName().endsWith(QLatin1String(".lock")))
            return entry.absoluteFilePath();
    }
    return QString();
}

// The size every output of sway and labwc gets: small, for quick
// screenshots.
const QSize outputMode(640, 480);

// labwc has no IPC: the tests run its actions through keys bound here, which
// wtype presses. Only these are bound, so that no key a test types does
// anything else.
const char labwcConfig[] = R"(<?xml version="1.0"?>
<labwc_config>
  <keyboard>
    <keybind key="W-F12"><action name="VirtualOutputAdd"/></keybind>
  </keyboard>
</labwc_config>
)";
// Has to agree with the W-F12 binding above: wtype holds the logo key down, presses F12, then lets
// the logo key go.
const QStringList addOutputKey{QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"),
                               QStringLiteral("F12"), QStringLiteral("-m"), QStringLiteral("logo")};

// Replaces an existing file. A short write counts as failure, and so does an error, for which
// write() returns -1.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
} // namespace

// Nothing runs until start(). The X server is not owned, and start() asks it for its display, so
// it must still exist then.
WaylandCompositor::WaylandCompositor(Kind kind, const XServer *nestedIn, int outputs)
    : kind(kind)
    , nestedIn(nestedIn)
    , outputs(outputs)
{
}

// Members are destroyed in reverse order, the runtime folders before the process. Stopping it here
// keeps the folders in place while the compositor still runs.
WaylandCompositor::~WaylandCompositor()
{
    stopServer(compositor);
}

bool WaylandCompositor::start()
{
    if (!runtimeDir.isValid() || !clientRuntimeDir.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString folder = runtimeDir.path();
    // Built from nothing rather than inherited: apart from PATH, no setting of the session that
    // runs the tests reaches the compositor, and its home is the temporary folder.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    compositor.setProcessChannelMode(QProcess::MergedChannels);

    if (kind == Kind::Weston) {
        // The fixed socket name is the one that the wait below looks for. An idle time of 0 keeps
        // Weston from going idle, and pixman renders in software.
        QStringList arguments{QStringLiteral("--socket=velloran-test"), QStringLiteral("--idle-time=0"),
                              QStringLiteral("--no-config"), QStringLiteral("--use-pixman"),
                              // Lets weston-screenshooter take screenshots.
                              QStringLiteral("--debug")};
        if (nestedIn) {
            env.insert(QStringLiteral("DISPLAY"), nestedIn->display());
            arguments << QStringLiteral("--backend=x11-backend.so") << QStringLiteral("--width=640")
                      << QStringLiteral("--height=480") << QStringLiteral("--output-count=%1").arg(outputs);
        } else {
            arguments << QStringLiteral("--backend=headless-backend.so");
        }
        compositor.setProcessEnvironment(env);
        compositor.start(QStringLiteral("weston"), arguments);
    } else {
        // wlroots then makes virtual outputs, accepts having no input devices, and renders in
        // software, so no graphics or input hardware is needed.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        // Set before either launch below, because Unprivileged::start() keeps the process's own
        // environment and finds sway on its PATH.
        compositor.setProcessEnvironment(env);
        if (kind == Kind::Sway) {
            // sway runs as the ordinary user, who must own its runtime folder.
            if (!Unprivileged::own(folder)) {
                lastError = QStringLiteral("cannot hand the runtime folder to ") + Unprivileged::name();
                return false;
            }
            const QString config = runtimeDir.filePath(QStringLiteral("config"));
            // The file reads "output * mode 640x480". The wildcard covers outputs made later too,
            // which is why addOutput() sets a mode for labwc alone.
            const QString mode = QStringLiteral("%1x%2").arg(outputMode.width()).arg(outputMode.height());
            if (!writeFile(config, "output * mode " + mode.toLatin1() + '\n')) {
                lastError = QStringLiteral("cannot write the sway configuration");
                return false;
            }
            Unprivileged::start(compositor, QStringLiteral("sway"),
                                {QStringLiteral("--debug"), QStringLiteral("--config"), config});
        } else {
            // labwc is given a folder, not a file, and looks for rc.xml in it.
            const QString config = runtimeDir.filePath(QStringLiteral("labwc"));
            if (!QDir().mkpath(config) || !writeFile(config + QStringLiteral("/rc.xml"), labwcConfig)) {
                lastError = QStringLiteral("cannot write the labwc configuration");
                return false;
            }
            compositor.start(QStringLiteral("labwc"),
                             {QStringLiteral("--debug"), QStringLiteral("--config-dir"), config});
        }
    }
    // This shows just that the program could be launched; whether it serves clients is for the
    // next wait to find out.
    if (!compositor.waitForStarted(5000)) {
        lastError = QStringLiteral("the compositor did not start: ") + compositor.errorString();
        return false;
    }
    const bool up = waitUntil(
        [&] {
            // sway and labwc name their sockets themselves.
            socketPath = socketIn(folder, kind == Kind::Weston ? QStringLiteral("velloran-test")
                                                               : QStringLiteral("wayland-*"));
            if (kind == Kind::Sway)
                ipcPath = socketIn(folder, QStringLiteral("sway-ipc.*"));
            // sway needs both sockets: swaymsg finds its IPC through ipcPath, and the output check
            // below depends on swaymsg.
            const bool ready = !socketPath.isEmpty() && (kind != Kind::Sway || !ipcPath.isEmpty());
            // An exited compositor ends the wait at once instead of after 20 seconds. The wait
            // then succeeds too, so the check below must also look at socketPath.
            return ready || compositor.state() == QProcess::NotRunning;
        },
        20000);
    if (!up || socketPath.isEmpty()) {
        lastError = QStringLiteral("the compositor made no socket: ") + QString::fromLocal8Bit(log());
        return false;
    }
    // outputNames() knows no names for Weston, so the wait for an output below would time out.
    if (kind == Kind::Weston)
        return true;
    // sway listens on IPC, and labwc on its socket, before their outputs are
    // ready.
    const QString first = QStringLiteral("HEADLESS-1");
    if (!waitUntil([&] { return outputNames().contains(first); }, 10000)) {
        lastError = QStringLiteral("the compositor made no output: ") + QString::fromLocal8Bit(log());
        return false;
    }
    // sway's configuration set its outputs' mode already.
    if (kind == Kind::Labwc && !setOutput(first, outputMode)) {
        lastError = QStringLiteral("labwc did not take the mode: ") + QString::fromLocal8Bit(log());
        return false;
    }
    return true;
}

// For sway the replies decide the result; for labwc the change is read back from wlr-randr. Weston
// gets false.
bool WaylandCompositor::setOutput(const QString &output, const QSize &mode, const QString &scale)
{
    const QString size = QStringLiteral("%1x%2").arg(mode.width()).arg(mode.height());
    if (kind == Kind::Sway) {
        QList<QStringList> commands{{QStringLiteral("output"), output, QStringLiteral("mode"), size}};
        if (!scale.isEmpty())
            commands << QStringList{QStringLiteral("output"), output, QStringLiteral("scale"), scale};
        for (const QStringList &command : commands) {
            // swaymsg replies with an array holding one result for the command. Anything that does
            // not parse gives an empty array and counts as refused. Mode and scale go separately,
            // so a refused scale leaves the new mode set.
            const QJsonArray replies = QJsonDocument::fromJson(swaymsg(command)).array();
            if (replies.isEmpty() || !replies.first().toObject().value(QStringLiteral("success")).toBool())
                return false;
        }
        return true;
    }
    if (kind != Kind::Labwc)
        return false;
    // labwc has no configuration for outputs: wlr-randr sets them, as a
    // user's kanshi or wdisplays would.
    QStringList arguments{QStringLiteral("--output"), output, QStringLiteral("--custom-mode"), size};
    if (!scale.isEmpty())
        arguments << QStringLiteral("--scale") << scale;
    // Starts as a failure, so that only a stored 0 lets the wait below begin.
    int exitCode = -1;
    tool(QStringLiteral("wlr-randr"), arguments, &exitCode);
    // Applied once wlr-randr lists it so: the output's block, from its name
    // to the next unindented line, shows the mode as current, and the scale.
    return exitCode == 0 && waitUntil([&] {
        bool inBlock = false;
        bool modeSet = false;
        // With no scale asked for, this part is met from the start.
        bool scaleSet = scale.isEmpty();
        for (const QByteArray &line : tool(QStringLiteral("wlr-randr"), {}).split('\n')) {
            if (!line.isEmpty() && line.at(0) != ' ')
                inBlock = line.split(' ').first() == output.toUtf8();
            if (!inBlock)
                continue;
            const QByteArray item = line.trimmed();
            // For 640x480 this accepts a line such as "640x480 px, 60.000000 Hz (current)". The
            // same size listed without "(current)" is available but not in use.
            modeSet = modeSet || (item.startsWith(size.toLatin1() + " px") && item.contains("(current)"));
            // Compared as numbers, since the text may differ: "1.5" was asked for and "1.500000"
            // may be listed.
            if (item.startsWith("Scale: "))
                scaleSet = scaleSet || qFuzzyCompare(item.mid(7).toDouble(), scale.toDouble());
        }
        return modeSet && scaleSet;
    });
}

// Asks the compositor afresh on each call, so that it can be polled. Weston, or a reply that does
// not parse, gives an empty list.
QStringList WaylandCompositor::outputNames() const
{
    QStringList names;
    if (kind == Kind::Sway) {
        const QJsonArray outputs
            = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
        for (const QJsonValue &output : outputs)
            names << output.toObject().value(QStringLiteral("name")).toString();
    } else if (kind == Kind::Labwc) {
        // Each output's block starts with its name, unindented.
        for (const QByteArray &line : tool(QStringLiteral("wlr-randr"), {}).split('\n')) {
            // The text ends in a newline, so split() leaves an empty last piece, on which at(0)
            // would be out of range.
            if (!line.isEmpty() && line.at(0) != ' ')
                names << QString::fromUtf8(line.split(' ').first());
        }
    }
    return names;
}

QString WaylandCompositor::addOutput()
{
    // The new output is known by its absence from this list, so it must be taken before the
    // request: HEADLESS-1 before, HEADLESS-1 and HEADLESS-2 after, gives HEADLESS-2.
    const QStringList before = outputNames();
    QString added;
    auto arrived = [&] {
        const QStringList now = outputNames();
        for (const QString &name : now) {
            if (!before.contains(name))
                added = name;
        }
        return !added.isEmpty();
    };
    if (kind == Kind::Sway) {
        swaymsg({QStringLiteral("create_output")});
        waitUntil(arrived, 10000);
    } else if (kind == Kind::Labwc) {
        // wtype's keyboard may lose the first key it sends, as it attaches:
        // the key again until the output comes.
        for (int tries = 0; tries < 4 && added.isEmpty(); ++tries) {
            tool(QStringLiteral("wtype"), addOutputKey);
            // Each press gets 3 seconds to show its effect, about 12 in all; pressing again sooner
            // could make a second output.
            waitUntil(arrived, 3000);
        }
    }
    // An output that does not take the mode is reported as none, though it remains in the
    // compositor.
    if (kind == Kind::Labwc && !added.isEmpty() && !setOutput(added, outputMode))
        return QString();
    return added;
}

// Just asks: it does not wait for the compositor's process to end, and does nothing for Weston.
void WaylandCompositor::exit()
{
    if (kind == Kind::Sway) {
        swaymsg({QStringLiteral("exit")});
    } else if (kind == Kind::Labwc) {
        // labwc --exit ends the labwc that LABWC_PID names, which labwc sets
        // for the programs of its session.
        QProcessEnvironment env = environment();
        // start() launches labwc directly, so this process id is labwc's own.
        env.insert(QStringLiteral("LABWC_PID"), QString::number(compositor.processId()));
        runTool(env, QStringLiteral("labwc"), {QStringLiteral("--exit")}, nullptr, 15000);
    }
}

QProcessEnvironment WaylandCompositor::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Being absolute, the path works although XDG_RUNTIME_DIR below names a different folder. That
    // one stays with the test's user, while sway's was handed to the ordinary user.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), clientRuntimeDir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    if (!ipcPath.isEmpty())
        env.insert(QStringLiteral("SWAYSOCK"), ipcPath);
    // Inherited from the session that runs the tests, these could send a client to another display
    // or change the platform and scaling that Qt picks.
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_FONT_DPI", "XSCREENSAVER_WINDOW", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "QT_WAYLAND_SHELL_INTEGRATION"})
        env.remove(QString::fromLatin1(name));
    return env;
}

bool WaylandCompositor::typeUntil(const std::function<bool()> &done, int timeoutMs) const
{
    QStringList keys;
    // One key more than fits the time, so typing outlasts the wait: 15000 ms gives 61 keys at 250
    // ms, or 15.25 seconds.
    for (int typed = 0; typed <= timeoutMs / 250; ++typed)
        keys << QStringLiteral("a") << QStringLiteral("-s") << QStringLiteral("250");
    QProcess typist;
    typist.setProcessEnvironment(environment());
    typist.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    typist.setStandardOutputFile(QProcess::nullDevice());
    typist.start(QStringLiteral("wtype"), keys);
    const bool held = typist.waitForStarted(5000) && waitUntil(done, timeoutMs);
    // Cuts off the keys not yet sent, which would otherwise go on reaching the client after done()
    // held.
    stopServer(typist);
    return held;
}

QByteArray WaylandCompositor::tool(const QString &program, const QStringList &arguments, int *exitCode,
                                   int timeoutMs) const
{
    // weston-screenshooter writes into its working folder.
    return runTool(environment(), program, arguments, exitCode, timeoutMs, clientRuntimeDir.path());
}

// When the tool delivers no picture the image stays null, and converting a null image gives a null
// one.
QImage WaylandCompositor::screenshot(const QString &output) const
{
    QImage image;
    if (kind != Kind::Weston) {
        QStringList arguments;
        if (!output.isEmpty())
            arguments << QStringLiteral("-o") << output;
        image.loadFromData(tool(QStringLiteral("grim"), arguments << QStringLiteral("-")), "PNG");
    } else {
        // weston-screenshooter writes wayland-screenshot-<time>.png.
        const QDir folder(clientRuntimeDir.path());
        // The new file's name is not known beforehand, so older shots go first; what is found
        // afterwards is then the new one.
        for (const QString &old : folder.entryList({QStringLiteral("wayland-screenshot-*.png")}))
            QFile::remove(folder.filePath(old));
        tool(QStringLiteral("weston-screenshooter"), {});
        const QStringList shots = folder.entryList({QStringLiteral("wayland-screenshot-*.png")});
        if (!shots.isEmpty())
            image.load(folder.filePath(shots.first()));
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray WaylandCompositor::swaymsg(const QStringList &arguments) const
{
    // With --raw the reply stays plain JSON, which setOutput() and outputNames() parse.
    return tool(QStringLiteral("swaymsg"), QStringList{QStringLiteral("--raw")} + arguments);
}

// sway itself runs the command, so DISPLAY is the value its own programs get. The file lies in the
// folder that sway's user owns and can write to.
QString WaylandCompositor::xwaylandDisplay() const
{
    const QString file = runtimeDir.filePath(QStringLiteral("display"));
    swaymsg({QStringLiteral("exec"), QStringLiteral("printenv DISPLAY > '%1'").arg(file)});
    QByteArray display;
    // sway runs the command in the background, and the shell creates the file before printenv
    // fills it, so the wait is for contents, not existence. After 10 seconds without them the
    // result is empty.
    waitUntil([&] {
        QFile f(file);
        display = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        return !display.isEmpty();
    });
    return QString::fromLocal8Bit(display);
}

// Reading drains the process's buffer, so the text is gathered in a member; each call returns the
// whole log, including what start() put in an error.
QByteArray WaylandCompositor::log()
{
    output += compositor.readAll();
    return output;
}

bool xwaylandRunsOn(const QString &display)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // Entries of /proc that are no process have no comm file and are skipped here. The name
        // read ends in a newline, hence the trimming.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Xwayland")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments are separated by null bytes and compared whole, so ":1" does not match ":10".
        // The process may have ended since its name was read, so opening can fail.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(display.toLocal8Bit()))
            return true;
    }
    return false;
}
