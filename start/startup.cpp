/*
 * Turns the command line into a run request in two passes over the same parser. The first pass
 * works on the raw argv and acts only on help and version, printing the text and giving 0 as the
 * exit code. The second works on the argument list its caller hands over and returns the whole
 * request. On Windows the first pass answers nothing and the printing helpers are not compiled.
 */
#include "start/startup.h"

#include <QString>
#include <QStringList>

#include <cstdio>

RunRequest requestedRun(const QStringList &arguments)
{
#ifdef Q_OS_WIN
    return windowsRequestFor(arguments);
#else
    return hostRequestFor(arguments, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
#endif
}

#ifndef Q_OS_WIN
namespace {
void print(std::FILE *stream, const QString &text)
{
    // The temporary byte array lives until the end of this statement, so its pointer stays valid
    // for the call.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The short usage that --help prints; a Windows host never asks for it.
QString usageText()
{
    return QStringLiteral(
        "Usage: Velloran [MODE]\n"
        "Falling rain, as a screen saver.\n"
        "\n"
        "Modes, as a screen-saver host passes them:\n"
        "  /s                 full screen on every screen, until a key, a click or\n"
        "                     moving the mouse\n"
        "  /p HWND            inside the window whose id is HWND (decimal, or hex\n"
        "                     with 0x), until it is hidden or gone\n"
        "  /c                 the settings dialog (also with no arguments)\n"
        "\n"
        "Linux hosts (xscreensaver, xsecurelock, MATE, Xfce):\n"
        "  -root, --root      full screen, as /s\n"
        "  --end-on-focus-loss\n"
        "                     with --root or /s, on X11: end too when another\n"
        "                     program's window takes the keyboard focus\n"
        "  -window-id ID, --window-id ID, -window-id=ID, --window-id=ID\n"
        "                     inside window ID (decimal, or hex with 0x), as /p\n"
        "  XSCREENSAVER_WINDOW=ID in the environment: inside window ID, whatever\n"
        "                     the arguments\n"
        "\n"
        "  -h, --help         show this help\n"
        "  --version          show the version\n"
        "\n"
        "GNOME and Cinnamon: velloran-idle starts it at idle; turn that on with\n"
        "velloran-idle --enable (see velloran-idle --help).\n"
        "\n"
        "Exit code 0 however it ends, SIGTERM, SIGINT and SIGHUP included; 1 when\n"
        "no display can be opened.\n");
}
} // namespace
#endif

std::optional<int> answerBeforeToolkit(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    return std::nullopt;
#else
    QStringList arguments;
    // Starts at 0, so the program name stays the first entry, as in QCoreApplication::arguments().
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The null window text keeps XSCREENSAVER_WINDOW out of this pass, so the mode depends on the
    // arguments alone.
    const RunMode mode = hostRequestFor(arguments, QString()).mode;
    if (mode == RunMode::Help) {
        print(stdout, usageText());
        return 0;
    }
    if (mode == RunMode::Version) {
        // VELLORAN_VERSION must expand to a string literal, as QStringLiteral accepts nothing
        // else.
        print(stdout, QStringLiteral("Velloran %1\n").arg(QStringLiteral(VELLORAN_VERSION)));
        return 0;
    }
    // Any other mode found here is dropped, since toolkit options can still mislead the parser:
    // with "-platform offscreen /s" the letter at index 1 is p, which reads as preview, while "/s"
    // alone gives saver.
    return std::nullopt;
#endif
}
