/*
 * Tests the colour table behind the rainbow drops, in which colour stops are blended into one
 * colour per row and lookups outside the rows are clamped to the ends. Some tests drive a bare
 * table, where setSize is the step that turns stops into colours; others resize a view and read
 * the table it rebuilt. The last one follows a row's colour through the pen to the painted pixels.
 */
#include "besideini.h"
#include "rain/qtpalette.h"
#include "rain/qtrain.h"
#include "rain/qvdrop.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTest>

namespace {
using Rgb16 = std::array<int, 3>;

// Gives 16 bits per channel, since 8 bits would hide small blending errors. An 8-bit value v
// widens to v * 257, so 75 becomes 19275. Alpha is left out, and the tests check it separately.
Rgb16 channels(const QColor &c)
{
    const QRgba64 wide = c.rgba64();
    return {wide.red(), wide.green(), wide.blue()};
}

// The view's own gradient, as it builds it.
QtPalette *viewTable(QtRain &view)
{
    // The view keeps ownership. Tests ask again after a resize, so it does not matter whether the
    // view refills its table or replaces it.
    return view.gradientTable.data();
}

} // namespace

// Needed for the type to serve as a test data column. The alias matters: the comma in
// std::array<int, 3> would split the macro's argument.
Q_DECLARE_METATYPE(Rgb16)

class TestQtPalette : public QObject
{
    Q_OBJECT

private slots:
    void table481_data();
    void table481();
    void clamping_data();
    void clamping();
    void setColorAtWaitsForSetSize();
    void setColorsKeepsTheEnds();
    void interpolateIsOpaque_data();
    void interpolateIsOpaque();
    void tinyTables();
    void resizeRebuildsTable();
    void rainbowDropTakesItsRowColour_data();
    void rainbowDropTakesItsRowColour();
};

void TestQtPalette::table481_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Rgb16>("expected");
    // With 481 rows, row i lies at i / 480, so the seven stops fall on whole rows, 80 apart.
    QTest::newRow("0: red") << 0 << Rgb16{65535, 0, 0};
    QTest::newRow("80: orange") << 80 << Rgb16{65535, 32639, 0};
    QTest::newRow("160: yellow") << 160 << Rgb16{65535, 65535, 0};
    QTest::newRow("240: green") << 240 << Rgb16{0, 65535, 0};
    QTest::newRow("320: blue") << 320 << Rgb16{0, 0, 65535};
    QTest::newRow("400: indigo") << 400 << Rgb16{19275, 0, 33410};
    QTest::newRow("480: violet") << 480 << Rgb16{38036, 0, 54227};
    // The last three rows lie a quarter of the way between two stops: green at row 20 is 32639 / 4
    // = 8159.75, rounded to 8160.
    QTest::newRow("20") << 20 << Rgb16{65535, 8160, 0};
    QTest::newRow("260") << 260 << Rgb16{0, 49151, 16384};
    QTest::newRow("420") << 420 << Rgb16{23965, 0, 38614};
}

void TestQtPalette::table481()
{
    QFETCH(int, row);
    QFETCH(Rgb16, expected);
    QtRain view(1, nullptr);
    resizeNow(view, QSize(300, 481));
    QtPalette *table = viewTable(view);
    QCOMPARE(table->size, 481);
    QCOMPARE(table->colors.size(), 481);
    QCOMPARE(channels(table->color(row)), expected);
    QCOMPARE(table->color(row).alpha(), 255);
}

void TestQtPalette::clamping_data()
{
    QTest::addColumn<double>("tailY");
    QTest::addColumn<int>("entry");
    // int() cuts towards zero, so -5.0 stays negative and needs the clamp, while -0.5 becomes row
    // 0 by the conversion alone.
    QTest::newRow("-5") << -5.0 << 0;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("240.7") << 240.7 << 240;
    QTest::newRow("480.5") << 480.5 << 480;
}

void TestQtPalette::clamping()
{
    QFETCH(double, tailY);
    QFETCH(int, entry);
    QtRain view(1, nullptr);
    resizeNow(view, QSize(300, 481));
    const QtPalette &table = *viewTable(view);
    QCOMPARE(table.color(int(tailY)), table.colors.at(entry));
    QCOMPARE(table.color(-100000), table.colors.first());
    QCOMPARE(table.color(481), table.colors.last());
    QCOMPARE(table.color(100000), table.colors.last());
}

void TestQtPalette::setColorAtWaitsForSetSize()
{
    QtPalette table(Qt::black, Qt::white);
    table.setColorAt(0.5, Qt::red);
    table.setSize(3);
    // Position 0.5 of three rows is row 1, the only one that is not an end.
    QCOMPARE(table.color(1), QColor(Qt::red));
    table.setColorAt(0.5, Qt::green);
    // A stop at an existing position replaces the old one, so the count stays 3; the colours
    // computed earlier remain until the next setSize.
    QCOMPARE(table.stops.size(), 3);
    QCOMPARE(table.stops.value(0.5), QColor(Qt::green));
    QCOMPARE(table.color(1), QColor(Qt::red));
    // The size is unchanged, yet the call must rebuild: a shortcut for equal sizes would leave row
    // 1 red.
    table.setSize(3);
    QCOMPARE(table.color(1), QColor(Qt::green));
}

void TestQtPalette::setColorsKeepsTheEnds()
{
    QtPalette table(Qt::black, Qt::white);
    table.setColorAt(0.3, Qt::red);
    table.setColors(Qt::blue, Qt::yellow);
    // The inner stop at 0.3 is gone; setColors leaves just the two ends.
    QCOMPARE(table.stops.keys(), (QList<double>{0.0, 1.0}));
    table.setSize(2);
    QCOMPARE(table.color(0), QColor(Qt::blue));
    QCOMPARE(table.color(1), QColor(Qt::yellow));
}

void TestQtPalette::interpolateIsOpaque_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::newRow("opaque") << QColor(10, 20, 30) << QColor(200, 100, 50);
    // The alpha of the inputs must neither reach the result nor scale its colour channels.
    QTest::newRow("translucent") << QColor(10, 20, 30, 40) << QColor(200, 100, 50, 0);
}

void TestQtPalette::interpolateIsOpaque()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QtPalette table(Qt::black, Qt::white);
    const QColor start = table.interpolate(0, a, b);
    const QColor end = table.interpolate(1, a, b);
    QCOMPARE(channels(start), channels(a));
    QCOMPARE(channels(end), channels(b));
    QCOMPARE(start.alpha(), 255);
    QCOMPARE(end.alpha(), 255);
    const QColor middle = table.interpolate(0.5, a, b);
    QCOMPARE(middle.alpha(), 255);
    // Integer division rounds to nearest here: 211 / 2 gives 105, the exact midpoint of 10 and
    // 200.
    QCOMPARE(middle.red(), (10 + 200 + 1) / 2);
}

void TestQtPalette::tinyTables()
{
    QtPalette table(Qt::red, Qt::blue);
    // Before the first setSize there are no rows, and a lookup yields an invalid colour.
    QVERIFY(!table.color(0).isValid());
    table.setSize(0);
    QCOMPARE(table.size, 0);
    QVERIFY(!table.color(0).isValid());
    QVERIFY(!table.color(-1).isValid());
    // A single row gets the top colour.
    table.setSize(1);
    QCOMPARE(table.colors.size(), 1);
    QCOMPARE(table.color(0), QColor(Qt::red));
    QCOMPARE(table.color(5), QColor(Qt::red));
}

void TestQtPalette::resizeRebuildsTable()
{
    QtRain view(1, nullptr);
    QCOMPARE(viewTable(view)->size, view.height());
    QCOMPARE(viewTable(view)->stops.size(), 7);
    // Heights 1 and 0 are included on purpose: there the two ends coincide or do not exist, so the
    // end colours are compared only above 1.
    for (const QSize &size : {QSize(152, 112), QSize(10, 1), QSize(0, 0), QSize(640, 1080)}) {
        resizeNow(view, size);
        QCOMPARE(viewTable(view)->size, size.height());
        QCOMPARE(viewTable(view)->colors.size(), size.height());
        if (size.height() > 1) {
            QCOMPARE(viewTable(view)->colors.first(), QColor(Qt::red));
            QCOMPARE(viewTable(view)->colors.last(), QColor(148, 0, 211));
        }
    }
}

void TestQtPalette::rainbowDropTakesItsRowColour_data()
{
    QTest::addColumn<double>("tailY");
    QTest::addColumn<int>("entry");
    QTest::newRow("above the top") << -5.0 << 0;
    QTest::newRow("row 240") << 240.0 << 240;
    QTest::newRow("row 400.9") << 400.9 << 400;
}

void TestQtPalette::rainbowDropTakesItsRowColour()
{
    QFETCH(double, tailY);
    QFETCH(int, entry);
    QtRain view(1, nullptr);
    resizeNow(view, QSize(300, 481));
    QvDrop &drop = *view.drops.first();
    // Equal times mean the drop has not moved yet, so its tail is still at x0, y0. The direction
    // (0, 1) makes it a vertical streak.
    view.viewTime = 10;
    drop.spawnTime = 10;
    drop.x0 = 150;
    drop.y0 = tailY;
    drop.dx = 0;
    drop.dy = 1;
    drop.length = 16;

    QImage canvas(300, 600, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setPen(QPen(Qt::white, 2));
        drop.paintRainbow(*view.gradientTable, painter);
        // The pen keeps its width and carries the row colour.
        QCOMPARE(painter.pen().width(), 2);
        QCOMPARE(painter.pen().color(), view.gradientTable->colors.at(entry));
    }
    // The whole streak is one colour: the middle of the line is fully covered.
    const QColor expected = view.gradientTable->colors.at(entry);
    // Halfway along the 16 pixel streak: a tail at -5 is sampled at row 3, inside the canvas, and
    // one at 400.9 at row 408, which must still show the colour of row 400.
    const QColor seen = canvas.pixelColor(150, int(tailY + 8));
    QCOMPARE(seen.rgb(), expected.rgb());
}

QTEST_MAIN(TestQtPalette)
#include "tst_qtpalette.moc"
