#include "saverhostprocess.h"
#include "screenpixels.h"
#include "wait.h"
#include "winesession.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// The screen's pixels straight from the X server, fast enough (a few
// milliseconds for the whole desktop) to tell within a frame or two when
// the picture changes again.
class ScreenGrab
{
public:
    explicit ScreenGrab(const QString &display)
        : connection(xcb_connect(qPrintable(display), nullptr))
    {
    }
    ~ScreenGrab() { xcb_disconnect(connection); }
    ScreenGrab(const ScreenGrab &) = delete;
    ScreenGrab &operator=(const ScreenGrab &) = delete;

    // The whole screen's pixels, or an empty array when they cannot be read.
    QByteArray pixels() const
    {
        if (xcb_connection_has_error(connection))
            return QByteArray();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, ~0u),
            nullptr);
        if (!reply)
            return QByteArray();
        const QByteArray data(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                              xcb_get_image_data_length(reply));
        std::free(reply);
        return data;
    }

private:
    xcb_connection_t *connection;
};

// Waits until the screen holds still (the same twice, 150 ms apart), for up
// to timeoutMs; the still picture, or an empty array.
QByteArray stillScreen(const ScreenGrab &grab, int timeoutMs)
{
    QByteArray last = grab.pixels();
    QByteArray still;
    waitUntil(
        [&] {
            QThread::msleep(150);
            const QByteArray now = grab.pixels();
            if (!now.isEmpty() && now == last)
                still = now;
            last = now;
            return !still.isEmpty();
        },
        timeoutMs);
    return still;
}

// How long the screen stayed as it is, watched for at most forMs.
qint64 unchangedFor(const ScreenGrab &grab, const QByteArray &still, int forMs)
{
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < forMs) {
        if (grab.pixels() != still)
            return watched.elapsed();
        QThread::msleep(20);
    }
    return watched.elapsed();
}
} // namespace

class TestWindowsDisplayPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noFramesWhileOff_data();
    void noFramesWhileOff();
    void moreTellingStateOutranks_data();
    void moreTellingStateOutranks();
    void inputEndsWhileOff_data();
    void inputEndsWhileOff();
    void previewEndsWithAreaWhileOff();

private:
    // Starts saver mode and waits for moving rain; the saver's window.
    QString startSaver(WineSession &wine, SaverHostProcess &host);
    // Sends a power command; true once a window of the saver took it.
    bool sendPower(SaverHostProcess &host, const QByteArray &command, const QString &window);
};

void TestWindowsDisplayPower::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

QString TestWindowsDisplayPower::startSaver(WineSession &wine, SaverHostProcess &host)
{
    if (!wine.start()) {
        qWarning("%s", qPrintable(wine.error()));
        return QString();
    }
    host.startRun({QStringLiteral("/s")});
    const QStringList window = host.waitFor(QStringLiteral("window"), 60000);
    if (window.isEmpty()) {
        qWarning("%s", qPrintable(host.transcript()));
        return QString();
    }
    const QRect screen(0, 0, 1024, 768);
    QImage first;
    const bool moving = waitUntil(
                            [&] {
                                first = wine.x().screenshot();
                                return ScreenPixels::count(first, screen).looksLikeRain();
                            },
                            20000)
        && waitUntil(
            [&] {
                const QImage next = wine.x().screenshot();
                return ScreenPixels::count(next, screen).looksLikeRain() && next != first;
            },
            5000);
    return moving ? window.first() : QString();
}

bool TestWindowsDisplayPower::sendPower(SaverHostProcess &host, const QByteArray &command, const QString &window)
{
    host.send(command);
    const QString name = QString::fromLatin1(command);
    const bool done = !host.waitFor(QStringLiteral("done"), [&](const QStringList &fields) {
                           return fields.join(QLatin1Char(' ')) == name;
                       }, 15000).isEmpty();
    return done
        && !host.waitFor(QStringLiteral("sent"), [&](const QStringList &fields) { return fields.value(0) == window; },
                         10)
                .isEmpty();
}

void TestWindowsDisplayPower::noFramesWhileOff_data()
{
    QTest::addColumn<QByteArray>("off");
    QTest::addColumn<QByteArray>("back");
    QTest::newRow("display off, then on") << QByteArray("display off") << QByteArray("display on");
    QTest::newRow("display off, then dimmed") << QByteArray("display off") << QByteArray("display dimmed");
    // The display of the session the saver runs in, which in a remote or
    // switched-out session is not the console's.
    QTest::newRow("session off, then on") << QByteArray("session off") << QByteArray("session on");
    QTest::newRow("session off, then dimmed") << QByteArray("session off") << QByteArray("session dimmed");
    // Windows 7 says only whether the monitor is powered.
    QTest::newRow("monitor off, then on") << QByteArray("monitor off") << QByteArray("monitor on");
}

void TestWindowsDisplayPower::noFramesWhileOff()
{
    QFETCH(QByteArray, off);
    QFETCH(QByteArray, back);
    WineSession wine;
    SaverHostProcess host(wine);
    const QString window = startSaver(wine, host);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    ScreenGrab grab(wine.x().display());
    QVERIFY(!grab.pixels().isEmpty());

    QVERIFY2(sendPower(host, off, window), qPrintable(host.transcript()));
    // A frame already on its way may still land; then the screen holds
    // still, for seconds.
    const QByteArray still = stillScreen(grab, 5000);
    QVERIFY2(!still.isEmpty(), "the rain went on moving with the display off");
    const qint64 unchanged = unchangedFor(grab, still, 2500);
    QVERIFY2(unchanged >= 2500, qPrintable(QStringLiteral("the screen changed %1 ms into the display being off")
                                               .arg(unchanged)));

    // Back on (or dimmed, which is still looked at): frames at once.
    QElapsedTimer sinceSent;
    sinceSent.start();
    host.send(back);
    qint64 changedAt = -1;
    QVERIFY2(waitUntil(
                 [&] {
                     for (int i = 0; i < 20; ++i) {
                         if (grab.pixels() != still) {
                             changedAt = sinceSent.elapsed();
                             return true;
                         }
                     }
                     return false;
                 },
                 10000),
             qPrintable(host.transcript()));
    QVERIFY2(!host.waitFor(QStringLiteral("done"), [&](const QStringList &fields) {
                  return fields.join(QLatin1Char(' ')) == QString::fromLatin1(back);
              }, 15000).isEmpty(),
             qPrintable(host.transcript()));
    // How soon is reported, not asserted: it includes the test host reading
    // the command and Wine passing the message on a loaded machine.
    qInfo("The screen changed again %lld ms after the test sent \"%s\"", changedAt, back.constData());
    // And it is rain that goes on moving, not one last frame.
    const QRect screen(0, 0, 1024, 768);
    QVERIFY(ScreenPixels::count(wine.x().screenshot(), screen).looksLikeRain());
    QByteArray latest = grab.pixels();
    QVERIFY(waitUntil(
        [&] {
            const QByteArray next = grab.pixels();
            const bool moved = next != latest;
            latest = next;
            return moved;
        },
        5000));

    wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(!exit.isEmpty(), qPrintable(host.transcript()));
    QCOMPARE(exit.first(), QStringLiteral("0"));
}

void TestWindowsDisplayPower::moreTellingStateOutranks_data()
{
    // What the more telling notice said, what a less telling one says after
    // it, and what the more telling one says last.
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<QByteArray>("ignored");
    QTest::addColumn<QByteArray>("last");
    // Windows 8 and later send the monitor's power too, which knows no
    // dimmed display and counts only while no display state has been heard.
    QTest::newRow("console on, then monitor off")
        << QByteArray("display on") << QByteArray("monitor off") << QByteArray("display off");
    // The console's display says nothing of a remote or switched-out
    // session's once the session's own state has been heard.
    QTest::newRow("session on, then console off")
        << QByteArray("session on") << QByteArray("display off") << QByteArray("session off");
    QTest::newRow("session on, then monitor off")
        << QByteArray("session on") << QByteArray("monitor off") << QByteArray("session off");
    QTest::newRow("session off, then console on")
        << QByteArray("session off") << QByteArray("display on") << QByteArray("session on");
}

void TestWindowsDisplayPower::moreTellingStateOutranks()
{
    QFETCH(QByteArray, heard);
    QFETCH(QByteArray, ignored);
    QFETCH(QByteArray, last);
    const bool on = !heard.endsWith(" off");
    WineSession wine;
    SaverHostProcess host(wine);
    const QString window = startSaver(wine, host);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    ScreenGrab grab(wine.x().display());
    QVERIFY(!grab.pixels().isEmpty());
    QVERIFY2(sendPower(host, heard, window), qPrintable(host.transcript()));
    QVERIFY2(sendPower(host, ignored, window), qPrintable(host.transcript()));
    if (on) {
        // A frozen screen changes once at most, with a frame on its way.
        for (int change = 0; change < 3; ++change) {
            const QByteArray before = grab.pixels();
            QVERIFY2(waitUntil([&] { return grab.pixels() != before; }, 5000),
                     qPrintable(QStringLiteral("the rain stopped after %1 changes").arg(change)));
        }
        // The more telling notice still counts.
        QVERIFY2(sendPower(host, last, window), qPrintable(host.transcript()));
        QVERIFY2(!stillScreen(grab, 5000).isEmpty(), "the rain went on moving with the display off");
    } else {
        const QByteArray still = stillScreen(grab, 5000);
        QVERIFY2(!still.isEmpty(), "the rain went on moving with the display off");
        const qint64 unchanged = unchangedFor(grab, still, 2500);
        QVERIFY2(unchanged >= 2500, qPrintable(QStringLiteral("the screen changed %1 ms after \"%2\"")
                                                   .arg(unchanged)
                                                   .arg(QString::fromLatin1(ignored))));
        QVERIFY2(sendPower(host, last, window), qPrintable(host.transcript()));
        QVERIFY2(waitUntil([&] { return grab.pixels() != still; }, 10000), "no frames with the display on again");
    }
}

void TestWindowsDisplayPower::inputEndsWhileOff_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::newRow("a key") << QStringList{QStringLiteral("key"), QStringLiteral("space")};
    QTest::newRow("a click") << QStringList{QStringLiteral("click"), QStringLiteral("1")};
}

void TestWindowsDisplayPower::inputEndsWhileOff()
{
    QFETCH(QStringList, input);
    WineSession wine;
    SaverHostProcess host(wine);
    const QString window = startSaver(wine, host);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    ScreenGrab grab(wine.x().display());
    QVERIFY2(sendPower(host, "display off", window), qPrintable(host.transcript()));
    QVERIFY2(!stillScreen(grab, 5000).isEmpty(), "the rain went on moving with the display off");
    QVERIFY(host.waitFor(QStringLiteral("exit"), 10).isEmpty());

    // Input still ends it while nothing is drawn, with 0 as ever.
    wine.x().tool(QStringLiteral("xdotool"), input);
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(!exit.isEmpty(), qPrintable(host.transcript()));
    QCOMPARE(exit.first(), QStringLiteral("0"));
}

void TestWindowsDisplayPower::previewEndsWithAreaWhileOff()
{
    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    SaverHostProcess host(wine);
    host.startPreview();
    const QStringList child = host.waitFor(QStringLiteral("child"), fillsArea, 60000);
    QVERIFY2(!child.isEmpty(), qPrintable(host.transcript()));
    // The preview's own window takes the notice too. Wine 8 does not show
    // what it draws inside another process's window, so its frames are
    // counted by bench/displaypower.sh instead, through its CPU time.
    QVERIFY2(sendPower(host, "display off", child.first()), qPrintable(host.transcript()));
    // It runs on, past the one-second check, and the host checks go on
    // while nothing is drawn: preview mode still ends with its area, with 0.
    QVERIFY2(host.waitFor(QStringLiteral("exit"), 1500).isEmpty(), qPrintable(host.transcript()));
    host.send("hide area");
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 60000);
    QVERIFY2(exit.size() == 2, qPrintable(host.transcript()));
    QCOMPARE(exit.at(0), QStringLiteral("0"));
    qInfo("Preview mode ended %s ms after its area was hidden", qPrintable(exit.at(1)));
}

QTEST_GUILESS_MAIN(TestWindowsDisplayPower)
#include "tst_windows_displaypower.moc"
