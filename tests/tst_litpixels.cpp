/*
 * Tests the free function showsRain() against painted images whose verdict is known, then against
 * frames grabbed from a live QtRain widget. Each data row carries an image, an area, a colour and
 * the expected verdict, and QTest runs the test function once per row. The painted streaks share
 * one shape, so rows differ in count, colour and place.
 */
#include "litpixels.h"
#include "rain/qtrain.h"

#include <QPainter>
#include <QTest>

// The rain check that end-to-end tests apply to screenshots: several
// separate streaks of the chosen colour inside an area, which one lit pixel,
// a single shape or the wrong colour never pass.
class TestLitPixels : public QObject
{
    Q_OBJECT

private slots:
    void showsRain_data();
    void showsRain();
    void realRainPasses();
};

namespace {
QImage black()
{
    QImage image(200, 150, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, which could count as lit without this fill.
    image.fill(Qt::black);
    return image;
}

// Streaks leaning right, as drops fall, in colour at the given x positions.
QImage streaks(const QList<int> &xs, const QColor &colour, const QRect &area = QRect(0, 0, 200, 150))
{
    QImage image = black();
    QPainter painter(&image);
    // Edge pixels become blends of the colour with black, so the check also meets dimmer shades.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    for (int x : xs)
        painter.drawLine(QPointF(area.left() + x, area.top() + 10), QPointF(area.left() + x + 3, area.top() + 30));
    return image;
}
} // namespace

void TestLitPixels::showsRain_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("rain");

    const QRect all(0, 0, 200, 150);
    QImage dot = black();
    dot.setPixel(100, 75, qRgb(255, 255, 255));
    QImage block = black();
    // The temporary painter ends with this statement, before the image is copied into a row.
    QPainter(&block).fillRect(QRect(20, 20, 60, 60), Qt::white);
    QImage line = black();
    QPainter(&line).fillRect(QRect(10, 70, 180, 2), Qt::white);

    QTest::newRow("black") << black() << all << QColor(Qt::white) << false;
    QTest::newRow("one white dot") << dot << all << QColor(Qt::white) << false;
    QTest::newRow("one white dot, any colour") << dot << all << QColor() << false;
    QTest::newRow("a white block") << block << all << QColor(Qt::white) << false;
    QTest::newRow("a line across") << line << all << QColor(Qt::white) << false;
    // With the five-streak row below, this brackets the threshold: two are too few, five are
    // enough.
    QTest::newRow("two streaks") << streaks({20, 60}, Qt::white) << all << QColor(Qt::white) << false;
    QTest::newRow("five white streaks") << streaks({20, 50, 80, 110, 140}, Qt::white) << all << QColor(Qt::white)
                                        << true;
    QTest::newRow("five red streaks, any colour") << streaks({20, 50, 80, 110, 140}, Qt::red) << all << QColor()
                                                  << true;
    QTest::newRow("five red streaks, white asked") << streaks({20, 50, 80, 110, 140}, Qt::red) << all
                                                   << QColor(Qt::white) << false;
    // The streaks span y 10 to 30, while the area starts at y 60.
    QTest::newRow("five streaks outside the area") << streaks({20, 50, 80, 110, 140}, Qt::white)
                                                   << QRect(0, 60, 200, 90) << QColor(Qt::white) << false;
    // Positions are relative to the area: x runs from 105 to 188 and y from 110 to 130.
    QTest::newRow("five streaks inside the area")
        << streaks({5, 25, 45, 65, 85}, Qt::white, QRect(100, 100, 100, 50)) << QRect(100, 100, 100, 50)
        << QColor(Qt::white) << true;
}

void TestLitPixels::showsRain()
{
    QFETCH(QImage, image);
    QFETCH(QRect, area);
    QFETCH(QColor, colour);
    QFETCH(bool, rain);
    // The :: is needed because the slot of the same name hides the free function.
    QCOMPARE(::showsRain(image, area, colour), rain);
}

// What Velloran itself draws passes, in its colour only.
void TestLitPixels::realRainPasses()
{
    QtRain view(1234u, nullptr);
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QImage frame;
    // Each retry stores its grab in frame, so the red check below judges the last frame tested for
    // white.
    QTRY_VERIFY_WITH_TIMEOUT(::showsRain(frame = view.grab().toImage(), QRect(), Qt::white), 10000);
    QVERIFY(!::showsRain(frame, QRect(), Qt::red));
}

// Showing a widget needs the QApplication that this macro creates.
QTEST_MAIN(TestLitPixels)
#include "tst_litpixels.moc"
