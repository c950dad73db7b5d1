/*
 * Turns the command line into an IdleOptions, and a written delay into milliseconds, without
 * printing or exiting: a mistake comes back as Action::Error with its line. The arguments are gone
 * over twice, first for help and version, then for the rest. Which options go together is checked
 * only after the second pass, so --enable may stand before or after --after. delayFromText applies
 * the limits that hold for every delay; the higher minimum of --enable comes later, as it depends
 * on another option.
 */
#include "idle/idleoptions.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cmath>

namespace {
// Computed in int and only then widened: 86,400,000 fits, but a limit of 25 days or more would
// overflow before it reached qint64.
const qint64 aDay = 24 * 60 * 60 * 1000;
const qint64 aMinute = 60 * 1000;
} // namespace

qint64 delayFromText(const QString &text)
{
    // NUMBER[.NUMBER][m|s], each number of one to nine digits. Read by hand
    // rather than by a regular expression: the companion stays resident all
    // session, and the expression engine's pages would stay with it.
    QString number = text;
    // A bare number counts as minutes: "1.5" is 90,000 ms, the same as "90s".
    double unit = 60000.0;
    if (number.endsWith(QLatin1Char('s')) || number.endsWith(QLatin1Char('m'))) {
        unit = number.endsWith(QLatin1Char('s')) ? 1000.0 : 60000.0;
        // One letter goes and no more, so "10ms" becomes "10m" here and fails the digit check
        // below.
        number.chop(1);
    }
    // Splits at the first point only. In "1.2.3" the fraction is "2.3", whose second point is no
    // digit, so the text is refused.
    const int point = number.indexOf(QLatin1Char('.'));
    const QStringView whole = QStringView(number).left(point < 0 ? number.size() : point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(number).mid(point + 1);
    const auto digits = [](QStringView part) {
        return part.size() >= 1 && part.size() <= 9
            && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if (!digits(whole) || (point >= 0 && !digits(fraction)))
        return -1;
    // Rounded before the range check, so what counts is the whole milliseconds: "0.0001s" is 0.1
    // ms, rounds to 0 and is refused, while "1440" is exactly a day and passes.
    const double ms = std::round(number.toDouble() * unit);
    if (ms < 1 || ms > double(aDay))
        return -1;
    return qint64(ms);
}

IdleOptions idleOptionsFor(const QStringList &arguments)
{
    IdleOptions options;
    // Works on options by reference and returns a copy, so each error below can be set and
    // returned in one statement.
    auto fail = [&](const QString &line) {
        options.action = IdleOptions::Action::Error;
        options.error = line;
        return options;
    };
    bool enable = false;
    bool disable = false;
    bool delayGiven = false;
    // Answered wherever they stand, whatever else is wrong.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The value of --after is looked at here too, so `--after --help` shows the help. Of help
        // and version, the one given first wins.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.action = IdleOptions::Action::Help;
            return options;
        }
        if (argument == QLatin1String("--version")) {
            options.action = IdleOptions::Action::Version;
            return options;
        }
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--enable")) {
            enable = true;
        } else if (argument == QLatin1String("--disable")) {
            disable = true;
        } else if (argument == QLatin1String("--after") || argument.startsWith(QLatin1String("--after="))) {
            const bool joined = argument.contains(QLatin1Char('='));
            if (!joined && i + 1 >= arguments.size())
                return fail(QStringLiteral("--after needs a delay, such as 10m or 90s."));
            // The separate form takes the next argument whatever it is and steps past it: `--after
            // --enable` fails as a bad delay and does not enable. An empty `--after=` gives empty
            // text, refused below.
            const QString text = joined ? argument.mid(argument.indexOf(QLatin1Char('=')) + 1) : arguments.at(++i);
            options.delayMs = delayFromText(text);
            // Refused at once, because a -1 left in delayMs would read as no delay given. When
            // --after is repeated, the last one counts, but each must be valid.
            if (options.delayMs < 0)
                return fail(QStringLiteral("\"%1\" is not a delay: give minutes (10) or a number with m or s "
                                           "(10m, 90s), more than none and at most a day.")
                                .arg(text));
            options.delayText = text;
            delayGiven = true;
        } else {
            return fail(QStringLiteral("unknown argument \"%1\"; see velloran-idle --help.").arg(argument));
        }
    }
    if (enable && disable)
        return fail(QStringLiteral("--enable and --disable cannot both be given."));
    if (disable && delayGiven)
        return fail(QStringLiteral("--disable takes no delay."));
    // A saver that comes back after every pause of a second, at every
    // login, is hard to turn off again.
    if (enable && delayGiven && options.delayMs < aMinute)
        return fail(QStringLiteral("\"%1\" is too short for --enable: give a minute or more (1, 10m, 90s); "
                                   "--after alone tries a shorter one.")
                        .arg(options.delayText));
    // With neither option the action stays Run, and delayMs stays -1 unless --after set it.
    if (enable)
        options.action = IdleOptions::Action::Enable;
    else if (disable)
        options.action = IdleOptions::Action::Disable;
    return options;
}

QString idleUsageText()
{
    // The limits named here, a day at most and a minute or more with --enable, repeat aDay and
    // aMinute: change them together.
    return QStringLiteral(
        "Usage: velloran-idle [--after DELAY]\n"
        "       velloran-idle --enable [--after DELAY]\n"
        "       velloran-idle --disable\n"
        "Starts Velloran full screen when the desktop has been idle for DELAY,\n"
        "never while a video, a call or another program holds idleness back, and\n"
        "ends it when the desktop's own screen shield or locker comes up.\n"
        "\n"
        "  --after DELAY      minutes (10), or a number with m or s (10m, 90s);\n"
        "                     a day at most. When not given: before the desktop's\n"
        "                     own blank or lock delay (idle-delay in GNOME's or\n"
        "                     Cinnamon's settings, KDE's kscreenlockerrc, on X11\n"
        "                     the X server's xset s and DPMS, Xfce's Blank\n"
        "                     after), 10 minutes or a minute less than it, half\n"
        "                     of it for two minutes or less\n"
        "  --enable           start it at every login (with this DELAY, a minute or\n"
        "                     more), and now, in place of a running one, whose\n"
        "                     inhibitors it keeps; where the session runs no XDG\n"
        "                     autostart (sway, i3), print the line to add instead\n"
        "  --disable          stop it, now and at the next logins\n"
        "  -h, --help         show this help\n"
        "  --version          show the version\n"
        "\n"
        "It listens to GNOME's or Cinnamon's idle monitor, a Wayland compositor's\n"
        "idle protocol or the X server's idle time; where none answers (Weston),\n"
        "start Velloran --root by hand or from a keyboard shortcut. Where\n"
        "xscreensaver or MATE's screen saver runs the savers, it says so and exits\n"
        "1: add Velloran to theirs.\n"
        "SIGTERM, SIGINT and SIGHUP end it with 0, and the saver it started; its\n"
        "session bus going away ends it with 1.\n");
}
