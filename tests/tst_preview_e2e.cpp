#include "cleanexit.h"
#include "foreignwindow.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {
// The generator of a test's random delays: seeded from VELLORAN_TEST_SEED
// when set, otherwise at random, and the seed printed, so that a failing run
// can be replayed.
QRandomGenerator replayableRandom()
{
    bool given = false;
    quint32 seed = quint32(qEnvironmentVariable("VELLORAN_TEST_SEED").toULong(&given));
    if (!given)
        seed = QRandomGenerator::global()->generate();
    qInfo("random delays: VELLORAN_TEST_SEED=%u", seed);
    return QRandomGenerator(seed);
}

// A delay below boundMs, printed, for a run that is to be replayed.
int randomDelay(QRandomGenerator &random, int boundMs)
{
    const int ms = int(random.bounded(boundMs));
    qInfo("delay %d ms", ms);
    return ms;
}
// Watches the root window for windows being mapped on the desktop, through
// xev, so that a test can tell that a program showed no top-level window.
class MapWatcher
{
public:
    bool start(const XServer &x)
    {
        xev.setProcessEnvironment(x.environment());
        xev.start(QStringLiteral("xev"), {QStringLiteral("-root"), QStringLiteral("-event"), QStringLiteral("substructure")});
        return xev.waitForStarted(5000);
    }

    // Maps window (again) and waits until the watcher reports it. Events
    // reach xev in the order the server made them, so everything mapped
    // before has been seen too. Repeats while xev may not listen yet.
    bool sync(const XServer &x, quint32 window)
    {
        const int before = mapped().count(window);
        return waitUntil([&] {
            x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(window)});
            x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowmap"), decimal(window)});
            for (int i = 0; i < 10; ++i) {
                if (mapped().count(window) > before)
                    return true;
                xev.waitForReadyRead(50);
            }
            return false;
        });
    }

    // Windows other than the given one mapped on the desktop so far.
    QList<quint32> mappedBesides(quint32 window)
    {
        QList<quint32> others = mapped();
        others.removeAll(window);
        return others;
    }

    // Top-level windows mapped so far, in order.
    QList<quint32> mapped()
    {
        output += xev.readAllStandardOutput();
        static const QRegularExpression pattern(
            QStringLiteral("MapNotify event[^\\n]*\\n\\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+)"));
        QList<quint32> windows;
        auto it = pattern.globalMatch(QString::fromLatin1(output));
        while (it.hasNext())
            windows.append(it.next().captured(1).toUInt(nullptr, 16));
        return windows;
    }

    ~MapWatcher()
    {
        xev.kill();
        xev.waitForFinished(2000);
    }

private:
    QProcess xev;
    QByteArray output;
};

} // namespace

class TestPreviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void embedsInHostAndEndsWhenHidden();
    void followsHostSize();
    void endsWhenHostDestroyed_data();
    void endsWhenHostDestroyed();
    void paintingIntoDestroyedHostIsSilent();
    void endsQuietlyWithoutHost_data();
    void endsQuietlyWithoutHost();
    void inputChangesNothing();
    void leavesHostTheFocus();

private:
    bool startPreview(const XServer &x, const VelloranInstall &install, QProcess &preview,
                      const QStringList &arguments);
};

bool TestPreviewEndToEnd::startPreview(const XServer &x, const VelloranInstall &install, QProcess &preview,
                                       const QStringList &arguments)
{
    if (!install.isValid())
        return false;
    preview.setProcessEnvironment(x.environment());
    preview.start(install.program(), arguments);
    return preview.waitForStarted(5000);
}

void TestPreviewEndToEnd::embedsInHostAndEndsWhenHidden()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    MapWatcher maps;
    QVERIFY(maps.start(x));
    Host host;
    QVERIFY(host.start(x));
    QVERIFY(maps.sync(x, host.id));

    VelloranInstall install;
    VelloranProcess preview;
    QVERIFY(startPreview(x, install, preview, {QStringLiteral("/p"), decimal(host.id)}));
    const quint32 window = waitForEmbedded(x, host.id);
    QVERIFY(window != 0);
    const QRect area = clientArea(x, host.id);
    QCOMPARE(area.size(), hostSize);
    // Same absolute place as the host's client area: at (0, 0) inside it.
    QCOMPARE(clientArea(x, window), area);

    // Rain falls inside the host's area, covering what xlogo drew there
    // (a white background), and nothing is lit anywhere else.
    LitCount lit;
    QVERIFY(waitUntil(
        [&] {
            lit = countLit(x.screenshot(), area);
            return lit.inside > 0;
        },
        8000));
    for (int shot = 0; shot < 3; ++shot) {
        lit = countLit(x.screenshot(), area);
        QCOMPARE(lit.outside, 0);
        QVERIFY2(lit.inside < hostSize.width() * hostSize.height() / 4, "the host's own drawing shows");
        QTest::qWait(100);
    }

    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(host.id)});
    expectCleanExit(preview, exitBoundMs);
    // The preview never appeared on the desktop as a window of its own.
    QVERIFY(maps.sync(x, host.id));
    QCOMPARE(maps.mappedBesides(host.id), QList<quint32>());
}

void TestPreviewEndToEnd::followsHostSize()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    Host host;
    QVERIFY(host.start(x));
    VelloranInstall install;
    VelloranProcess preview;
    QVERIFY(startPreview(x, install, preview, {QStringLiteral("/p"), decimal(host.id)}));
    const quint32 window = waitForEmbedded(x, host.id);
    QVERIFY(window != 0);

    for (const QSize &size : {QSize(300, 200), QSize(80, 60)}) {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), decimal(host.id),
                                           QString::number(size.width()), QString::number(size.height())});
        QVERIFY(waitUntil([&] { return x.geometry(host.id).size() == size; }));
        QVERIFY2(waitUntil([&] { return clientArea(x, window) == clientArea(x, host.id); }, 3000),
                 qPrintable(QStringLiteral("preview did not follow the host to %1x%2").arg(size.width()).arg(size.height())));
    }
    // Rain is drawn at the new size too.
    const QRect area = clientArea(x, host.id);
    QVERIFY(waitUntil([&] { return countLit(x.screenshot(), area).inside > 0; }, 8000));
    QCOMPARE(countLit(x.screenshot(), area).outside, 0);

    host.kill();
    expectCleanExit(preview, exitBoundMs);
}

void TestPreviewEndToEnd::endsWhenHostDestroyed_data()
{
    QTest::addColumn<bool>("killClient");
    QTest::newRow("host process ends") << false;
    QTest::newRow("host client killed (XKillClient)") << true;
}

void TestPreviewEndToEnd::endsWhenHostDestroyed()
{
    QFETCH(bool, killClient);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QRandomGenerator random = replayableRandom();

    // The host goes at a random moment: while the preview starts up and
    // embeds itself in the even rounds, while it animates in the odd ones.
    for (int round = 0; round < 10; ++round) {
        Host host;
        QVERIFY(host.start(x));
        VelloranProcess preview;
        QVERIFY(startPreview(x, install, preview, {QStringLiteral("/p"), decimal(host.id)}));
        if (round % 2 == 1)
            QVERIFY(waitForEmbedded(x, host.id) != 0);
        QTest::qWait(randomDelay(random, round % 2 ? 600 : 400));
        if (killClient)
            x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowkill"), decimal(host.id)});
        else
            host.kill();
        expectCleanExit(preview, exitBoundMs);
        if (QTest::currentTestFailed())
            qWarning("round %d", round);
        QVERIFY(!QTest::currentTestFailed());
    }
}

void TestPreviewEndToEnd::paintingIntoDestroyedHostIsSilent()
{
    // A paint can always slip in between the last visibility check and the
    // host's end. The probe paints on purpose after the host has gone: the
    // X errors this causes must not reach stderr.
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    // Early rounds hit the window before its first frame is out, when the
    // toolkit has yet to make its graphics context for it.
    QRandomGenerator random = replayableRandom();
    for (int round = 0; round < 6; ++round) {
        Host host;
        QVERIFY(host.start(x));
        VelloranProcess probe;
        QProcessEnvironment env = x.environment();
        // Painting into a window that is gone makes the toolkit load Mesa,
        // whose one leak is suppressed by the frames of Mesa's own that
        // only the slow unwinder sees.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(PREVIEW_PROBE), {decimal(host.id)});
        QVERIFY(probe.waitForStarted(5000));
        // xlogo's own child, then the probe's window.
        QVERIFY(waitUntil([&] { return x.children(host.id).size() >= 2; }));
        QTest::qWait(randomDelay(random, round < 3 ? 30 : 300));
        host.kill();
        expectCleanExit(probe, exitBoundMs);
        QVERIFY(!QTest::currentTestFailed());
    }
}

void TestPreviewEndToEnd::endsQuietlyWithoutHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("/p abc") << "live" << QStringList{QStringLiteral("/p"), QStringLiteral("abc")};
    QTest::newRow("lone /p") << "live" << QStringList{QStringLiteral("/p")};
    QTest::newRow("/p:ID as one argument") << "live" << QStringList{QStringLiteral("/p:%1")};
    QTest::newRow("/p 0") << "live" << QStringList{QStringLiteral("/p"), QStringLiteral("0")};
    QTest::newRow("window just destroyed") << "destroyed" << QStringList{QStringLiteral("/p"), QStringLiteral("%1")};
    QTest::newRow("hidden window") << "hidden" << QStringList{QStringLiteral("/p"), QStringLiteral("%1")};
    // The desktop itself is no preview area.
    QTest::newRow("root window") << "live" << QStringList{QStringLiteral("/p"), QStringLiteral("%root")};
}

void TestPreviewEndToEnd::endsQuietlyWithoutHost()
{
    QFETCH(QString, host);
    QFETCH(QStringList, arguments);
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    MapWatcher maps;
    QVERIFY(maps.start(x));
    // xlogo's own window also shows that the watcher is listening.
    Host window;
    QVERIFY(window.start(x));
    QVERIFY(maps.sync(x, window.id));
    if (host == QLatin1String("destroyed")) {
        window.kill();
        QVERIFY(waitUntil([&] { return x.findWindows(hostClass).isEmpty(); }));
    } else if (host == QLatin1String("hidden")) {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(window.id)});
        QVERIFY(waitUntil([&] { return x.findWindows(hostClass).isEmpty(); }));
    }
    const quint32 root = rootWindow(x);
    QVERIFY(root != 0);
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("%root"), decimal(root));
        argument.replace(QLatin1String("%1"), decimal(window.id));
    }

    VelloranInstall install;
    VelloranProcess preview;
    QVERIFY(startPreview(x, install, preview, arguments));
    expectCleanExit(preview, exitBoundMs);
    QCOMPARE(preview.readAllStandardOutput(), QByteArray());
    // Nothing was shown: none in the host, no window mapped on the desktop.
    if (host == QLatin1String("live"))
        QCOMPARE(x.children(window.id).size(), 1); // xlogo's own drawing area
    // A destroyed host is replaced by a new one, which may get another id.
    const quint32 firstHost = window.id;
    if (host == QLatin1String("destroyed"))
        QVERIFY(window.start(x));
    QVERIFY(maps.sync(x, window.id));
    QList<quint32> others = maps.mappedBesides(window.id);
    others.removeAll(firstHost);
    QCOMPARE(others, QList<quint32>());
}

void TestPreviewEndToEnd::inputChangesNothing()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    Host host;
    QVERIFY(host.start(x));
    VelloranInstall install;
    VelloranProcess preview;
    QVERIFY(startPreview(x, install, preview, {QStringLiteral("/p"), decimal(host.id)}));
    const quint32 window = waitForEmbedded(x, host.id);
    QVERIFY(window != 0);

    // Without a window manager keys go to the window under the pointer.
    const QRect area = clientArea(x, host.id);
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(area.center().x()),
                                       QString::number(area.center().y())});
    for (const QStringList &input :
         {QStringList{QStringLiteral("click"), QStringLiteral("1")}, QStringList{QStringLiteral("click"), QStringLiteral("3")},
          QStringList{QStringLiteral("key"), QStringLiteral("a")}, QStringList{QStringLiteral("key"), QStringLiteral("Escape")},
          QStringList{QStringLiteral("key"), QStringLiteral("space")},
          QStringList{QStringLiteral("mousemove_relative"), QStringLiteral("5"), QStringLiteral("5")}})
        x.tool(QStringLiteral("xdotool"), input);
    // Long enough for both timers to tick.
    QTest::qWait(1300);
    QCOMPARE(preview.state(), QProcess::Running);
    QVERIFY(x.children(host.id).contains(window));
    QCOMPARE(clientArea(x, window), area);

    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(host.id)});
    expectCleanExit(preview, exitBoundMs);
}

void TestPreviewEndToEnd::leavesHostTheFocus()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    Host host;
    QVERIFY(host.start(x));
    // The X input focus itself (-f): without a window manager nothing else
    // moves it, so only the preview could take it from the host.
    const auto focus = [&] {
        return x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed().toUInt();
    };
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), decimal(host.id)});
    QCOMPARE(focus(), host.id);

    VelloranInstall install;
    VelloranProcess preview;
    QVERIFY(startPreview(x, install, preview, {QStringLiteral("/p"), decimal(host.id)}));
    // Watched from the start, through embedding and showing, until the
    // preview has drawn rain and both its timers have ticked.
    quint32 focused = host.id;
    quint32 window = 0;
    QElapsedTimer sinceDrawn;
    const QRect area = clientArea(x, host.id);
    waitUntil(
        [&] {
            focused = focus();
            if (focused != host.id)
                return true;
            if (!window)
                window = embeddedWindow(x, host.id);
            if (window && !sinceDrawn.isValid() && countLit(x.screenshot(), area).inside > 0)
                sinceDrawn.start();
            return sinceDrawn.isValid() && sinceDrawn.elapsed() > 1300;
        },
        20000);
    QVERIFY(window != 0);
    QVERIFY2(sinceDrawn.isValid(), "the preview drew no rain");
    QCOMPARE(focused, host.id);
    QCOMPARE(preview.state(), QProcess::Running);

    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), decimal(host.id)});
    expectCleanExit(preview, exitBoundMs);
}

QTEST_GUILESS_MAIN(TestPreviewEndToEnd)
#include "tst_preview_e2e.moc"
