/*
 * Runs a private dbus-daemon on a socket inside a temporary folder and takes the appearance of the
 * socket file as the sign that it listens.
 */
#include "sessionbus.h"

#include "childprocess.h"
#include "wait.h"

#include <QFileInfo>

SessionBus::~SessionBus()
{
    stopServer(bus);
}

bool SessionBus::start()
{
    if (!folder.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString path = folder.filePath(QStringLiteral("bus"));
    busAddress = QStringLiteral("unix:path=") + path;
    bus.setProcessChannelMode(QProcess::MergedChannels);
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + busAddress});
    // The wait also ends when the daemon exits, so a failed start is reported early; the state is
    // therefore checked again below.
    const bool listening = bus.waitForStarted(5000)
        && waitUntil([&] { return QFileInfo::exists(path) || bus.state() != QProcess::Running; });
    if (!listening || bus.state() != QProcess::Running) {
        lastError = QStringLiteral("the session bus did not start: ") + bus.errorString()
            + QString::fromLocal8Bit(bus.readAll());
        return false;
    }
    return true;
}
