#include "besideini.h"
#include "rain/qtrain.h"
#include "rain/qvdrop.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTest>

#include <cmath>
#include <utility>

namespace {
// Whether value is one of the drop's random draws: a whole thousandth from
// 0 to 0.999.
bool isDraw(double value)
{
    const double thousandths = value * 1000;
    return thousandths > -1e-6 && thousandths < 999 + 1e-6 && std::abs(thousandths - std::round(thousandths)) < 1e-6;
}

// Whether dx / dy is some lean / fall with lean = 0.25 x a draw and
// fall = 1 + a draw: with fall = f / 1000, lean = 0.25 x a / 1000 for
// a = 4 x ratio x f, a whole number from 0 to 999.
bool isLeanOverFall(double ratio)
{
    for (int f = 1000; f < 2000; ++f) {
        const double a = 4 * ratio * f;
        if (a < 999.5 && std::abs(a - std::round(a)) < 1e-7)
            return true;
    }
    return false;
}

bool anyLitPixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

class TestQvDrop : public QObject
{
    Q_OBJECT

private slots:
    void seededParameters_data();
    void seededParameters();
    void sameSeedSameRain();
    void randomIsAThousandth();
    void respawnBoundaries_data();
    void respawnBoundaries();
    void closedFormPosition();
    void emptyViewHoldsOneDrop();
    void resizeReplacesDrops();
};

void TestQvDrop::seededParameters_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QSize>("size");
    QTest::newRow("seed 0, 800x600") << 0u << QSize(800, 600);
    QTest::newRow("seed 12345, 1000x500") << 12345u << QSize(1000, 500);
    QTest::newRow("seed 86399999, 152x112") << 86399999u << QSize(152, 112);
}

void TestQvDrop::seededParameters()
{
    QFETCH(quint32, seed);
    QFETCH(QSize, size);
    QtRain view(seed, nullptr);

    // Construction draws for the initial size, the resize for the new one.
    for (const QSize &phase : {view.size(), size}) {
        if (phase != view.size())
            resizeNow(view, phase);
        const double w = phase.width();
        const double h = phase.height();
        QCOMPARE(view.drops.size(), (phase.width() + phase.height()) / 8 + 1);
        double leftmost = 1;
        double rightmost = 0;
        for (const auto &drop : std::as_const(view.drops)) {
            // length = (r + 1) x 0.02 H, speed = (r + 1) x 0.00015 H, x0 = W r
            // for draws r, and the tail starts one length above the top.
            QVERIFY2(isDraw(drop->length / (0.02 * h) - 1), qPrintable(QString::number(drop->length)));
            QVERIFY2(isDraw(drop->speed / (0.00015 * h) - 1), qPrintable(QString::number(drop->speed)));
            QVERIFY2(isDraw(drop->x0 / w), qPrintable(QString::number(drop->x0)));
            QCOMPARE(drop->y0, -drop->length);
            QCOMPARE(drop->spawnTime, 0.0);
            // A unit direction leaning right by lean / fall.
            QVERIFY(qFuzzyCompare(drop->dx * drop->dx + drop->dy * drop->dy, 1.0));
            QVERIFY(drop->dx >= 0 && drop->dx <= 0.243);
            QVERIFY2(isLeanOverFall(drop->dx / drop->dy), qPrintable(QString::number(drop->dx / drop->dy, 'g', 17)));
            leftmost = qMin(leftmost, drop->x0 / w);
            rightmost = qMax(rightmost, drop->x0 / w);
        }
        // Drawn, not constant: the drops spread across the width.
        QVERIFY(leftmost < 0.2 && rightmost > 0.8);
    }
}

void TestQvDrop::sameSeedSameRain()
{
    QtRain first(777, nullptr);
    QtRain second(777, nullptr);
    QtRain other(778, nullptr);
    QCOMPARE(first.drops.size(), second.drops.size());
    bool differs = false;
    for (int i = 0; i < first.drops.size(); ++i) {
        QCOMPARE(first.drops.at(i)->x0, second.drops.at(i)->x0);
        QCOMPARE(first.drops.at(i)->length, second.drops.at(i)->length);
        differs = differs || first.drops.at(i)->x0 != other.drops.at(i)->x0;
    }
    QVERIFY(differs);
}

void TestQvDrop::randomIsAThousandth()
{
    QtRain view(99, nullptr);
    QvDrop *drop = view.drops.first().data();
    for (int i = 0; i < 2000; ++i) {
        const double r = drop->random();
        QVERIFY(r >= 0 && r <= 0.999);
        QCOMPARE(std::round(r * 1000) * 0.001, r);
    }
}

void TestQvDrop::respawnBoundaries_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("drawn");
    // The view is 200 x 100.
    QTest::newRow("inside") << 50.0 << 50.0 << true;
    QTest::newRow("tail at y = H") << 50.0 << 100.0 << false;
    QTest::newRow("tail just above H") << 50.0 << 99.999 << true;
    QTest::newRow("tail at x = W") << 200.0 << 50.0 << false;
    QTest::newRow("tail just left of W") << 199.999 << 50.0 << true;
    QTest::newRow("left of the view") << -0.5 << 50.0 << false;
    QTest::newRow("above the top") << 50.0 << -5.0 << true;
}

void TestQvDrop::respawnBoundaries()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, drawn);

    QtRain view(5, nullptr);
    resizeNow(view, QSize(200, 100));
    view.viewTime = 1000;
    QvDrop &drop = *view.drops.first();
    drop.spawnTime = 1000; // no distance travelled yet: the tail is (x0, y0)
    drop.x0 = x;
    drop.y0 = y;
    drop.length = 20;
    drop.dx = 0.0;
    drop.dy = 1.0;

    // A canvas larger than the view shows streaks that run past its edges.
    QImage canvas(300, 200, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.translate(50, 50);
        painter.setPen(QPen(Qt::white, 2));
        drop.paint(painter);
    }
    QCOMPARE(anyLitPixel(canvas), drawn);
    if (drawn) {
        QCOMPARE(drop.x0, x);
        QCOMPARE(drop.y0, y);
    } else {
        // Respawned above the top edge at the current view time.
        QCOMPARE(drop.spawnTime, 1000.0);
        QCOMPARE(drop.y0, -drop.length);
        QVERIFY(drop.length >= 2 && drop.length < 4);
    }
}

void TestQvDrop::closedFormPosition()
{
    // All draws 0 in a 1000 x 500 view: length 10, speed 0.075, straight down.
    QtRain view(1, nullptr);
    resizeNow(view, QSize(1000, 500));
    QvDrop &drop = *view.drops.first();
    drop.length = 10;
    drop.speed = 0.075;
    drop.dx = 0;
    drop.dy = 1;
    drop.x0 = 500;
    drop.y0 = -10;
    drop.spawnTime = 0;

    for (double t : {400.0, 4000.0}) {
        view.viewTime = t;
        QImage canvas(1000, 500, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            painter.setPen(QPen(Qt::white, 2));
            drop.paint(painter);
        }
        const double head = 0.075 * t;
        QVERIFY(qGray(canvas.pixel(500, int(head - 5))) > 0);
        QCOMPARE(qGray(canvas.pixel(500, int(head + 3))), 0);
        QCOMPARE(qGray(canvas.pixel(500, int(head - 13))), 0);
    }
}

void TestQvDrop::emptyViewHoldsOneDrop()
{
    QtRain view(3, nullptr);
    resizeNow(view, QSize(0, 0));
    QCOMPARE(view.drops.size(), 1);
    const QvDrop &drop = *view.drops.first();
    QCOMPARE(drop.length, 0.0);
    QCOMPARE(drop.speed, 0.0);
    // Painting a 0 x 0 view respawns every drop without drawing or crashing.
    view.viewTime = 50;
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    view.drops.first()->paint(painter);
    QCOMPARE(view.drops.first()->spawnTime, 50.0);
    QVERIFY(!anyLitPixel(canvas));
}

void TestQvDrop::resizeReplacesDrops()
{
    QtRain view(11, nullptr);
    resizeNow(view, QSize(800, 600));
    QCOMPARE(view.drops.size(), 176);
    view.viewTime = 1234;
    QList<QvDrop *> before;
    for (const auto &drop : std::as_const(view.drops))
        before.append(drop.data());

    resizeNow(view, QSize(1920, 1080));
    QCOMPARE(view.drops.size(), 376);
    for (const auto &drop : std::as_const(view.drops)) {
        QVERIFY(drop->y0 < 0);
        QCOMPARE(drop->y0, -drop->length);
        QCOMPARE(drop->spawnTime, 1234.0);
        QVERIFY(drop->x0 < 1920);
    }
    // The old drops are gone, not kept as children of the view.
    QCOMPARE(view.findChildren<QvDrop *>().size(), 376);
}

QTEST_MAIN(TestQvDrop)
#include "tst_qvdrop.moc"
