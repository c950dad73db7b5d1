#include "cleanexit.h"
#include "foreignwindow.h"
#include "preload.h"
#include "signalmask.h"
#include "velloraninstall.h"
#include "wait.h"
#include "xserver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
// Sends signal once Velloran handles it; it must end as cleanly as by itself.
void expectEndsOnSignal(VelloranProcess &velloran, int signal)
{
    QVERIFY(waitUntilCatches(velloran, signal));
    ::kill(pid_t(velloran.processId()), signal);
    expectCleanExit(velloran, 10000);
}
} // namespace

// Hosts on Linux end a saver with a signal: Velloran must end as cleanly as
// when it quits by itself, in every mode.
class TestSignalsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void endsWithZero_data();
    void endsWithZero();
    void signalBeforeLoopStillEnds();
    void signalWhileToolkitStarts_data();
    void signalWhileToolkitStarts();
    void signalOverModalDialogStores();

private:
    XServer *x = nullptr;
};

void TestSignalsEndToEnd::initTestCase()
{
    x = new XServer(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x->start(), qPrintable(x->error()));
}

void TestSignalsEndToEnd::cleanupTestCase()
{
    delete x;
}

void TestSignalsEndToEnd::endsWithZero_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");

    // %1 stands for the id of a foreign window.
    const QList<QPair<QString, QStringList>> modes{
        {QStringLiteral("saver"), {QStringLiteral("/s")}},
        {QStringLiteral("saver"), {QStringLiteral("--root")}},
        {QStringLiteral("embedded"), {QStringLiteral("/p"), QStringLiteral("%1")}},
        {QStringLiteral("embedded"), {QStringLiteral("--window-id"), QStringLiteral("%1")}},
        {QStringLiteral("configuration"), {}},
    };
    const QList<QPair<const char *, int>> signals_{{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto &mode : modes)
        for (const auto &signal : signals_)
            QTest::addRow("%s %s, %s", qPrintable(mode.first), qPrintable(mode.second.join(QLatin1Char(' '))),
                          signal.first)
                << mode.first << mode.second << signal.second;
}

void TestSignalsEndToEnd::endsWithZero()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);

    Host host;
    if (mode == QLatin1String("embedded")) {
        QVERIFY(host.start(*x));
        arguments.replaceInStrings(QStringLiteral("%1"), decimal(host.id));
    }
    VelloranInstall install;
    QVERIFY(install.isValid());
    QVERIFY(install.readIni().isNull());
    VelloranProcess velloran;
    velloran.setProcessEnvironment(x->environment());
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForStarted(5000));

    // The mode is up once its window shows.
    if (mode == QLatin1String("saver"))
        QVERIFY(!x->waitForWindows(previewClass, 1, 30000).isEmpty());
    else if (mode == QLatin1String("embedded"))
        QVERIFY(waitForEmbedded(*x, host.id) != 0);
    else
        QVERIFY(waitUntil([&] { return !x->findWindowsTitled(QStringLiteral("Settings")).isEmpty(); }, 30000));
    expectEndsOnSignal(velloran, signal);
    QVERIFY(!QTest::currentTestFailed());

    // Closing the dialog stores the settings; so does a signal.
    const QByteArray ini = install.readIni();
    if (mode == QLatin1String("configuration")) {
        QVERIFY2(ini.contains("rainbow=false") && ini.contains("color="), ini.constData());
    } else {
        QVERIFY2(ini.isNull(), "a Velloran.ini was written");
    }
}

void TestSignalsEndToEnd::signalBeforeLoopStillEnds()
{
    // A host may give up on a saver at once, before its first frame: the
    // signal waits for the event loop, which then ends at its start.
    VelloranInstall install;
    QVERIFY(install.isValid());
    for (int round = 0; round < 5; ++round) {
        VelloranProcess velloran;
        velloran.setProcessEnvironment(x->environment());
        velloran.start(install.program(), {QStringLiteral("/s")});
        QVERIFY(velloran.waitForStarted(5000));
        expectEndsOnSignal(velloran, SIGTERM);
        QVERIFY(!QTest::currentTestFailed());
    }
}

void TestSignalsEndToEnd::signalWhileToolkitStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");
    QTest::newRow("/s, SIGTERM") << QStringList{QStringLiteral("/s")} << int(SIGTERM);
    QTest::newRow("/s, SIGINT") << QStringList{QStringLiteral("/s")} << int(SIGINT);
    QTest::newRow("/s, SIGHUP") << QStringList{QStringLiteral("/s")} << int(SIGHUP);
    QTest::newRow("settings dialog, SIGTERM") << QStringList() << int(SIGTERM);
}

// A host may end its saver at once, while the toolkit is still starting:
// the signal comes after main has begun and before the first window, held
// there by signalatstart. It still ends Velloran with 0, and the settings
// dialog still stores.
void TestSignalsEndToEnd::signalWhileToolkitStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    VelloranInstall install;
    QVERIFY(install.isValid());
    QTemporaryDir markFolder;
    QVERIFY(markFolder.isValid());
    const QString mark = markFolder.filePath(QStringLiteral("started"));
    QProcessEnvironment env = x->environment();
    preload(env, QStringLiteral(SIGNAL_AT_START));
    env.insert(QStringLiteral("VELLORAN_TEST_START_MARK"), mark);
    VelloranProcess velloran;
    velloran.setProcessEnvironment(env);
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForStarted(5000));
    QVERIFY2(waitUntil([&] { return QFile::exists(mark); }, 30000), "the toolkit's start was not reached");
    ::kill(pid_t(velloran.processId()), signal);
    expectCleanExit(velloran, exitBoundMs);
    QVERIFY(!QTest::currentTestFailed());
    const QByteArray ini = install.readIni();
    if (arguments.isEmpty())
        QVERIFY2(ini.contains("rainbow=false") && ini.contains("color="), ini.constData());
    else
        QVERIFY2(ini.isNull(), "a Velloran.ini was written");
}

void TestSignalsEndToEnd::signalOverModalDialogStores()
{
    // The About box runs an event loop of its own inside the dialog's: the
    // signal must end both, and the settings are still stored.
    VelloranInstall install;
    QVERIFY(install.isValid());
    VelloranProcess velloran;
    velloran.setProcessEnvironment(x->environment());
    velloran.start(install.program(), {QStringLiteral("/c")});
    QVERIFY(velloran.waitForStarted(5000));
    quint32 settings = 0;
    QVERIFY(waitUntil(
        [&] {
            settings = x->findWindowsTitled(QStringLiteral("Settings")).value(0);
            return settings != 0;
        },
        30000));
    // OK has the focus; "About..." is the next button.
    x->tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(settings)});
    x->tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")});
    QVERIFY(waitUntil([&] { return !x->findWindowsTitled(QStringLiteral("About")).isEmpty(); }, 30000));

    expectEndsOnSignal(velloran, SIGTERM);
    QVERIFY(!QTest::currentTestFailed());
    const QByteArray ini = install.readIni();
    QVERIFY2(ini.contains("rainbow=false") && ini.contains("color="), ini.constData());
}

QTEST_GUILESS_MAIN(TestSignalsEndToEnd)
#include "tst_signals_e2e.moc"
