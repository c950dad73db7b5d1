/*
 * Checks how command-line arguments and a host's window id turn into a run request, and how
 * messages from the toolkit's start are summed up, held back or handed on. Most tests are tables:
 * a `_data` slot fills rows, and Qt Test runs the slot of the same name once per row, which
 * fetches its columns by name. The Windows table serves two tests, so a row added to it must hold
 * for `runModeFor` and for `hostRequestFor` alike. The last two tests replace the process-wide
 * message handler, one putting it back afterwards, the other doing so only inside a forked child.
 */
#include "start/platformstart.h"
#include "start/runmode.h"

#include <QStringList>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The tables store `RunMode` in a column, which goes through Qt's meta-type system; an enum it
// doesn't know can't be a column type. The macro has to stand at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(RunMode)

namespace {
// Puts a program name at index 0, so that rows list only what the user typed: {"/p", "7"} becomes
// {"Velloran", "/p", "7"}, and {} becomes a list of one, the case of no argument.
QStringList withProgram(const QStringList &arguments)
{
    return QStringList{QStringLiteral("Velloran")} + arguments;
}
} // namespace

// Qt Test pairs a slot with its table by name alone, so rename both together: without its `_data`
// slot, `QFETCH` finds no columns.
class TestRunMode : public QObject
{
    Q_OBJECT

private slots:
    void mode_data();
    void mode();
    // Without a Linux host form, the Windows forms keep their meaning.
    void windowsFormsOnLinux_data() { mode_data(); }
    void windowsFormsOnLinux();
    void linuxHostForms_data();
    void linuxHostForms();
    void endOnFocusLoss_data();
    void endOnFocusLoss();
    void windowId_data();
    void windowId();
    void platformFailure_data();
    void platformFailure();
    void platformStartHandsOnOtherWarnings();
    void platformStartHandsOnHeldBeforeOtherFatal();
};

// The rows fix the Windows rule: only the first argument after the program counts, and in it only
// the second character, whatever its case. s gives the saver, p the preview, and anything else, or
// no such character, the settings dialog.
void TestRunMode::mode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<RunMode>("expected");

    const QString exe = QStringLiteral("Velloran.scr");
    QTest::newRow("no argument") << QStringList{exe} << RunMode::Configuration;
    QTest::newRow("/s") << QStringList{exe, "/s"} << RunMode::Saver;
    QTest::newRow("/S") << QStringList{exe, "/S"} << RunMode::Saver;
    QTest::newRow("-s") << QStringList{exe, "-s"} << RunMode::Saver;
    // The first character is not looked at, so x serves as well as a slash or a dash.
    QTest::newRow("xS") << QStringList{exe, "xS"} << RunMode::Saver;
    QTest::newRow("/screen") << QStringList{exe, "/screen"} << RunMode::Saver;
    // The later /p has no say, because the first argument has already decided.
    QTest::newRow("/s with extra arguments") << QStringList{exe, "/s", "/p", "1"} << RunMode::Saver;
    QTest::newRow("/p 123") << QStringList{exe, "/p", "123"} << RunMode::Preview;
    QTest::newRow("/P 123") << QStringList{exe, "/P", "123"} << RunMode::Preview;
    // A missing id doesn't change the mode; the id is a separate part of the request.
    QTest::newRow("lone /p") << QStringList{exe, "/p"} << RunMode::Preview;
    QTest::newRow("/preview") << QStringList{exe, "/preview", "1"} << RunMode::Preview;
    QTest::newRow("/c") << QStringList{exe, "/c"} << RunMode::Configuration;
    QTest::newRow("/c:123") << QStringList{exe, "/c:123"} << RunMode::Configuration;
    QTest::newRow("/a") << QStringList{exe, "/a"} << RunMode::Configuration;
    QTest::newRow("/x") << QStringList{exe, "/x"} << RunMode::Configuration;
    // Here and in the next two rows there is no second character to read: the argument has length
    // 1, 0 and 1.
    QTest::newRow("lone slash") << QStringList{exe, "/"} << RunMode::Configuration;
    QTest::newRow("empty argument") << QStringList{exe, QString()} << RunMode::Configuration;
    QTest::newRow("s first, not second") << QStringList{exe, "s"} << RunMode::Configuration;
    // Characters whose low byte is s, p, S or P: only the whole character
    // counts, before and after lower-casing.
    QTest::newRow("/\u0173") << QStringList{exe, QStringLiteral("/\u0173")} << RunMode::Configuration;
    // U+0270 has the low byte 0x70, which is p.
    QTest::newRow("/\u0270 123") << QStringList{exe, QStringLiteral("/\u0270"), "123"}
                                << RunMode::Configuration;
    // U+0150 has the low byte 0x50, P, but lower-cases to U+0151. Cutting it to a byte first and
    // lower-casing afterwards would wrongly give p, and so the preview.
    QTest::newRow("/\u0150 123") << QStringList{exe, QStringLiteral("/\u0150"), "123"}
                                << RunMode::Configuration;
    // U+0153 has the low byte 0x53, S, which would lower-case to s and start the saver if the
    // character were cut to a byte.
    QTest::newRow("/\u0153") << QStringList{exe, QStringLiteral("/\u0153")} << RunMode::Configuration;
    // Latin-1 letters that lower-case outside ASCII stay configuration too.
    QTest::newRow("/\u00df") << QStringList{exe, QStringLiteral("/\u00df")} << RunMode::Configuration;
}

void TestRunMode::mode()
{
    QFETCH(QStringList, arguments);
    QFETCH(RunMode, expected);
    QCOMPARE(runModeFor(arguments), expected);
}

// Runs the rows of `mode_data` through the Linux entry point. The window is compared with what
// `windowsRequestFor` returns, not with a column, so the two entry points can't drift apart on /p.
void TestRunMode::windowsFormsOnLinux()
{
    QFETCH(QStringList, arguments);
    QFETCH(RunMode, expected);
    // Three ways for the variable to name no window: null stands for unset, the second string is
    // set but empty (not null), and the third is set to text that is no id. Each must leave the
    // arguments to decide.
    for (const QString &variable : {QString(), QString(QLatin1String("")), QStringLiteral("junk")}) {
        const RunRequest request = hostRequestFor(arguments, variable);
        QCOMPARE(request.mode, expected);
        // Preview's id too, read the one way.
        QCOMPARE(request.window, windowsRequestFor(arguments).window);
    }
}

// Read together, the rows give an order of precedence: help and version, then a valid variable or
// --window-id, then --root, and last the Windows forms. The row that has both a variable and
// --window-id names the same window in both, so it holds whichever is read first.
void TestRunMode::linuxHostForms_data()
{
    QTest::addColumn<QStringList>("arguments");
    // XSCREENSAVER_WINDOW; null when unset.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<RunMode>("expected");
    // Compared with `request.window` by `QCOMPARE`, which wants the same type on both sides. Qt
    // Test also checks the type of each value streamed into a row, hence the casts on the
    // literals.
    QTest::addColumn<quint64>("window");

    // A null string, as opposed to the "" in a row below, which Qt Test turns into an empty string
    // that is not null: a variable that is set to nothing.
    const QString unset;
    // xscreensaver: its programs: entry, with the window in upper-case hex.
    QTest::newRow("--root, variable hex") << withProgram({"--root"}) << "0x20000C" << RunMode::HostWindow
                                          << quint64(0x20000C);
    QTest::newRow("-root, variable hex lower") << withProgram({"-root"}) << "0x20000c" << RunMode::HostWindow
                                               << quint64(0x20000C);
    // xsecurelock, MATE, Xfce: no arguments, the window in decimal.
    QTest::newRow("no argument, variable decimal") << withProgram({}) << "2097164" << RunMode::HostWindow
                                                   << quint64(2097164);
    // The variable wins over whatever the arguments ask for.
    QTest::newRow("/s, variable") << withProgram({"/s"}) << "0x400001" << RunMode::HostWindow << quint64(0x400001);
    QTest::newRow("/c, variable") << withProgram({"/c"}) << "0x400001" << RunMode::HostWindow << quint64(0x400001);
    QTest::newRow("/p 7, variable") << withProgram({"/p", "7"}) << "0x400001" << RunMode::HostWindow
                                    << quint64(0x400001);
    // xscreensaver's settings tool: the entry plus --window-id, and the
    // variable set as well.
    QTest::newRow("--root --window-id, variable") << withProgram({"--root", "--window-id", "0x600003"})
                                                  << "0x600003" << RunMode::HostWindow << quint64(0x600003);
    // Deepin.
    QTest::newRow("-window-id decimal") << withProgram({"-window-id", "6291459"}) << unset << RunMode::HostWindow
                                        << quint64(6291459);
    QTest::newRow("--window-id hex") << withProgram({"--window-id", "0X60000A"}) << unset << RunMode::HostWindow
                                     << quint64(0x60000A);
    // Option and id joined in one argument, where the rows above pass them as two.
    QTest::newRow("--window-id=hex") << withProgram({"--window-id=0x60000a"}) << unset << RunMode::HostWindow
                                     << quint64(0x60000A);
    QTest::newRow("-window-id after --root") << withProgram({"--root", "-window-id", "12"}) << unset
                                             << RunMode::HostWindow << quint64(12);
    QTest::newRow("--window-id before /s") << withProgram({"--window-id", "12", "/s"}) << unset
                                           << RunMode::HostWindow << quint64(12);
    // An id asked for on the command line that names no window: drawn in
    // nothing, which ends quietly, never the dialog on the desktop.
    QTest::newRow("--window-id abc") << withProgram({"--window-id", "abc"}) << unset << RunMode::HostWindow
                                     << quint64(0);
    // The option is the last argument, so there is no following one to read as its id.
    QTest::newRow("--window-id without id") << withProgram({"--window-id"}) << unset << RunMode::HostWindow
                                            << quint64(0);
    QTest::newRow("--window-id 0") << withProgram({"--window-id", "0"}) << unset << RunMode::HostWindow
                                   << quint64(0);
    // A bad variable is ignored: the arguments decide.
    QTest::newRow("--root, variable empty") << withProgram({"--root"}) << "" << RunMode::Saver << quint64(0);
    QTest::newRow("--root, variable junk") << withProgram({"--root"}) << "window" << RunMode::Saver << quint64(0);
    QTest::newRow("--root, variable 0") << withProgram({"--root"}) << "0" << RunMode::Saver << quint64(0);
    // 0x100000000 is 2^32, one more than the largest id that fits in 32 bits.
    QTest::newRow("--root, variable too big") << withProgram({"--root"}) << "0x100000000" << RunMode::Saver
                                              << quint64(0);
    // A bad variable must not hide a good id on the command line.
    QTest::newRow("--window-id 5, variable junk") << withProgram({"--window-id", "5"}) << "junk"
                                                  << RunMode::HostWindow << quint64(5);
    QTest::newRow("no argument, variable junk") << withProgram({}) << "junk" << RunMode::Configuration
                                                << quint64(0);
    QTest::newRow("--root") << withProgram({"--root"}) << unset << RunMode::Saver << quint64(0);
    QTest::newRow("-root") << withProgram({"-root"}) << unset << RunMode::Saver << quint64(0);
    // Unlike the Windows forms, --root is found behind other arguments too, and it beats the /c
    // that would have opened the dialog.
    QTest::newRow("/c --root") << withProgram({"/c", "--root"}) << unset << RunMode::Saver << quint64(0);
    // Unfamiliar arguments never end the program: the dialog, as on Windows.
    QTest::newRow("--roots") << withProgram({"--roots"}) << unset << RunMode::Configuration << quint64(0);
    QTest::newRow("--fps") << withProgram({"--fps"}) << unset << RunMode::Configuration << quint64(0);
    // Option names must match in full. A test for the prefix --window-id alone would take this one
    // and draw in window 5.
    QTest::newRow("--window-idx 5") << withProgram({"--window-idx", "5"}) << unset << RunMode::Configuration
                                    << quint64(0);
    // Help and version come first, even under a host.
    QTest::newRow("--help") << withProgram({"--help"}) << unset << RunMode::Help << quint64(0);
    QTest::newRow("-h") << withProgram({"-h"}) << unset << RunMode::Help << quint64(0);
    // The window stays 0 although the variable names a valid one: a request for help carries no
    // window.
    QTest::newRow("--root --help, variable") << withProgram({"--root", "--help"}) << "0x20000C" << RunMode::Help
                                             << quint64(0);
    QTest::newRow("--version") << withProgram({"--version"}) << unset << RunMode::Version << quint64(0);
    QTest::newRow("--version --help") << withProgram({"--version", "--help"}) << unset << RunMode::Version
                                      << quint64(0);
    // The id after --window-id is a value, never an option.
    QTest::newRow("--window-id -h") << withProgram({"--window-id", "-h"}) << unset << RunMode::HostWindow
                                    << quint64(0);
    // Only --help and -h ask for help. This argument falls through to the Windows rule, where its
    // second character, h, means the dialog.
    QTest::newRow("-help is no help") << withProgram({"-help"}) << unset << RunMode::Configuration << quint64(0);
    QTest::newRow("/h is no help") << withProgram({"/h"}) << unset << RunMode::Configuration << quint64(0);
}

void TestRunMode::linuxHostForms()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(RunMode, expected);
    QFETCH(quint64, window);
    const RunRequest request = hostRequestFor(arguments, variable);
    QCOMPARE(request.mode, expected);
    QCOMPARE(request.window, window);
}

// The flag is expected only together with saver mode. The mode column stays in the table to show
// that the option itself never changes the mode.
void TestRunMode::endOnFocusLoss_data()
{
    QTest::addColumn<QStringList>("arguments");
    // XSCREENSAVER_WINDOW; null when unset.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<RunMode>("expected");
    QTest::addColumn<bool>("ends");

    const QString unset;
    // velloran-idle's command line.
    QTest::newRow("--root --end-on-focus-loss") << withProgram({"--root", "--end-on-focus-loss"}) << unset
                                                << RunMode::Saver << true;
    // Order doesn't matter next to --root, which is looked for in every position; next to /s it
    // does, as the row with the option first shows.
    QTest::newRow("--end-on-focus-loss --root") << withProgram({"--end-on-focus-loss", "--root"}) << unset
                                                << RunMode::Saver << true;
    QTest::newRow("/s --end-on-focus-loss") << withProgram({"/s", "--end-on-focus-loss"}) << unset << RunMode::Saver
                                            << true;
    // Everyone else's saver stays as it was.
    QTest::newRow("--root") << withProgram({"--root"}) << unset << RunMode::Saver << false;
    QTest::newRow("/s") << withProgram({"/s"}) << unset << RunMode::Saver << false;
    // -root and -window-id work with one dash, but this option needs both.
    QTest::newRow("-end-on-focus-loss --root") << withProgram({"-end-on-focus-loss", "--root"}) << unset
                                               << RunMode::Saver << false;
    // Drawing in a host's window, the host decides when it ends.
    QTest::newRow("--root --end-on-focus-loss, variable") << withProgram({"--root", "--end-on-focus-loss"})
                                                          << "0x20000C" << RunMode::HostWindow << false;
    QTest::newRow("--window-id 5 --end-on-focus-loss") << withProgram({"--window-id", "5", "--end-on-focus-loss"})
                                                       << unset << RunMode::HostWindow << false;
    // It chooses no mode: alone, or before the Windows forms' one argument,
    // it leaves the settings dialog.
    QTest::newRow("--end-on-focus-loss") << withProgram({"--end-on-focus-loss"}) << unset
                                         << RunMode::Configuration << false;
    // The Windows rule reads the first argument, whose second character is a dash, so it chooses
    // the dialog and never gets to /s.
    QTest::newRow("--end-on-focus-loss /s") << withProgram({"--end-on-focus-loss", "/s"}) << unset
                                            << RunMode::Configuration << false;
    QTest::newRow("/p 7 --end-on-focus-loss") << withProgram({"/p", "7", "--end-on-focus-loss"}) << unset
                                              << RunMode::Preview << false;
}

void TestRunMode::endOnFocusLoss()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(RunMode, expected);
    QFETCH(bool, ends);
    const RunRequest request = hostRequestFor(arguments, variable);
    QCOMPARE(request.mode, expected);
    QCOMPARE(request.endOnFocusLoss, ends);
}

// 0 is the answer for text that names no window, so every row that expects 0 is a refusal.
void TestRunMode::windowId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("id");

    QTest::newRow("decimal") << "2097164" << quint32(2097164);
    QTest::newRow("hex upper") << "0x20000C" << quint32(0x20000C);
    QTest::newRow("hex lower") << "0x20000c" << quint32(0x20000C);
    QTest::newRow("0X prefix") << "0X1f" << quint32(0x1F);
    // 2^32 - 1, the top of the range; the "too big" rows start one above it.
    QTest::newRow("largest") << "0xffffffff" << quint32(0xFFFFFFFF);
    QTest::newRow("largest decimal") << "4294967295" << quint32(0xFFFFFFFF);
    // A leading zero is still decimal, not octal.
    QTest::newRow("leading zero") << "010" << quint32(10);
    QTest::newRow("too big hex") << "0x100000000" << quint32(0);
    QTest::newRow("too big decimal") << "4294967296" << quint32(0);
    // This is 2^64 + 1. Arithmetic that wraps at 64 bits would make it 1, which looks like a valid
    // id, so overflow has to be noticed and not just compared with the limit afterwards.
    QTest::newRow("far too big") << "18446744073709551617" << quint32(0);
    // Without the prefix the text is decimal, and C is no decimal digit; it is not guessed to be
    // hex.
    QTest::newRow("hex without prefix") << "20000C" << quint32(0);
    QTest::newRow("bare prefix") << "0x" << quint32(0);
    // Read as signed and then converted to 32 bits, -5 would become 4294967291, a plausible id.
    QTest::newRow("negative") << "-5" << quint32(0);
    QTest::newRow("plus sign") << "+5" << quint32(0);
    QTest::newRow("spaces") << " 5 " << quint32(0);
    // Once the prefix is cut off, " 5" is left, which a number parser that skips leading spaces
    // would accept.
    QTest::newRow("space inside") << "0x 5" << quint32(0);
    QTest::newRow("trailing junk") << "5x" << quint32(0);
    QTest::newRow("hex, trailing junk") << "0x5g" << quint32(0);
    QTest::newRow("words") << "abc" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("null") << QString() << quint32(0);
    // U+0665 is a digit in Unicode with the value 5, so a test such as `QChar::isDigit` lets it
    // through. Only the ASCII digits count.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0665") << quint32(0);
}

// One rule for every form that names a window.
void TestRunMode::windowId()
{
    QFETCH(QString, text);
    QFETCH(quint32, id);
    // Each text goes through the parser itself and then through each form that carries an id.
    // "010" must give window 10 everywhere; "abc" must give window 0 everywhere, with a mode that
    // depends on the form.
    QCOMPARE(windowIdFromText(text), id);

    // --window-id: a window, even when the text names none.
    const RunRequest given = hostRequestFor(withProgram({"--window-id", text}), QString());
    QCOMPARE(given.mode, RunMode::HostWindow);
    QCOMPARE(given.window, quint64(id));
    // XSCREENSAVER_WINDOW: only an id counts.
    const RunRequest variable = hostRequestFor(withProgram({}), text);
    // With id 0 the variable is ignored, and as there is no argument either, the dialog is what
    // remains.
    QCOMPARE(variable.mode, id ? RunMode::HostWindow : RunMode::Configuration);
    QCOMPARE(variable.window, quint64(id));
    // /p: read here too, and preview mode gets the number.
    const RunRequest preview = windowsRequestFor(withProgram({"/p", text}));
    QCOMPARE(preview.mode, RunMode::Preview);
    QCOMPARE(preview.window, quint64(id));
    // The Linux entry point must read the preview's id by the same rule when the variable is
    // unset.
    QCOMPARE(hostRequestFor(withProgram({"/p", text}), QString()).window, quint64(id));
}

// Qt reports a failed platform in up to two messages: a specific reason, then a general "Could not
// load". The rows expect one phrase per platform, taken from the reason where there is one.
void TestRunMode::platformFailure_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("line");

    // What Qt 5.15 prints while it tries its platform plug-ins in turn.
    const QString noX = QStringLiteral("could not connect to display :4321");
    // The display name after the last space is empty, and that is what tells an unset DISPLAY from
    // one that can't be opened. The trailing space belongs to the message.
    const QString noXUnset = QStringLiteral("could not connect to display ");
    const QString xcbFailed =
        QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
    // Unlike the X message, this one names no display. The name expected in `noSocket` comes from
    // WAYLAND_DISPLAY, which `platformFailure` sets.
    const QString noCompositor = QStringLiteral("Failed to create wl_display (No such file or directory)");
    const QString waylandFailed =
        QStringLiteral("Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found.");
    // "Could not find" means the plug-in is not installed; "Could not load" means it is there but
    // failed to start. The two lead to different phrases.
    const QString noWaylandPlugin = QStringLiteral("Could not find the Qt platform plugin \"wayland\" in \"\"");

    const QString cannotOpen = QStringLiteral("cannot open the X display \":4321\"");
    const QString notSet = QStringLiteral("DISPLAY is not set, so there is no X display to draw on");
    const QString noSocket = QStringLiteral("cannot connect to the Wayland display \"velloran-none\"");
    const QString missing = QStringLiteral("Qt's Wayland platform plug-in is missing (install qtwayland5)");

    QTest::newRow("X display") << QStringList{noX, xcbFailed} << cannotOpen;
    QTest::newRow("DISPLAY unset") << QStringList{noXUnset, xcbFailed} << notSet;
    QTest::newRow("Wayland socket") << QStringList{noCompositor, waylandFailed} << noSocket;
    QTest::newRow("Wayland plug-in missing") << QStringList{noWaylandPlugin} << missing;
    // A list of platforms: every one that was tried, in order.
    QTest::newRow("xcb;wayland") << QStringList{noX, xcbFailed, noCompositor, waylandFailed}
                                 << cannotOpen + QStringLiteral("; ") + noSocket;
    // Three messages make two phrases: the missing plug-in stands alone, while the X reason and
    // the general message after it merge into one.
    QTest::newRow("wayland;xcb, plug-in missing") << QStringList{noWaylandPlugin, noXUnset, xcbFailed}
                                                  << missing + QStringLiteral("; ") + notSet;
    // Other warnings in between change nothing.
    QTest::newRow("unrelated warning") << QStringList{QStringLiteral("QStandardPaths: something"), noX, xcbFailed}
                                       << cannotOpen;
    QTest::newRow("other plug-in missing")
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"vnc\" in \"\"")}
        << QStringLiteral("Qt has no platform plug-in \"vnc\"");
    // With no specific reason before it, the general message is all there is, so the phrase only
    // names the plug-in.
    QTest::newRow("other plug-in failed")
        << QStringList{QStringLiteral("Could not load the Qt platform plugin \"eglfs\" in \"\" even though it was found.")}
        << QStringLiteral("Qt's platform plug-in \"eglfs\" could not start");
    // Even an empty list must give a line that can be shown to the user.
    QTest::newRow("nothing said") << QStringList() << QStringLiteral("no Qt platform plug-in could start");
}

void TestRunMode::platformFailure()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, line);
    // Has to be set before the call and must match the name in `noSocket`. It stays set for the
    // rest of the process.
    qputenv("WAYLAND_DISPLAY", "velloran-none");
    QCOMPARE(PlatformStart::failure(messages), line);
}

// While the toolkit starts, what it says about platforms it tried is held
// back and, once one started, dropped; anything else is handed on in order.
void TestRunMode::platformStartHandsOnOtherWarnings()
{
    // The handler below is a plain function pointer, so its lambda can't capture anything; a
    // static list is what it can still reach. Being static, the list outlives a run and is cleared
    // first.
    static QStringList seen;
    seen.clear();
    // Installed before `PlatformStart` is constructed, so that whatever it lets go of arrives in
    // `seen`. The former handler is kept for restoring.
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { seen << message; });
    // Noted here and checked only at the end: a failing `QVERIFY` returns at once, which would
    // skip restoring the handler.
    bool heldBack = false;
    {
        PlatformStart start;
        qWarning("could not connect to display :9");
        qWarning("first");
        qWarning("Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
        qInfo("second");
        // Must be read before `started()`, which is what releases the messages. At this point all
        // four have been sent and none may have arrived.
        heldBack = seen.isEmpty();
        start.started();
    }
    // Sent after `start` is gone, to show that messages then reach the handler directly again.
    qWarning("after");
    qInstallMessageHandler(before);
    QVERIFY(heldBack);
    // The two connection messages are missing from the list, and "second" keeps its place although
    // it is an info message and not a warning. The extra parentheses keep the commas from
    // splitting the macro's arguments.
    QCOMPARE(seen, (QStringList{"first", "second", "after"}));
}

// A fatal error other than "no platform plug-in": everything held back comes
// out first, in order, the attempt included, then the error itself. A fatal
// message ends the process, so a child process runs the start.
void TestRunMode::platformStartHandsOnHeldBeforeOtherFatal()
{
    // `output[0]` is the end to read from, `output[1]` the end to write to; after the fork both
    // processes hold both.
    int output[2];
    QCOMPARE(::pipe(output), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child must never return into Qt Test, or it would go on running the tests a second time.
    // Either `qFatal` aborts it, or `_exit(0)` ends it without exit handlers, and the parent then
    // sees a normal exit and fails the test.
    if (child == 0) {
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        // Qt Test 6 prints its crash notice from its SIGABRT handler, which
        // the child has from the test: the abort is the child's own end.
        ::signal(SIGABRT, SIG_DFL);
        // Null brings back Qt's default handler in place of Qt Test's, so that messages go to
        // standard error, which is now the pipe. This comes before `PlatformStart`, which is to
        // hand its messages on to that handler.
        qInstallMessageHandler(nullptr);
        PlatformStart start;
        // `started()` is never called here, so this message is not dropped as in the test above
        // but has to come out with the rest.
        qWarning("could not connect to display :9");
        qInfo("first");
        qFatal("the toolkit gave up");
        ::_exit(0);
    }
    ::close(output[1]);
    // The parent's write end has just been closed. If it were still open, `read` would never
    // report the end of the data, even after the child's death, and the loop below would hang.
    QByteArray said;
    char buffer[512];
    // Reads until the end of the data (0) or an error (-1), and before `waitpid`: a child blocked
    // on a full pipe could not exit while the parent only waited for it.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, int(got));
    ::close(output[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // `WTERMSIG` has a meaning only if a signal ended the child, hence the order. On failure the
    // child's own output is shown as the reason.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, said.constData());
    // The text ends with a newline, so splitting leaves an empty last piece, which
    // `SkipEmptyParts` removes.
    QCOMPARE(QString::fromLocal8Bit(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"could not connect to display :9", "first", "the toolkit gave up"}));
}

// Runs without an application object, so no platform plug-in is started for the tests; the
// messages about platforms are all supplied by the tests themselves.
QTEST_APPLESS_MAIN(TestRunMode)
#include "tst_runmode.moc"
