/*
 * Settles what the arguments and environment can answer before the toolkit is started.
 * answerBeforeToolkit deals with help and version first, then checks the display if the toolkit
 * would begin with X11; a number it returns is an exit code, nullopt means carry on. requestedRun
 * separately turns the arguments into the mode to run. The platform and display options are both
 * read through toolkitOption, so they follow one rule.
 */
#include "app/startup.h"

#include "host/nativehost.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {
// The value of the toolkit's option -NAME VALUE, which it also takes with two
// dashes; null when absent.
QString toolkitOption(const QStringList &arguments, const QString &name)
{
    QString value;
    // Starts past the program name and stops one short of the end, so an option in last place,
    // with no value after it, is ignored. There is no early exit: with -display :0 -display :1 the
    // result is :1.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1Char('-') + name || argument == QLatin1String("--") + name)
            value = arguments.at(i + 1);
    }
    return value;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

RunRequest requestedRun(const QStringList &arguments)
{
#ifdef Q_OS_WIN
    // No host window id is taken from the arguments here, hence the 0.
    return {runModeFor(arguments), 0};
#else
    return hostRequestFor(arguments, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
#endif
}

QString usageText()
{
    return QStringLiteral(
        "Usage: Velloran [MODE]\n"
        "Falling rain, as a screen saver.\n"
        "\n"
        "Modes, as a screen-saver host passes them:\n"
        "  /s                 full screen on every screen, until a key, a click or\n"
        "                     moving the mouse\n"
        "  /p HWND            inside the window whose decimal id is HWND, until it\n"
        "                     is hidden or gone\n"
        "  /c                 the settings dialog (also with no arguments)\n"
        "\n"
        "Linux hosts (xscreensaver, xsecurelock, MATE, Xfce, Cinnamon):\n"
        "  -root, --root      full screen, as /s\n"
        "  -window-id ID      inside window ID (0x-prefixed hex, or decimal), as /p\n"
        "  --window-id ID\n"
        "  XSCREENSAVER_WINDOW=ID in the environment: inside window ID, whatever\n"
        "                     the arguments\n"
        "\n"
        "  -h, --help         show this help\n"
        "  --version          show the version\n"
        "\n"
        "SIGTERM, SIGINT and SIGHUP end Velloran with exit code 0.\n");
}

bool toolkitStartsOnX11(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // The toolkit tries the platforms of a ';'-separated list in order, each
    // with ':'-separated options: the -platform option, else QT_QPA_PLATFORM,
    // else its Wayland platform in a Wayland session outside GNOME, else X11.
    QString platforms = toolkitOption(arguments, QStringLiteral("platform"));
    // An option that is absent and one given an empty value both fall through to the environment.
    if (platforms.isEmpty())
        platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (platforms.isEmpty()) {
        // Either variable may name the desktop, so both are searched as one text; ubuntu:GNOME
        // matches whatever its case, and such a Wayland session still counts as starting on X11.
        const QString desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")) + QLatin1Char(' ')
            + environment.value(QStringLiteral("XDG_SESSION_DESKTOP"));
        const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland")
            && !desktops.contains(QLatin1String("gnome"), Qt::CaseInsensitive);
        return !wayland;
    }
    // Only the first entry counts, without its options: wayland;xcb gives wayland and so false,
    // while xcb:name=value;offscreen gives xcb and so true.
    const QString first = platforms.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    return first.trimmed() == QLatin1String("xcb");
}

QByteArray displayArgument(const QStringList &arguments)
{
    return toolkitOption(arguments, QStringLiteral("display")).toLocal8Bit();
}

std::optional<int> answerBeforeToolkit(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    return std::nullopt;
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Only the mode matters here, so the window id from the environment is not passed in, unlike
    // in requestedRun.
    const RunMode mode = hostRequestFor(arguments, QString()).mode;
    if (mode == RunMode::Help) {
        print(stdout, usageText());
        return 0;
    }
    if (mode == RunMode::Version) {
        print(stdout, QStringLiteral("Velloran %1\n").arg(QStringLiteral(VELLORAN_VERSION)));
        return 0;
    }

    // Without X11 as the first platform, a missing X display is no reason to stop.
    if (!toolkitStartsOnX11(arguments, QProcessEnvironment::systemEnvironment()))
        return std::nullopt;
    const QString problem = displayProblem(displayArgument(arguments));
    if (problem.isEmpty())
        return std::nullopt;
    print(stderr, QStringLiteral("Velloran: %1.\n").arg(problem));
    return 1;
#endif
}
