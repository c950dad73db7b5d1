#include "start/runmode.h"

#include <QRegularExpression>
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

quint32 windowIdFromText(const QString &text)
{
    // Strict on purpose: toUInt alone would take signs and spaces, and a
    // stale or garbled value in the environment must name no window.
    static const QRegularExpression form(QStringLiteral("\\A(?:0[xX]([0-9a-fA-F]+)|([0-9]+))\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const uint id = match.capturedLength(1) > 0 ? match.captured(1).toUInt(&ok, 16)
                                                 : match.captured(2).toUInt(&ok, 10);
    return ok ? id : 0;
}

RunRequest windowsRequestFor(const QStringList &arguments)
{
    const RunMode mode = runModeFor(arguments);
    return {mode, mode == RunMode::Preview ? windowIdFromText(arguments.value(2)) : 0u};
}

RunRequest hostRequestFor(const QStringList &arguments, const QString &screensaverWindow)
{
    bool root = false;
    bool endOnFocusLoss = false;
    bool windowGiven = false;
    QString windowText;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {RunMode::Help, 0};
        if (argument == QLatin1String("--version"))
            return {RunMode::Version, 0};
        if (argument == QLatin1String("--root") || argument == QLatin1String("-root")) {
            root = true;
        } else if (argument == QLatin1String("--end-on-focus-loss")) {
            endOnFocusLoss = true;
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
        return {RunMode::HostWindow, id};
    if (windowGiven)
        return {RunMode::HostWindow, windowIdFromText(windowText)};
    if (root)
        return {RunMode::Saver, 0, endOnFocusLoss};
    RunRequest request = windowsRequestFor(arguments);
    request.endOnFocusLoss = endOnFocusLoss && request.mode == RunMode::Saver;
    return request;
}
