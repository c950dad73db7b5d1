/*
 * Runs the test host as a child process and turns its standard output into a growing list of
 * events. Output is collected only while waitFor() polls, and events are never removed, so a wait
 * can also match one read earlier.
 */
#include "saverhostprocess.h"

#include "wait.h"
#include "winesession.h"

#include <utility>

// Only a reference is kept: the session must still exist when the host is started.
SaverHostProcess::SaverHostProcess(const WineSession &session)
    : session(session)
{
}

SaverHostProcess::~SaverHostProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks first, then closes the input and allows ten seconds before killing the process.
    send("quit");
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void SaverHostProcess::start(const QStringList &arguments)
{
    process.setProcessEnvironment(session.environment());
    const QStringList line = session.command(QStringLiteral("wine"), QStringList{session.hostProgram()} + arguments);
    process.start(line.first(), line.mid(1));
    process.waitForStarted(10000);
}

void SaverHostProcess::startPreview()
{
    start({QStringLiteral("preview"), session.program()});
}

void SaverHostProcess::startRun(const QStringList &arguments)
{
    start(QStringList{QStringLiteral("run"), session.program()} + arguments);
}

void SaverHostProcess::send(const QByteArray &command)
{
    process.write(command + '\n');
    process.waitForBytesWritten(2000);
}

void SaverHostProcess::read()
{
    pending += process.readAllStandardOutput();
    errors += process.readAllStandardError();
    int end = 0;
    // Only whole lines become events: "exit 0 12\nchi" yields exit, 0, 12 and leaves "chi" for the
    // next read. Skipping empty lines ensures that each event has a first field.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty())
            events.append(line.split(QLatin1Char(' ')));
    }
}

QStringList SaverHostProcess::waitFor(const QString &name, const Match &match, int timeoutMs)
{
    QStringList found;
    waitUntil(
        [&] {
            // This brief wait lets QProcess take in output without an event loop, and paces the
            // polling.
            process.waitForReadyRead(20);
            read();
            for (const QStringList &event : std::as_const(events)) {
                if (event.first() == name && match(event.mid(1))) {
                    found = event.mid(1);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QStringList SaverHostProcess::waitFor(const QString &name, int timeoutMs)
{
    return waitFor(name, [](const QStringList &) { return true; }, timeoutMs);
}

QString SaverHostProcess::transcript() const
{
    QStringList lines;
    for (const QStringList &event : events)
        lines.append(event.join(QLatin1Char(' ')));
    // The two-string arg() fills both places at once, so a "%2" in the host's output stays as it
    // is.
    return QStringLiteral("host said:\n  %1\nWine said:\n  %2")
        .arg(lines.join(QStringLiteral("\n  ")), QString::fromLocal8Bit(errors).trimmed());
}

bool fillsArea(const QStringList &child)
{
    // mid(1) drops the window handle, which differs between runs.
    return child.mid(1) == QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("152"),
                                       QStringLiteral("112"), QStringLiteral("1")};
}
