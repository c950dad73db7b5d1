#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class WineSession;

// The Win32 test host (tests/win32host/saverhost.exe) running under Wine in
// a session, with the events it reports: each is a line of space-separated
// fields, the first one its name.
class SaverHostProcess
{
public:
    explicit SaverHostProcess(const WineSession &session);
    ~SaverHostProcess();
    SaverHostProcess(const SaverHostProcess &) = delete;
    SaverHostProcess &operator=(const SaverHostProcess &) = delete;

    // saverhost preview Velloran.scr: a preview area, Velloran started with /p.
    void startPreview();
    // saverhost run Velloran.scr ARGUMENTS.
    void startRun(const QStringList &arguments);
    void send(const QByteArray &command);

    using Match = std::function<bool(const QStringList &fields)>;
    // Waits until an event of that name for which match() holds has been
    // reported (now or earlier); returns its fields after the name, or an
    // empty list after timeoutMs.
    QStringList waitFor(const QString &name, const Match &match, int timeoutMs);
    QStringList waitFor(const QString &name, int timeoutMs);

    // Everything the host and Wine said so far, for failure messages.
    QString transcript() const;

private:
    void start(const QStringList &arguments);
    void read();

    const WineSession &session;
    QProcess process;
    QByteArray pending;
    QByteArray errors;
    QList<QStringList> events;
};

// A "child" event (HWND X Y W H VISIBLE) of preview mode: Velloran's window
// at the preview area's top-left corner, as large as the area, shown.
bool fillsArea(const QStringList &child);
