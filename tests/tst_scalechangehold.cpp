/*
 * Drives a ScaleChangeHold with a synthetic device pixel ratio change and checks when its window
 * may paint. A widget that counts its own paint events is the probe: a count that stands still
 * means painting is held, one that grows means it has resumed. The hold has to end on a resize or,
 * without one, after a time limit, and must not begin for a window that is hidden or has not
 * painted yet.
 */
#include "host/scalechangehold.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

namespace {
// A top-level widget that counts its paint events and the size of the last.
class PaintCounter : public QWidget
{
public:
    int paints = 0;
    QSize paintedSize;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        paintedSize = size();
    }
};

// Before Qt 6.6 this sends nothing; the skip in initTestCase() then keeps every test here from
// running.
void sendRatioChange(QWidget *widget)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    QEvent change(QEvent::DevicePixelRatioChange);
    QCoreApplication::sendEvent(widget, &change);
#else
    Q_UNUSED(widget)
#endif
}
} // namespace

class TestScaleChangeHold : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsUntilResizeOrLimit_data();
    void holdsUntilResizeOrLimit();
    void noHoldBeforeFirstFrame();
};

void TestScaleChangeHold::initTestCase()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    QSKIP("The toolkit tells widgets of a new device pixel ratio from Qt 6.6 on");
#endif
}

void TestScaleChangeHold::holdsUntilResizeOrLimit_data()
{
    QTest::addColumn<bool>("byResize");
    // An update asked for just before the change: its request is dropped
    // while held, and painting must not stall once released.
    QTest::addColumn<bool>("updatePending");
    QTest::newRow("new size") << true << false;
    QTest::newRow("new size, update pending") << true << true;
    QTest::newRow("no new size") << false << false;
    QTest::newRow("no new size, update pending") << false << true;
}

void TestScaleChangeHold::holdsUntilResizeOrLimit()
{
    QFETCH(bool, byResize);
    QFETCH(bool, updatePending);
    PaintCounter window;
    auto *hold = new ScaleChangeHold(&window);
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A hold needs a frame already drawn, so a change sent earlier would leave holding() false.
    QTRY_VERIFY(window.paints > 0);

    if (updatePending)
        window.update();
    sendRatioChange(&window);
    QVERIFY(hold->holding());
    const int before = window.paints;
    // Neither the pending request, nor updates, nor a repaint paint now.
    window.update();
    // Unlike update(), which only queues a request, repaint() paints at once, so both routes are
    // tried.
    window.repaint();
    // A quarter of the limit keeps the next checks well inside the hold.
    QTest::qWait(ScaleChangeHold::holdLimit / 4);
    QCOMPARE(window.paints, before);
    QVERIFY(hold->holding());

    if (byResize) {
        window.resize(160, 120);
        QTRY_VERIFY(!hold->holding());
        QTRY_VERIFY(window.paints > before);
        QCOMPARE(window.paintedSize, QSize(160, 120));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!hold->holding(), 4 * ScaleChangeHold::holdLimit);
        QTRY_VERIFY(window.paints > before);
    }
    // And the frames go on as before.
    const int released = window.paints;
    window.update();
    QTRY_VERIFY(window.paints > released);
}

void TestScaleChangeHold::noHoldBeforeFirstFrame()
{
    PaintCounter window;
    auto *hold = new ScaleChangeHold(&window);
    sendRatioChange(&window);
    QVERIFY(!hold->holding());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.paints > 0);
    // Having painted once is not enough: a change that comes while the window is hidden starts no
    // hold either.
    window.hide();
    sendRatioChange(&window);
    QVERIFY(!hold->holding());
}

QTEST_MAIN(TestScaleChangeHold)
#include "tst_scalechangehold.moc"
