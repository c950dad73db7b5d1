#include "start/platformstart.h"

#include <QCoreApplication>
#include <QMessageLogContext>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
// A report kept with what it takes to hand it on later.
struct Held
{
    QtMsgType type;
    QByteArray category;
    QString message;
};

QtMessageHandler previous = nullptr;
QList<Held> held;

const QRegularExpression notFound(QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
const QRegularExpression notLoaded(QStringLiteral("^Could not load the Qt platform plugin \"([^\"]*)\""));
const QRegularExpression noX11(QStringLiteral("^could not connect to display ?(.*)$"));
const QRegularExpression noWayland(QStringLiteral("^Failed to create wl_display"));
// Qt 6.5 and later add this to any failure of the xcb platform.
const QRegularExpression xcbCursorHint(QStringLiteral("^From 6\\.5\\.0, xcb-cursor0 or libxcb-cursor0 is needed"));

// What the toolkit says about one platform it tried, as opposed to anything
// else it may warn about while starting.
bool isAttempt(const QString &message)
{
    for (const QRegularExpression *pattern : {&notFound, &notLoaded, &noX11, &noWayland, &xcbCursorHint}) {
        if (pattern->match(message).hasMatch())
            return true;
    }
    return false;
}

void handOn(QtMsgType type, const QByteArray &category, const QString &message)
{
    const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
    if (previous)
        previous(type, context, message);
    else
        qt_message_output(type, context, message);
}

void handOnHeld()
{
    const QList<Held> reports = held;
    held.clear();
    for (const Held &report : reports)
        handOn(report.type, report.category, report.message);
}

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        QStringList messages;
        for (const Held &report : std::as_const(held))
            messages.append(report.message);
        const QString line = QStringLiteral("Velloran: %1.\n").arg(PlatformStart::failure(messages));
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        // The toolkit is half built and would abort on return: leave now,
        // without running destructors over it.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // A failure this class does not know: what led up to it, such as a
        // display that could not be opened, is the user's best clue.
        qInstallMessageHandler(previous);
        handOnHeld();
        handOn(type, context.category, message);
        return;
    }
    held.append({type, QByteArray(context.category), message});
}
#ifndef Q_OS_WIN
const char glIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";
bool userSetEmptyGlIntegration = false;

void restoreGlIntegrationVariable()
{
    if (userSetEmptyGlIntegration)
        qputenv(glIntegrationVariable, QByteArray());
    else
        qunsetenv(glIntegrationVariable);
}

void restoreOnceRunning()
{
    // Pre-routines run before the platform plug-in is loaded, so the
    // variable is put back only once the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), restoreGlIntegrationVariable, Qt::QueuedConnection);
}
#endif

// Every window here paints with the raster engine, yet the xcb platform loads
// its GLX integration by default, which maps Mesa's GL driver and LLVM: more
// than half the peak memory and a third of the start-up time. "none" keeps it
// out; a value the user set (Qt treats an empty one as unset too) is left
// alone.
void leaveOutGl()
{
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsEmpty(glIntegrationVariable))
        return;
    userSetEmptyGlIntegration = qEnvironmentVariableIsSet(glIntegrationVariable);
    qputenv(glIntegrationVariable, "none");
    // A program started later, such as the browser a link opens, gets the
    // user's environment as it was.
    qAddPreRoutine(restoreOnceRunning);
#endif
}
} // namespace

PlatformStart::PlatformStart()
{
    leaveOutGl();
    held.clear();
    previous = qInstallMessageHandler(watch);
}

PlatformStart::~PlatformStart()
{
    started();
}

void PlatformStart::started()
{
    if (!watching)
        return;
    watching = false;
    qInstallMessageHandler(previous);
    // A plug-in started after all: what the toolkit said about the ones it
    // tried before is no news to the user.
    held.erase(std::remove_if(held.begin(), held.end(), [](const Held &report) { return isAttempt(report.message); }),
               held.end());
    handOnHeld();
}

QString PlatformStart::failure(const QStringList &messages)
{
    QStringList clauses;
    // Why the plug-in about to be reported as not loaded could not start.
    QString reason;
    for (const QString &message : messages) {
        QRegularExpressionMatch match = noX11.match(message);
        if (match.hasMatch()) {
            const QString display = match.captured(1).trimmed();
            reason = display.isEmpty()
                ? QStringLiteral("DISPLAY is not set, so there is no X display to draw on")
                : QStringLiteral("cannot open the X display \"%1\"").arg(display);
            continue;
        }
        if (noWayland.match(message).hasMatch()) {
            QString socket = qEnvironmentVariable("WAYLAND_DISPLAY");
            if (socket.isEmpty())
                socket = QStringLiteral("wayland-0");
            reason = QStringLiteral("cannot connect to the Wayland display \"%1\"").arg(socket);
            continue;
        }
        match = notFound.match(message);
        if (match.hasMatch()) {
            const QString name = match.captured(1);
            clauses.append(name == QLatin1String("wayland")
                               ? QStringLiteral("Qt's Wayland platform plug-in is missing (install qtwayland5)")
                               : QStringLiteral("Qt has no platform plug-in \"%1\"").arg(name));
            reason.clear();
            continue;
        }
        match = notLoaded.match(message);
        if (match.hasMatch()) {
            clauses.append(reason.isEmpty()
                               ? QStringLiteral("Qt's platform plug-in \"%1\" could not start").arg(match.captured(1))
                               : reason);
            reason.clear();
        }
    }
    if (!reason.isEmpty())
        clauses.append(reason);
    if (clauses.isEmpty())
        return QStringLiteral("no Qt platform plug-in could start");
    clauses.removeDuplicates();
    return clauses.join(QStringLiteral("; "));
}
