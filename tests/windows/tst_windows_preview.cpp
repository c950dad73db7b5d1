#include "saverhostprocess.h"
#include "wait.h"
#include "winesession.h"

#include <QTest>

class TestWindowsPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void embeds();
    void endsWithArea_data();
    void endsWithArea();
    void badHandle();

private:
    // Starts preview mode in the host's area; the area's screen rectangle.
    QRect startPreview(WineSession &wine, SaverHostProcess &host);
};

void TestWindowsPreview::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

QRect TestWindowsPreview::startPreview(WineSession &wine, SaverHostProcess &host)
{
    if (!wine.start()) {
        qWarning("%s", qPrintable(wine.error()));
        return QRect();
    }
    host.startPreview();
    const QStringList area = host.waitFor(QStringLiteral("area"), 60000);
    if (area.size() != 5)
        return QRect();
    return QRect(area.at(1).toInt(), area.at(2).toInt(), area.at(3).toInt(), area.at(4).toInt());
}

void TestWindowsPreview::embeds()
{
    WineSession wine;
    SaverHostProcess host(wine);
    const QRect area = startPreview(wine, host);
    QCOMPARE(area.size(), QSize(152, 112));

    const QStringList child = host.waitFor(QStringLiteral("child"), fillsArea, 30000);
    QVERIFY2(!child.isEmpty(), qPrintable(host.transcript()));
    const QString window = child.first();
    // Its window is a true child window of the area (WS_CHILD, not
    // WS_POPUP) from the moment it is in there.
    const QStringList childStyle{QStringLiteral("1"), QStringLiteral("0")};
    const auto ofWindow = [&](const QStringList &fields) { return fields.value(0) == window; };
    QVERIFY2(host.waitFor(QStringLiteral("style"), ofWindow, 2000).mid(1) == childStyle, qPrintable(host.transcript()));

    // The host's frame was in the foreground when the preview started, and
    // stays there: the control panel's dialog keeps the keyboard and its
    // active title bar. Watched for some seconds, past the preview's
    // one-second check.
    QVERIFY2(host.waitFor(QStringLiteral("foreground"), 10).value(1) == QLatin1String("frame"),
             qPrintable(host.transcript()));
    const auto notFrame = [](const QStringList &fields) { return fields.value(1) != QLatin1String("frame"); };
    QVERIFY2(host.waitFor(QStringLiteral("foreground"), notFrame, 4000).isEmpty(), qPrintable(host.transcript()));

    // Velloran has no top-level window of its own, it keeps running while
    // the area is shown, and its window stayed a child window throughout.
    QVERIFY2(host.waitFor(QStringLiteral("exit"), 10).isEmpty(), qPrintable(host.transcript()));
    QVERIFY2(host.waitFor(QStringLiteral("window"), 10).isEmpty(), qPrintable(host.transcript()));
    const auto notChild = [&](const QStringList &fields) { return ofWindow(fields) && fields.mid(1) != childStyle; };
    QVERIFY2(host.waitFor(QStringLiteral("style"), notChild, 10).isEmpty(), qPrintable(host.transcript()));
    // Wine 8 does not show what a process draws into a child window of
    // another process's window (the area stays in the host's colour), so
    // the rain itself cannot be looked at here.
}

void TestWindowsPreview::endsWithArea_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("area hidden") << QByteArray("hide area");
    QTest::newRow("area destroyed") << QByteArray("destroy area");
    QTest::newRow("host window hidden") << QByteArray("hide frame");
    QTest::newRow("host window destroyed") << QByteArray("destroy frame");
}

void TestWindowsPreview::endsWithArea()
{
    QFETCH(QByteArray, command);
    WineSession wine;
    SaverHostProcess host(wine);
    QVERIFY(startPreview(wine, host).isValid());
    QVERIFY2(!host.waitFor(QStringLiteral("child"), fillsArea, 30000).isEmpty(), qPrintable(host.transcript()));
    QVERIFY(host.waitFor(QStringLiteral("exit"), 300).isEmpty());

    host.send(command);
    QVERIFY2(!host.waitFor(QStringLiteral("done"), 5000).isEmpty(), qPrintable(host.transcript()));
    // exit CODE MS, MS counted from the command inside Wine.
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 10000);
    QVERIFY2(exit.size() == 2, qPrintable(host.transcript()));
    QCOMPARE(exit.at(0), QStringLiteral("0"));
    QVERIFY2(exit.at(1).toInt() < 1000, qPrintable(host.transcript()));
}

void TestWindowsPreview::badHandle()
{
    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    SaverHostProcess host(wine);
    host.startRun({QStringLiteral("/p"), QStringLiteral("abc")});
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 30000);
    QVERIFY2(exit.size() == 2, qPrintable(host.transcript()));
    QCOMPARE(exit.at(0), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestWindowsPreview)
#include "tst_windows_preview.moc"
