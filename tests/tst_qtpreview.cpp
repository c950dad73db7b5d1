#include "host/nativehost.h"
#include "preview/previewmode.h"
#include "preview/qtpreview.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

namespace {
// Records which timers tick.
class CountingPreview : public QtPreview
{
public:
    using QtPreview::QtPreview;
    QSet<int> timerIds;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        timerIds.insert(event->timerId());
        QtPreview::timerEvent(event);
    }
};

// Runs the application's event loop, giving up after timeoutMs with -1.
int execWithTimeout(int timeoutMs)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(timeoutMs);
    return QApplication::exec();
}
} // namespace

class TestQtPreview : public QObject
{
    Q_OBJECT

private slots:
    void parentWindowIsTheGivenId_data();
    void parentWindowIsTheGivenId();
    void noHostOnThisPlatform();
    void runnerEndsAtOnceWithoutHost_data();
    void runnerEndsAtOnceWithoutHost();
    void windowSetup();
    void everyTickChecksTheHost();
};

// The id comes read already (tst_runmode's windowId reads every form).
void TestQtPreview::parentWindowIsTheGivenId_data()
{
    QTest::addColumn<quint64>("handle");
    QTest::newRow("an id") << quint64(1234);
    QTest::newRow("largest 32-bit") << quint64(4294967295u);
    QTest::newRow("none") << quint64(0);
}

void TestQtPreview::parentWindowIsTheGivenId()
{
    QFETCH(quint64, handle);
    QtPreview preview(handle);
    QCOMPARE(preview.parentWindow, handle);
}

void TestQtPreview::noHostOnThisPlatform()
{
    // The offscreen platform has no native windows of other programs.
    NativeHost host(1234);
    QCOMPARE(host.handle(), quint64(1234));
    QVERIFY(!host.isVisible());
    QVERIFY(host.clientSize().isEmpty());
    QtRain view;
    QVERIFY(!host.embed(&view));
}

void TestQtPreview::runnerEndsAtOnceWithoutHost_data()
{
    // A missing or unreadable id arrives as 0.
    QTest::addColumn<quint64>("window");
    QTest::newRow("none") << quint64(0);
    QTest::newRow("no such window") << quint64(1234);
}

void TestQtPreview::runnerEndsAtOnceWithoutHost()
{
    QFETCH(quint64, window);
    // Should the runner enter the loop after all, this ends it with -1.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(60000);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runPreview(window), 0);
    // How soon is only reported; the guard's -1 catches a runner that waits.
    qInfo("ended after %lld ms", clock.elapsed());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestQtPreview::windowSetup()
{
    QtPreview preview(1234);
    QCOMPARE(preview.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(preview.pos(), QPoint(0, 0));
    // No host: an empty area, and once the resize is delivered at the first
    // show, the single drop of an empty view.
    QCOMPARE(preview.size(), QSize(0, 0));
    preview.show();
    QCOMPARE(preview.drops.size(), 1);
    QVERIFY(!preview.isEmbedded());
}

void TestQtPreview::everyTickChecksTheHost()
{
    // With no visible host every tick quits; both the 25 ms repaint timer and
    // the 1000 ms one tick, each ending the loop it interrupts. Which timer
    // ticked is read from the intervals the event loop holds, not timed.
    CountingPreview preview(1234);
    preview.resize(40, 30);
    preview.show();
    QHash<int, int> intervals;
    for (const QAbstractEventDispatcher::TimerInfo &timer :
         QAbstractEventDispatcher::instance()->registeredTimers(&preview))
        intervals.insert(timer.timerId, timer.interval);
    QCOMPARE(QSet<int>(intervals.cbegin(), intervals.cend()), (QSet<int>{25, 1000}));

    QCOMPARE(execWithTimeout(60000), 0);
    QCOMPARE(preview.timerIds.size(), 1);
    QCOMPARE(intervals.value(*preview.timerIds.cbegin()), 25);
    QDeadlineTimer deadline(60000);
    while (preview.timerIds.size() < 2 && !deadline.hasExpired())
        QCOMPARE(execWithTimeout(60000), 0);
    QCOMPARE(preview.timerIds.size(), 2);
}

QTEST_MAIN(TestQtPreview)
#include "tst_qtpreview.moc"
