#include "companionexit.h"
#include "companiononbus.h"
#include "desktopcompositor.h"
#include "runningsavers.h"
#include "savertally.h"
#include "screensaverstandin.h"
#include "sessionbus.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

Q_DECLARE_METATYPE(ScreenSaverStandIn::Take)

// KDE's policy agent in a row of powerManagementInhibits: absent, on the bus
// before the companion or after it, or one without HasInhibition.
enum class Agent { None, Running, Late, WithoutMethod };
Q_DECLARE_METATYPE(Agent)

namespace {
// KEY_A of <linux/input-event-codes.h>.
const quint32 keyA = 30;
const qint64 delayMs = 2000;
const QString after = QStringLiteral("2s");
// Long enough for two idles of the delay.
const int severalDelays = 5000;
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString observerName = QStringLiteral("velloran-test-observer");
const QString callerName = QStringLiteral("velloran-test-caller");

// A service of another program on a bus of the test's, as far as the
// companion uses it: one object, its answers and its signals.
class BusStandIn : public QDBusVirtualObject
{
public:
    BusStandIn(const QString &connection, const QString &service, const QString &path)
        : connection(connection)
        , service(service)
        , path(path)
    {
    }
    ~BusStandIn() override
    {
        // Unregistered on this thread, before the connection goes.
        QDBusConnection(connection).unregisterObject(path);
        QDBusConnection::disconnectFromBus(connection);
    }

    // False, with the step that failed and the bus's error in error().
    bool start(const QString &address)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        const char *failed = !bus.isConnected()                    ? "connecting to the bus"
            : !bus.registerVirtualObject(path, this)                ? "registering the object"
            : !bus.registerService(service)                         ? "taking the name"
                                                                    : nullptr;
        if (failed)
            lastError = QStringLiteral("%1 %2: %3 at %4: %5")
                            .arg(QString::fromLatin1(failed), service, connection, address, bus.lastError().message());
        return !failed;
    }
    QString error() const { return lastError; }
    QString introspect(const QString &) const override { return QString(); }

protected:
    // Sends a signal; once a call after it is answered, the bus has routed
    // it to every listener.
    void emitSignal(const QString &objectPath, const QString &interface, const QString &name,
                    const QVariantList &arguments = {}) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, interface, name);
        signal.setArguments(arguments);
        QDBusConnection bus(connection);
        bus.send(signal);
        bus.interface()->serviceOwner(service);
    }

private:
    QString connection;
    QString service;
    QString path;
    QString lastError;
};

// logind as far as the companion uses it: the manager's GetSession and
// GetSessionByPID, and the sessions' Lock signal. The real logind cannot run
// here (no systemd as process 1), so this stands in on a private system bus.
class LogindStandIn : public BusStandIn
{
public:
    LogindStandIn()
        : BusStandIn(QStringLiteral("velloran-test-logind"), QStringLiteral("org.freedesktop.login1"),
                     QStringLiteral("/org/freedesktop/login1"))
    {
    }
    static QString sessionPath(const QString &id) { return QStringLiteral("/org/freedesktop/login1/session/") + id; }

    // The calls asked of the manager, as "member argument".
    QStringList asked() const { return calls; }
    // What `loginctl lock-session` makes logind emit.
    void lock(const QString &id) const
    {
        emitSignal(sessionPath(id), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.arguments().size() != 1)
            return false;
        const QString argument = message.arguments().first().toString();
        calls << message.member() + QLatin1Char(' ') + argument;
        // A session of its own for a process, as logind finds it in the
        // process's control group.
        if (message.member() == QLatin1String("GetSession"))
            return bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(argument)))));
        if (message.member() == QLatin1String("GetSessionByPID"))
            return bus.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(QStringLiteral("_31"))))));
        return false;
    }

private:
    QStringList calls;
};

// A desktop's power management offering its inhibitions, as KDE's PowerDevil
// does: HasInhibit and HasInhibitChanged. KDE Plasma itself does not run
// headless here.
class PowerManagementStandIn : public BusStandIn
{
public:
    PowerManagementStandIn()
        : BusStandIn(QStringLiteral("velloran-test-power"), QStringLiteral("org.freedesktop.PowerManagement"),
                     QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"))
    {
    }
    void setInhibited(bool value)
    {
        inhibited = value;
        emitSignal(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                   QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("HasInhibitChanged"),
                   {value});
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.member() != QLatin1String("HasInhibit"))
            return false;
        return bus.send(message.createReply(QVariant(inhibited)));
    }

private:
    bool inhibited = false;
};

// One of the inhibitions in KDE's policy agent's InhibitionsChanged: the
// program and its reason.
struct AgentInhibition
{
    QString program;
    QString reason;
};
QDBusArgument &operator<<(QDBusArgument &argument, const AgentInhibition &inhibition)
{
    argument.beginStructure();
    argument << inhibition.program << inhibition.reason;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, AgentInhibition &inhibition)
{
    argument.beginStructure();
    argument >> inhibition.program >> inhibition.reason;
    argument.endStructure();
    return argument;
}
} // namespace

Q_DECLARE_METATYPE(AgentInhibition)

namespace {
// KDE's policy agent as far as the companion uses it: HasInhibition(u) of
// a set of RequiredPolicy flags, and InhibitionsChanged(a(ss), as). KDE's
// locker hands the programs' org.freedesktop.ScreenSaver inhibitors to it
// as ChangeScreenSettings (4), which PowerDevil's HasInhibit leaves out.
// PowerDevil, its owner, is a stand-in here: it needs UPower and logind on a
// system bus. Without HasInhibition it answers as an old PowerDevil does.
class PolicyAgentStandIn : public BusStandIn
{
public:
    explicit PolicyAgentStandIn(bool hasMethod)
        : BusStandIn(QStringLiteral("velloran-test-policy-agent"),
                     QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                     QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"))
        , hasMethod(hasMethod)
    {
        qDBusRegisterMetaType<AgentInhibition>();
        qDBusRegisterMetaType<QList<AgentInhibition>>();
    }
    // The policies its one inhibition requires; 0, none held.
    void setPolicies(uint value)
    {
        policies = value;
        QList<AgentInhibition> added;
        QStringList removed;
        if (value)
            added << AgentInhibition{QStringLiteral("firefox"), QStringLiteral("video-playing")};
        else
            removed << QStringLiteral("firefox");
        emitSignal(QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                   QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                   QStringLiteral("InhibitionsChanged"), {QVariant::fromValue(added), removed});
    }
    // The policies each HasInhibition asked about.
    QList<uint> asked() const { return calls; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.member() != QLatin1String("HasInhibition"))
            return false;
        // Of another signature, no policies at all.
        const uint types = message.signature() == QLatin1String("u") ? message.arguments().first().toUInt() : 0;
        calls << types;
        if (!hasMethod || message.signature() != QLatin1String("u"))
            return bus.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("No such method HasInhibition(%1)")
                                                         .arg(message.signature())));
        return bus.send(message.createReply(QVariant((policies & types) != 0)));
    }

private:
    bool hasMethod;
    uint policies = 0;
    QList<uint> calls;
};

// GNOME's mutter on its private session bus (it offers no
// org.freedesktop.ScreenSaver: gnome-shell does not run), velloran-idle
// beside a private Velloran, and the savers running.
class InhibitDesktop
{
public:
    InhibitDesktop()
        : desktop(DesktopCompositor::Kind::Mutter, {QSize(800, 600)})
    {
    }
    ~InhibitDesktop()
    {
        tally.killAll();
        QDBusConnection::disconnectFromBus(observerName);
        QDBusConnection::disconnectFromBus(callerName);
        for (const QString &connection : callers)
            QDBusConnection::disconnectFromBus(connection);
    }
    InhibitDesktop(const InhibitDesktop &) = delete;
    InhibitDesktop &operator=(const InhibitDesktop &) = delete;

    bool start()
    {
        companionProgram = install.addIdleCompanion();
        if (!install.isValid() || companionProgram.isEmpty()) {
            why = QStringLiteral("no private install");
            return false;
        }
        install.writeIni("[General]\ncolor=#ff0000\n");
        if (!desktop.start()) {
            why = desktop.error();
            return false;
        }
        observer = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(desktop.busAddress(), observerName));
        return true;
    }
    QString error() const { return why; }

    // The session's environment: its bus, the desktop's settings private to
    // the test, and no system bus unless one is given.
    QProcessEnvironment environment(const QString &systemBus = QString()) const
    {
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   systemBus.isEmpty() ? QStringLiteral("unix:path=%1/no-system-bus").arg(settingsHome.path())
                                       : systemBus);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    void startCompanion(VelloranProcess &companion, const QProcessEnvironment &env)
    {
        companion.setProcessEnvironment(env);
        companion.start(companionProgram, {QStringLiteral("--after"), after});
        // Its state is Running from here on, whether or not the test's
        // waits have let the start's notice through.
        companion.waitForStarted(10000);
    }
    void startCompanion(VelloranProcess &companion) { startCompanion(companion, environment()); }
    // The desktop, and the companion on it once it serves both its names.
    bool startServing(VelloranProcess &companion)
    {
        if (!start())
            return false;
        startCompanion(companion);
        if (!companionUp() || !companionOwnsScreenSaver()) {
            why = QStringLiteral("the companion did not come to serve org.velloran.Idle and "
                                 "org.freedesktop.ScreenSaver (nobody else offers it here)");
            return false;
        }
        return true;
    }
    // Until the companion holds its name and serves its object, which it
    // does once it watches for idleness.
    bool companionUp() const
    {
        return waitUntil([&] { return companionServes(desktop.busAddress()); });
    }
    QString ownerOf(const QString &name) const
    {
        const QDBusReply<QString> owner = observer->interface()->serviceOwner(name);
        return owner.isValid() ? owner.value() : QString();
    }
    // The process on the other end of a name's owner; 0 for none.
    qint64 processOf(const QString &name) const
    {
        const QDBusReply<uint> pid = observer->interface()->servicePid(name);
        return pid.isValid() ? pid.value() : 0;
    }
    // Until the companion owns org.freedesktop.ScreenSaver (on a connection
    // of its own, beside the one of org.velloran.Idle).
    bool companionOwnsScreenSaver(int timeoutMs = 10000) const
    {
        return waitUntil(
            [&] {
                const qint64 owner = processOf(screenSaver);
                return owner != 0 && owner == processOf(QStringLiteral("org.velloran.Idle"));
            },
            timeoutMs);
    }

    // A program calling org.freedesktop.ScreenSaver, as browsers and players
    // do, on its own connection; leave() takes it off the bus.
    QDBusMessage call(const QString &path, const QString &member, const QVariantList &arguments = {})
    {
        return callFrom(callerName, screenSaver, path, screenSaver, member, arguments);
    }
    void leave() { QDBusConnection::disconnectFromBus(callerName); }
    // Any call, from a program on a connection of that name.
    QDBusMessage callFrom(const QString &connection, const QString &destination, const QString &path,
                          const QString &interface, const QString &member, const QVariantList &arguments = {},
                          int timeoutMs = 10000)
    {
        QDBusConnection caller = QDBusConnection::connectToBus(desktop.busAddress(), connection);
        callers.insert(connection);
        QDBusMessage message = QDBusMessage::createMethodCall(destination, path, interface, member);
        message.setArguments(arguments);
        return caller.call(message, QDBus::Block, timeoutMs);
    }
    // velloran-idle run with these arguments, as a user types them; its exit
    // code (-1 when it did not end) and what it said.
    int runCompanion(const QStringList &arguments, const QProcessEnvironment &env, QByteArray *said) const
    {
        VelloranProcess program;
        program.setProcessEnvironment(env);
        program.start(companionProgram, arguments);
        const bool ended = program.waitForFinished(40000) && program.exitStatus() == QProcess::NormalExit;
        *said = program.readAllStandardOutput() + program.errorOutput();
        return ended ? program.exitCode() : -1;
    }

    // Savers running now; the most seen at once is kept.
    int savers() { return tally.count(); }
    int mostSavers() const { return tally.most(); }
    bool waitForSavers(int count, int timeoutMs = 60000) { return tally.waitFor(count, timeoutMs); }
    // No saver at all during timeoutMs.
    bool noSaverFor(int timeoutMs) { return tally.noneFor(timeoutMs); }
    bool pressKey(QElapsedTimer &sinceInput)
    {
        sinceInput.start();
        return desktop.pressKey(keyA);
    }
    bool endWithKey(QElapsedTimer &sinceInput)
    {
        return waitUntil(
            [&] {
                pressKey(sinceInput);
                return waitUntil([&] { return savers() == 0; }, 500);
            },
            20000);
    }
    QString busAddress() const { return desktop.busAddress(); }

private:
    DesktopCompositor desktop;
    VelloranInstall install;
    SaverTally tally{install.program()};
    QTemporaryDir settingsHome;
    QString companionProgram;
    std::unique_ptr<QDBusConnection> observer;
    QSet<QString> callers;
    QString why;
};

QByteArray said(const QDBusMessage &reply)
{
    return (reply.errorName() + QLatin1String(": ") + reply.errorMessage()).toLocal8Bit();
}
} // namespace

class TestIdleInhibitEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void inhibitorHoldsSaverBack_data();
    void inhibitorHoldsSaverBack();
    void badCallsAnswered();
    void largeMessageHeard_data();
    void largeMessageHeard();
    void nameNeverCostsInhibitor_data();
    void nameNeverCostsInhibitor();
    void cookiesBelongToCaller();
    void controlNotThroughPublicName_data();
    void controlNotThroughPublicName();
    void enableKeepsInhibitors();
    void lostBusEndsCompanion();
    void desktopLockerWins_data();
    void desktopLockerWins();
    void logindLockEndsSaver_data();
    void logindLockEndsSaver();
    void powerManagementInhibits_data();
    void powerManagementInhibits();
};

void TestIdleInhibitEndToEnd::inhibitorHoldsSaverBack_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("released with UnInhibit") << false;
    QTest::newRow("caller killed without releasing") << true;
}

// A program inhibits, as a browser playing a video does: no saver however
// long the user is idle. Once it releases, or dies without releasing, the
// saver comes after one more delay of idleness: a user away when the video
// ended still gets rain. Input then ends it, and the next idle brings it.
void TestIdleInhibitEndToEnd::inhibitorHoldsSaverBack()
{
    QFETCH(bool, killed);
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));

    QProcess holder;
    uint cookie = 0;
    if (killed) {
        holder.setProcessEnvironment(desktop.environment());
        holder.start(QStringLiteral(INHIBIT_HOLDER), QStringList());
        QVERIFY(waitUntil([&] { return holder.canReadLine(); }));
        const QByteArray line = holder.readLine().trimmed();
        QVERIFY2(line.startsWith("cookie "), line);
        cookie = line.mid(7).toUInt();
    } else {
        const QDBusMessage reply = desktop.call(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                QStringLiteral("Inhibit"),
                                                {QStringLiteral("Firefox"), QStringLiteral("video-playing")});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, said(reply));
        cookie = reply.arguments().value(0).toUInt();
    }
    QVERIFY(cookie != 0);
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while a program inhibited it");

    QElapsedTimer sinceRelease;
    sinceRelease.start();
    if (killed) {
        QCOMPARE(::kill(pid_t(holder.processId()), SIGKILL), 0);
        QVERIFY(holder.waitForFinished(10000));
    } else {
        const QDBusMessage reply = desktop.call(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                QStringLiteral("UnInhibit"), {cookie});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, said(reply));
    }
    QVERIFY2(desktop.waitForSavers(1), "no saver once the inhibitor went, the user still idle");
    qInfo("the saver started %lld ms after the inhibitor went", sinceRelease.elapsed());
    QVERIFY(sinceRelease.elapsed() >= delayMs);

    QElapsedTimer sinceInput;
    QVERIFY(desktop.endWithKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= delayMs);
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

// A caller that inhibits 1,000 times without releasing, and calls that do
// not fit the interface: each gets an answer, the companion holds a bounded
// number for that caller, and it keeps working: the flood goes with its
// caller, the other methods answer, and a later inhibitor holds and
// releases as ever.
void TestIdleInhibitEndToEnd::badCallsAnswered()
{
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));

    QSet<uint> cookies;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        const QDBusMessage reply = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("Inhibit"),
                                                {QStringLiteral("flood"), QString(200, QLatin1Char('r'))});
        if (reply.type() == QDBusMessage::ReplyMessage) {
            const uint cookie = reply.arguments().value(0).toUInt();
            QVERIFY2(cookie != 0 && !cookies.contains(cookie), qPrintable(QString::number(cookie)));
            cookies.insert(cookie);
        } else {
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
            ++refused;
        }
    }
    qInfo("1000 Inhibit calls: %d cookies, %d refused", int(cookies.size()), refused);
    QVERIFY(!cookies.isEmpty());
    QVERIFY2(refused > 0, "one caller's inhibitors are not bounded");

    struct Bad
    {
        const char *what;
        const char *path;
        const char *member;
        QVariantList arguments;
        const char *error;
    };
    const Bad bad[] = {
        {"Inhibit without arguments", "/ScreenSaver", "Inhibit", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"Inhibit of a number", "/ScreenSaver", "Inhibit", {7u}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"UnInhibit of a string", "/ScreenSaver", "UnInhibit", {QStringLiteral("1")},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"UnInhibit of an unknown cookie", "/ScreenSaver", "UnInhibit", {4242424u},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"an unknown method", "/org/freedesktop/ScreenSaver", "Frobnicate", {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"an unknown object", "/org/freedesktop/ScreenSaver/Other", "GetActive", {},
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"GetSessionIdleTime", "/ScreenSaver", "GetSessionIdleTime", {}, "org.freedesktop.DBus.Error.NotSupported"},
        {"Lock", "/ScreenSaver", "Lock", {}, "org.freedesktop.DBus.Error.NotSupported"},
    };
    for (const Bad &call : bad) {
        const QDBusMessage reply =
            desktop.call(QLatin1String(call.path), QLatin1String(call.member), call.arguments);
        QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, call.what);
        QVERIFY2(reply.errorName() == QLatin1String(call.error), qPrintable(QLatin1String(call.what)
                                                                             + QLatin1String(" -> ") + said(reply)));
        QVERIFY2(!reply.errorMessage().isEmpty(), call.what);
    }
    QCOMPARE(companion.state(), QProcess::Running);
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while the flood's inhibitors held");

    // The flooding caller leaves: all of its inhibitors go with it.
    desktop.leave();
    QVERIFY2(desktop.waitForSavers(1), "the flood's inhibitors outlived their caller");
    QDBusMessage active = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("GetActive"));
    QCOMPARE(active.arguments().value(0), QVariant(true));
    // As xdg-screensaver reset does: the saver ends.
    QVERIFY(desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("SimulateUserActivity")).type()
            == QDBusMessage::ReplyMessage);
    QVERIFY(desktop.waitForSavers(0, 10000));
    // Once the companion has seen its saver end.
    QVERIFY(waitUntil([&] {
        active = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("GetActive"));
        return active.arguments().value(0) == QVariant(false);
    }));

    // Another inhibitor, after all that, holds and releases.
    const QDBusMessage inhibit = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("Inhibit"),
                                              {QStringLiteral("vlc"), QStringLiteral("Playing some media.")});
    QVERIFY2(inhibit.type() == QDBusMessage::ReplyMessage, said(inhibit));
    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while a program inhibited it");
    QVERIFY(desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("UnInhibit"), {inhibit.arguments().value(0)})
                .type()
            == QDBusMessage::ReplyMessage);
    QVERIFY(desktop.waitForSavers(1));
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleInhibitEndToEnd::desktopLockerWins_data()
{
    QTest::addColumn<ScreenSaverStandIn::Take>("take");
    QTest::newRow("locker owns the name first") << ScreenSaverStandIn::Take::IfFree;
    QTest::newRow("locker takes the name from the companion") << ScreenSaverStandIn::Take::Replacing;
    QTest::newRow("locker waits in line for the name") << ScreenSaverStandIn::Take::Queued;
}

// The desktop's own locker owns org.freedesktop.ScreenSaver, as KDE's does
// (this one a stand-in: KDE Plasma does not run headless here), or takes it
// over from the companion when its desktop starts later, or waits in line
// for it (as GNOME's and Cinnamon's settings daemons do, when the companion
// won the race at login). The companion leaves the name to it, at the
// latest at the next idle; when it locks (ActiveChanged(true)) the saver ends,
// and none starts while it stays locked. Unlocked, the next idle brings rain.
void TestIdleInhibitEndToEnd::desktopLockerWins()
{
    QFETCH(ScreenSaverStandIn::Take, take);
    InhibitDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    ScreenSaverStandIn locker(screenSaver);
    if (take == ScreenSaverStandIn::Take::IfFree)
        QVERIFY(locker.start(desktop.busAddress()));
    VelloranProcess companion;
    desktop.startCompanion(companion);
    QVERIFY(desktop.companionUp());
    if (take != ScreenSaverStandIn::Take::IfFree) {
        QVERIFY(desktop.companionOwnsScreenSaver());
        QVERIFY(locker.start(desktop.busAddress(), take));
    }
    QVERIFY(desktop.waitForSavers(1));
    const QString lockerOwner = locker.uniqueName();
    QVERIFY2(waitUntil([&] { return desktop.ownerOf(screenSaver) == lockerOwner; }),
             "the companion kept org.freedesktop.ScreenSaver from the desktop's locker");

    QElapsedTimer sinceLock;
    sinceLock.start();
    locker.setActive(true);
    QVERIFY2(desktop.waitForSavers(0, 10000), "the saver stayed over the desktop's locker");
    qInfo("the saver ended %lld ms after ActiveChanged(true)", sinceLock.elapsed());
    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started over the desktop's locker");
    QCOMPARE(desktop.ownerOf(screenSaver), lockerOwner);

    locker.setActive(false);
    QVERIFY(desktop.pressKey(sinceInput));
    QVERIFY(desktop.waitForSavers(1));
    QVERIFY(sinceInput.elapsed() >= delayMs);
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleInhibitEndToEnd::logindLockEndsSaver_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("session");
    QTest::newRow("XDG_SESSION_ID") << QStringLiteral("c7") << QStringLiteral("GetSession c7")
                                    << QStringLiteral("c7");
    QTest::newRow("the companion's own process") << QString() << QStringLiteral("GetSessionByPID %1")
                                                 << QStringLiteral("_31");
}

// `loginctl lock-session` (as xss-lock and KDE answer it): logind emits Lock
// on the session's object, and the saver ends so that the locker shows
// alone. A lock of another session leaves it. logind is a stand-in on a
// private system bus: the real one needs systemd as process 1.
void TestIdleInhibitEndToEnd::logindLockEndsSaver()
{
    QFETCH(QString, sessionId);
    QFETCH(QString, asked);
    QFETCH(QString, session);
    InhibitDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    SessionBus systemBus;
    QVERIFY2(systemBus.start(), qPrintable(systemBus.error()));
    LogindStandIn logind;
    QVERIFY2(logind.start(systemBus.address()), qPrintable(logind.error()));
    QProcessEnvironment env = desktop.environment(systemBus.address());
    if (sessionId.isEmpty())
        env.remove(QStringLiteral("XDG_SESSION_ID"));
    else
        env.insert(QStringLiteral("XDG_SESSION_ID"), sessionId);
    VelloranProcess companion;
    desktop.startCompanion(companion, env);
    QVERIFY(desktop.companionUp());
    QVERIFY(waitUntil([&] { return !logind.asked().isEmpty(); }));
    QCOMPARE(logind.asked(), QStringList{sessionId.isEmpty() ? asked.arg(companion.processId()) : asked});
    QVERIFY(desktop.waitForSavers(1));

    logind.lock(QStringLiteral("c99"));
    QVERIFY2(!waitUntil([&] { return desktop.savers() == 0; }, delayMs), "another session's lock ended the saver");
    QElapsedTimer sinceLock;
    sinceLock.start();
    logind.lock(session);
    QVERIFY2(desktop.waitForSavers(0, 10000), "the saver stayed over the session's locker");
    qInfo("the saver ended %lld ms after logind's Lock", sinceLock.elapsed());
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleInhibitEndToEnd::powerManagementInhibits_data()
{
    QTest::addColumn<bool>("powerManagement");
    QTest::addColumn<Agent>("agent");
    QTest::addColumn<uint>("policies");
    QTest::addColumn<bool>("holds");
    const uint interruptSession = 1;
    const uint changeScreenSettings = 4;
    QTest::newRow("freedesktop HasInhibit") << true << Agent::None << 0u << true;
    QTest::newRow("KDE policy agent, ChangeScreenSettings")
        << false << Agent::Running << changeScreenSettings << true;
    QTest::newRow("KDE policy agent appearing after the companion")
        << false << Agent::Late << changeScreenSettings << true;
    QTest::newRow("both, HasInhibit released first") << true << Agent::Running << changeScreenSettings << true;
    QTest::newRow("KDE policy agent, InterruptSession only")
        << false << Agent::Running << interruptSession << false;
    QTest::newRow("KDE policy agent without HasInhibition")
        << false << Agent::WithoutMethod << changeScreenSettings << false;
}

// KDE under X11: the programs' inhibitors reach KDE, which owns
// org.freedesktop.ScreenSaver; its power management says whether any of
// suspend's holds (HasInhibit), its policy agent whether any of the
// screen's does (HasInhibition(ChangeScreenSettings)). While one does, no
// saver; once none does, the saver comes after one more delay of idleness.
// Other policies, and an agent too old to say, hold nothing back.
void TestIdleInhibitEndToEnd::powerManagementInhibits()
{
    QFETCH(bool, powerManagement);
    QFETCH(Agent, agent);
    QFETCH(uint, policies);
    QFETCH(bool, holds);
    InhibitDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    PowerManagementStandIn power;
    if (powerManagement) {
        QVERIFY2(power.start(desktop.busAddress()), qPrintable(power.error()));
        power.setInhibited(true);
    }
    PolicyAgentStandIn policyAgent(agent != Agent::WithoutMethod);
    if (agent == Agent::Running || agent == Agent::WithoutMethod) {
        QVERIFY2(policyAgent.start(desktop.busAddress()), qPrintable(policyAgent.error()));
        policyAgent.setPolicies(policies);
    }
    VelloranProcess companion;
    desktop.startCompanion(companion);
    QVERIFY(desktop.companionUp());
    if (agent == Agent::Late) {
        QVERIFY2(policyAgent.start(desktop.busAddress()), qPrintable(policyAgent.error()));
        policyAgent.setPolicies(policies);
    }
    // Each question to the agent is of the screen's inhibitions.
    auto askedOfScreen = [&] {
        const QList<uint> asked = policyAgent.asked();
        return !asked.isEmpty()
               && std::all_of(asked.begin(), asked.end(), [](uint types) { return (types & 4) != 0; });
    };
    auto asked = [&] {
        QStringList types;
        for (uint each : policyAgent.asked())
            types << QString::number(each);
        return QStringLiteral("the policy agent was asked HasInhibition of [%1]").arg(types.join(QLatin1Char(',')));
    };

    if (!holds) {
        QVERIFY2(desktop.waitForSavers(1), "the policy agent held the saver back");
        QVERIFY2(askedOfScreen(), qPrintable(asked()));
        QCOMPARE(companionLines(companion), QList<QByteArray>());
        QCOMPARE(endCompanion(companion), 0);
        return;
    }

    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while the desktop's power management inhibited");
    if (agent != Agent::None)
        QVERIFY2(askedOfScreen(), qPrintable(asked()));
    // One source's inhibitions end, the other's hold on: still no saver.
    if (powerManagement && agent != Agent::None) {
        power.setInhibited(false);
        QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while the policy agent inhibited");
    }
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    if (agent != Agent::None)
        policyAgent.setPolicies(0);
    else
        power.setInhibited(false);
    QVERIFY2(desktop.waitForSavers(1), "no saver once the power management's inhibitions went");
    QVERIFY(sinceRelease.elapsed() >= delayMs);

    // Inhibited again at the next idle: it holds that one back too.
    if (powerManagement)
        power.setInhibited(true);
    if (agent != Agent::None)
        policyAgent.setPolicies(policies);
    QElapsedTimer sinceInput;
    QVERIFY(desktop.endWithKey(sinceInput));
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while the desktop's power management inhibited");
    QCOMPARE(endCompanion(companion), 0);
}

void TestIdleInhibitEndToEnd::largeMessageHeard_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("path");
    QTest::newRow("org.velloran.Idle") << QStringLiteral("org.velloran.Idle") << QStringLiteral("/org/velloran/Idle");
    QTest::newRow("org.freedesktop.ScreenSaver") << screenSaver << QStringLiteral("/ScreenSaver");
}

// One message of 64 MiB, of a method that does not exist, as any program
// on the session bus may send: libdbus stops reading past 63 MiB held, and
// Qt 5.15 would never read the connection again. The companion answers
// within 3 s all the same, on both names, and --disable ends it.
void TestIdleInhibitEndToEnd::largeMessageHeard()
{
    QFETCH(QString, destination);
    QFETCH(QString, path);
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));

    const QString other = QStringLiteral("velloran-test-large");
    const QDBusMessage large =
        desktop.callFrom(other, destination, path, QStringLiteral("org.velloran.Test"), QStringLiteral("Frobnicate"),
                         {QByteArray(64 * 1024 * 1024, 'r')}, 30000);
    QVERIFY2(large.type() == QDBusMessage::ErrorMessage, said(large));
    QVERIFY2(large.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"), said(large));
    for (const QString &name : {QStringLiteral("org.velloran.Idle"), screenSaver}) {
        const QDBusMessage ping = desktop.callFrom(other, name, QStringLiteral("/"),
                                                   QStringLiteral("org.freedesktop.DBus.Peer"),
                                                   QStringLiteral("Ping"), {}, 3000);
        QVERIFY2(ping.type() == QDBusMessage::ReplyMessage, qPrintable(name + QLatin1String(": ") + said(ping)));
    }
    const QDBusMessage active = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("GetActive"));
    QVERIFY2(active.type() == QDBusMessage::ReplyMessage, said(active));

    QByteArray output;
    QCOMPARE(desktop.runCompanion({QStringLiteral("--disable")}, desktop.environment(), &output), 0);
    QVERIFY2(companion.waitForFinished(10000), output.constData());
    QCOMPARE(companion.exitCode(), 0);
    QVERIFY2(!companion.errorOutput().contains("QSocketNotifier"), companion.errorOutput().constData());
}

void TestIdleInhibitEndToEnd::nameNeverCostsInhibitor_data()
{
    QTest::addColumn<ScreenSaverStandIn::Take>("take");
    QTest::newRow("a program waits in line") << ScreenSaverStandIn::Take::Queued;
    QTest::newRow("a program takes the name over and leaves") << ScreenSaverStandIn::Take::Replacing;
}

// A program inhibits, then another asks for org.freedesktop.ScreenSaver: it
// waits in line (as GNOME's settings daemon does), or takes it over and
// leaves again. The inhibitor holds all the while: no saver. A name taken
// and left is the companion's again within seconds, where the program's
// UnInhibit finds it; once released, the saver comes, and a program in line
// gets the name then.
void TestIdleInhibitEndToEnd::nameNeverCostsInhibitor()
{
    QFETCH(ScreenSaverStandIn::Take, take);
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));
    const QDBusMessage inhibit = desktop.call(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                              QStringLiteral("Inhibit"),
                                              {QStringLiteral("Firefox"), QStringLiteral("video-playing")});
    QVERIFY2(inhibit.type() == QDBusMessage::ReplyMessage, said(inhibit));

    auto other = std::make_unique<ScreenSaverStandIn>(screenSaver);
    QVERIFY(other->start(desktop.busAddress(), take));
    const QString otherName = other->uniqueName();
    if (take == ScreenSaverStandIn::Take::Replacing)
        QCOMPARE(desktop.ownerOf(screenSaver), otherName);
    QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while a program inhibited it");
    if (take == ScreenSaverStandIn::Take::Replacing) {
        other.reset();
        QVERIFY2(desktop.companionOwnsScreenSaver(5000), "the name, taken and left, stayed without an owner");
        QVERIFY2(desktop.noSaverFor(severalDelays), "a saver started while a program inhibited it");
    }

    QElapsedTimer sinceRelease;
    sinceRelease.start();
    const QDBusMessage release = desktop.call(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                              QStringLiteral("UnInhibit"), {inhibit.arguments().value(0)});
    QVERIFY2(release.type() == QDBusMessage::ReplyMessage, said(release));
    QVERIFY2(desktop.waitForSavers(1), "no saver once the inhibitor went, the user still idle");
    QVERIFY(sinceRelease.elapsed() >= delayMs);
    if (take == ScreenSaverStandIn::Take::Queued)
        QVERIFY2(waitUntil([&] { return desktop.ownerOf(screenSaver) == otherName; }),
                 "the program in line never got the name");
    QCOMPARE(desktop.mostSavers(), 1);
    QCOMPARE(endCompanion(companion), 0);
}

// Only the caller that made an inhibitor releases it: another's UnInhibit
// of its cookie is answered as of an unknown one, and the inhibitor holds.
// Cookies follow no count, and a companion started anew hands out others.
void TestIdleInhibitEndToEnd::cookiesBelongToCaller()
{
    InhibitDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    const QString other = QStringLiteral("velloran-test-other");
    QList<uint> before;
    for (int run = 0; run < 2; ++run) {
        VelloranProcess companion;
        desktop.startCompanion(companion);
        QVERIFY(desktop.companionUp());
        QVERIFY(desktop.companionOwnsScreenSaver());
        QList<uint> cookies;
        for (int i = 0; i < 3; ++i) {
            const QDBusMessage inhibit = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("Inhibit"),
                                                      {QStringLiteral("mpv"), QStringLiteral("Playing")});
            QVERIFY2(inhibit.type() == QDBusMessage::ReplyMessage, said(inhibit));
            cookies << inhibit.arguments().value(0).toUInt();
        }
        qInfo("cookies %u %u %u", cookies.at(0), cookies.at(1), cookies.at(2));
        QVERIFY2(cookies.at(1) != cookies.at(0) + 1 || cookies.at(2) != cookies.at(1) + 1, "cookies are counted");
        for (uint cookie : cookies)
            QVERIFY2(!before.contains(cookie), "a companion started anew handed out a cookie of the last one's");
        if (run == 1) {
            QCOMPARE(endCompanion(companion), 0);
            break;
        }
        before = cookies;

        for (uint cookie : cookies) {
            const QDBusMessage stolen = desktop.callFrom(other, screenSaver, QStringLiteral("/ScreenSaver"),
                                                         screenSaver, QStringLiteral("UnInhibit"), {cookie});
            QCOMPARE(stolen.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        }
        QVERIFY2(desktop.noSaverFor(severalDelays), "another caller's UnInhibit released an inhibitor");
        for (uint cookie : cookies) {
            const QDBusMessage release =
                desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("UnInhibit"), {cookie});
            QVERIFY2(release.type() == QDBusMessage::ReplyMessage, said(release));
        }
        QVERIFY(desktop.waitForSavers(1));
        QCOMPARE(endCompanion(companion), 0);
        QVERIFY(desktop.waitForSavers(0));
    }
}

void TestIdleInhibitEndToEnd::controlNotThroughPublicName_data()
{
    QTest::addColumn<bool>("unique");
    QTest::newRow("org.freedesktop.ScreenSaver") << false;
    QTest::newRow("its owner's unique name") << true;
}

// A sandboxed program allowed to talk to org.freedesktop.ScreenSaver alone
// (and so to its owner's unique name, as Flatpak's proxy allows) calls the
// companion's control there: nothing of org.velloran.Idle answers, and the
// companion runs on, serving the name.
void TestIdleInhibitEndToEnd::controlNotThroughPublicName()
{
    QFETCH(bool, unique);
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));
    const QString destination = unique ? desktop.ownerOf(screenSaver) : screenSaver;
    const QString control = QStringLiteral("org.velloran.Idle");
    for (const QString &member : {QStringLiteral("Quit"), QStringLiteral("HandOver")}) {
        const QDBusMessage reply = desktop.callFrom(callerName, destination, QStringLiteral("/org/velloran/Idle"),
                                                    control, member);
        QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, qPrintable(member + QLatin1String(" was answered")));
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
    }
    QVERIFY2(!companion.waitForFinished(1000), "Quit through the public name ended the companion");
    QVERIFY(desktop.companionOwnsScreenSaver());
    QVERIFY(desktop.companionUp());
    QCOMPARE(endCompanion(companion), 0);
}

// A video plays (programs inhibit, once) while the user turns the companion
// on with another delay (a minute, the least --enable takes): the companion
// that takes the running one's place holds those inhibitors. No saver
// while they hold, however long the user is idle; the one released with
// UnInhibit under its cookie, and the other's caller killed, the saver comes
// after the new delay.
void TestIdleInhibitEndToEnd::enableKeepsInhibitors()
{
    InhibitDesktop desktop;
    VelloranProcess companion;
    QVERIFY2(desktop.startServing(companion), qPrintable(desktop.error()));
    const auto noCompanionLeft = qScopeGuard([&] { endDetachedCompanion(desktop.busAddress(), companion.processId()); });

    QProcess holder;
    holder.setProcessEnvironment(desktop.environment());
    holder.start(QStringLiteral(INHIBIT_HOLDER), QStringList());
    QVERIFY(waitUntil([&] { return holder.canReadLine(); }));
    const QByteArray line = holder.readLine().trimmed();
    QVERIFY2(line.startsWith("cookie "), line);
    const QDBusMessage inhibit = desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("Inhibit"),
                                              {QStringLiteral("Chromium"), QStringLiteral("Playing video")});
    QVERIFY2(inhibit.type() == QDBusMessage::ReplyMessage, said(inhibit));

    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    QByteArray output;
    QCOMPARE(desktop.runCompanion({QStringLiteral("--enable"), QStringLiteral("--after"), QStringLiteral("1m")}, env,
                                  &output),
             0);
    QVERIFY2(output.startsWith("velloran-idle: on, from now and at every login"), output.constData());
    QVERIFY(companion.waitForFinished(20000));
    QCOMPARE(companion.exitCode(), 0);
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.companionOwnsScreenSaver());
    QVERIFY(desktop.processOf(screenSaver) != companion.processId());
    QElapsedTimer sinceInput;
    QVERIFY(desktop.pressKey(sinceInput));
    const int newDelay = 60000;
    QVERIFY2(desktop.noSaverFor(newDelay + severalDelays), "a saver started over the video after --enable");

    const QDBusMessage release =
        desktop.call(QStringLiteral("/ScreenSaver"), QStringLiteral("UnInhibit"), {inhibit.arguments().value(0)});
    QVERIFY2(release.type() == QDBusMessage::ReplyMessage, said(release));
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    QCOMPARE(::kill(pid_t(holder.processId()), SIGKILL), 0);
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY2(desktop.waitForSavers(1, newDelay + 30000), "no saver once the inhibitors went, the user still idle");
    QVERIFY(sinceRelease.elapsed() >= newDelay);
    QCOMPARE(desktop.mostSavers(), 1);
}

// The session bus goes away (its daemon killed, as when a session ends
// without ending its programs): the companion ends within 5 s, with 1 and a
// line saying why, its saver with it, rather than start savers nothing can
// stop beside a companion of the next session.
void TestIdleInhibitEndToEnd::lostBusEndsCompanion()
{
    InhibitDesktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.error()));
    VelloranProcess companion;
    desktop.startCompanion(companion);
    QVERIFY(desktop.companionUp());
    QVERIFY(desktop.waitForSavers(1));
    // The bus daemon answers for its own name with its own process.
    const qint64 daemon = desktop.processOf(QStringLiteral("org.freedesktop.DBus"));
    QVERIFY(daemon > 0);

    QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
    QVERIFY2(companion.waitForFinished(5000), "the companion ran on without its session bus");
    QCOMPARE(companion.exitStatus(), QProcess::NormalExit);
    QCOMPARE(companion.exitCode(), 1);
    // mutter goes with its bus, and may take the saver first, which the
    // companion may say too.
    QVERIFY2(companionLines(companion).contains("velloran-idle: the session bus went away; ending."),
             companion.errorOutput().right(2000).constData());
    QVERIFY(desktop.waitForSavers(0, 10000));
}

QTEST_GUILESS_MAIN(TestIdleInhibitEndToEnd)
#include "tst_idleinhibit_e2e.moc"
