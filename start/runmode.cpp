#include "start/runmode.h"

#include "preview/previewmode.h"

#include <QStringList>

RunMode runModeFor(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.at(1).size() < 2)
        return RunMode::Configuration;
    // toLatin1 yields 0 above U+00FF, so a character whose low byte happens
    // to be 's' or 'p' does not count as one.
    switch (arguments.at(1).at(1).toLower().toLatin1()) {
    case 'p':
        return RunMode::Preview;
    case 's':
        return RunMode::Saver;
    default:
        return RunMode::Configuration;
    }
}

RunRequest windowsRequestFor(const QStringList &arguments)
{
    const RunMode mode = runModeFor(arguments);
    return {mode, 0, mode == RunMode::Preview ? arguments.value(2) : QString()};
}

RunRequest hostRequestFor(const QStringList &arguments, const QString &screensaverWindow)
{
    bool root = false;
    bool windowGiven = false;
    QString windowText;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {RunMode::Help, 0, QString()};
        if (argument == QLatin1String("--version"))
            return {RunMode::Version, 0, QString()};
        if (argument == QLatin1String("--root") || argument == QLatin1String("-root")) {
            root = true;
        } else if (argument == QLatin1String("--window-id") || argument == QLatin1String("-window-id")) {
            windowGiven = true;
            windowText = arguments.value(++i);
        } else if (argument.startsWith(QLatin1String("--window-id="))
                   || argument.startsWith(QLatin1String("-window-id="))) {
            windowGiven = true;
            windowText = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
        }
    }
    // The variable comes from the environment, where a stale or garbled value
    // may linger: only an id counts. An id on the command line was asked for
    // explicitly, so even a bad one means "draw in a window", which then ends
    // quietly as preview mode does.
    if (const quint32 id = windowIdFromText(screensaverWindow))
        return {RunMode::HostWindow, id, screensaverWindow};
    if (windowGiven)
        return {RunMode::HostWindow, windowIdFromText(windowText), windowText};
    if (root)
        return {RunMode::Saver, 0, QString()};
    return windowsRequestFor(arguments);
}
