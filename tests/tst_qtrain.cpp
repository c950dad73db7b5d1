/*
 * Checks the rain view through its settings file, timers, painting and seeding. Views read the ini
 * file when they are made, so a test writes the file first, then constructs the view and inspects
 * it. Timer and paint tests either count events through a subclass or ask the event dispatcher
 * which timers it holds. Colour tests grab the view and examine its lit pixels, while seed tests
 * compare the values the drops start from.
 */
#include "besideini.h"
#include "litpixels.h"
#include "rain/qtpalette.h"
#include "rain/qtrain.h"
#include "rain/qvdrop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTime>
#include <QTimerEvent>

#include <utility>

namespace {
// Records which timers fire and how often the view paints.
class CountingRain : public QtRain
{
public:
    // Being a set, it holds a repeating timer once, so its size is the number of distinct timers
    // that have ticked.
    QSet<int> timerIds;
    // Counts every tick the view receives, including those of a timer that a test starts on it.
    int ticks = 0;
    int paints = 0;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        // Record first, then pass the event on, so that the view still behaves as a plain QtRain.
        timerIds.insert(event->timerId());
        ++ticks;
        QtRain::timerEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QtRain::paintEvent(event);
    }
};

// Colours found in a rendering: black background plus whatever the drops drew.
QSet<QRgb> litColours(const QImage &image)
{
    QSet<QRgb> colours;
    // The mask drops the alpha byte: opaque black is 0xff000000 and masks to 0, so it counts as
    // background.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0)
                colours.insert(image.pixel(x, y));
    return colours;
}
} // namespace

// Qt Test runs init() and cleanup() around each test, and around each row of a data-driven one, so
// no row sees the file of the row before it.
class TestQtRain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsPathBesideWritableExecutable();
    void missingFileGivesDefaults();
    void savedBytes();
    void handWrittenValues_data();
    void handWrittenValues();
    void roundTrip_data();
    void roundTrip();
    void saveKeepsOtherEntries();
    void sizeHints();
    void eachShowStartsATimer();
    void paintsStoredColour_data();
    void paintsStoredColour();
    void viewTimeFollowsTheClock();
    void repaintsEvery25Ms();
    void noFramesWhileDisplayOff();
    void seedIsTheTimeOfDay();
    void defaultSeedComesFromTheClock();
    void windowsMadeInDifferentMillisecondsDiffer();
};

void TestQtRain::init()
{
    // Also covers a file left behind by a run that was cut short. The result is ignored because
    // the file is usually absent.
    QFile::remove(iniPath());
}

void TestQtRain::cleanup()
{
    QFile::remove(iniPath());
}

void TestQtRain::settingsPathBesideWritableExecutable()
{
    QtRain view;
    QCOMPARE(view.iniPath, iniPath());
    // Saving must neither switch to another path nor fail to create the file, hence the second
    // look at iniPath.
    view.saveSettings();
    QCOMPARE(view.iniPath, iniPath());
    QVERIFY(QFile::exists(iniPath()));
}

void TestQtRain::missingFileGivesDefaults()
{
    QtRain view;
    QCOMPARE(view.color, QColor(Qt::white));
    QCOMPARE(view.rainbow, false);
    // Falling back to the defaults must not write them out.
    QVERIFY(!QFile::exists(view.iniPath));
}

void TestQtRain::savedBytes()
{
    QtRain view;
    view.saveSettings();
    // A round trip would still pass if writing and reading changed together. Comparing the whole
    // text catches a change in the stored form itself.
    QCOMPARE(readIni(),
             QByteArray("[General]\n"
                        "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                        "rainbow=false\n"));
}

void TestQtRain::handWrittenValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("rainbow");

    QTest::newRow("#ff0000") << QByteArray("[General]\ncolor=#ff0000\n") << QColor(255, 0, 0) << false;
    QTest::newRow("red") << QByteArray("[General]\ncolor=red\n") << QColor(255, 0, 0) << false;
    // Short form: each digit is doubled, so #f00 equals #ff0000.
    QTest::newRow("#f00") << QByteArray("[General]\ncolor=#f00\n") << QColor(255, 0, 0) << false;
    // Five hex digits match none of the forms QColor parses, so the result is an invalid colour,
    // not the default white.
    QTest::newRow("#12345") << QByteArray("[General]\ncolor=#12345\n") << QColor() << false;
    QTest::newRow("not a colour") << QByteArray("[General]\ncolor=drizzle\n") << QColor() << false;
    QTest::newRow("empty colour") << QByteArray("[General]\ncolor=\n") << QColor() << false;
    // With eight digits the first pair is alpha: 0x80 is 128.
    QTest::newRow("#80ff0000, alpha first") << QByteArray("[General]\ncolor=#80ff0000\nrainbow=false\n")
                                            << QColor(255, 0, 0, 128) << false;
    // From here on the rows vary the flag: an empty value, 0 and false in any letter case mean
    // false, and the other texts tried mean true.
    QTest::newRow("rainbow=1") << QByteArray("[General]\ncolor=#00ff00\nrainbow=1\n") << QColor(0, 255, 0) << true;
    QTest::newRow("rainbow=TRUE") << QByteArray("[General]\ncolor=#00ff00\nrainbow=TRUE\n") << QColor(0, 255, 0)
                                  << true;
    QTest::newRow("rainbow=yes") << QByteArray("[General]\ncolor=#00ff00\nrainbow=yes\n") << QColor(0, 255, 0)
                                 << true;
    QTest::newRow("rainbow=FALSE") << QByteArray("[General]\ncolor=#00ff00\nrainbow=FALSE\n") << QColor(0, 255, 0)
                                   << false;
    QTest::newRow("rainbow=0") << QByteArray("[General]\ncolor=#00ff00\nrainbow=0\n") << QColor(0, 255, 0) << false;
    QTest::newRow("rainbow empty") << QByteArray("[General]\ncolor=#00ff00\nrainbow=\n") << QColor(0, 255, 0)
                                   << false;
    // A file holding only the flag leaves no colour at all.
    QTest::newRow("only rainbow=true") << QByteArray("[General]\nrainbow=true\n") << QColor() << true;
    // An existing but empty file differs from a missing one: the colour is invalid here, white
    // there.
    QTest::newRow("empty file") << QByteArray() << QColor() << false;
}

void TestQtRain::handWrittenValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, color);
    QFETCH(bool, rainbow);
    QVERIFY(writeIni(file));
    QtRain view;
    // Validity is compared by itself because an invalid QColor also reports the rgba of opaque
    // black, so comparing rgba alone could not tell the two apart.
    QCOMPARE(view.color.isValid(), color.isValid());
    if (color.isValid())
        QCOMPARE(view.color.rgba(), color.rgba());
    QCOMPARE(view.rainbow, rainbow);
}

void TestQtRain::roundTrip_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("rainbow");
    QTest::newRow("opaque") << QColor(12, 34, 56) << true;
    QTest::newRow("translucent") << QColor(200, 100, 50, 77) << false;
    QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << true;
    // An invalid colour is stored as its text form, opaque black: it was
    // drawn black on black before and still is.
    QTest::newRow("invalid") << QColor() << false;
}

void TestQtRain::roundTrip()
{
    QFETCH(QColor, color);
    QFETCH(bool, rainbow);
    {
        // The writer is gone before the reader is made, so the values can reach the reader only
        // through the saved settings.
        QtRain writer;
        writer.color = color;
        writer.rainbow = rainbow;
        writer.saveSettings();
    }
    QtRain reader;
    QCOMPARE(reader.rainbow, rainbow);
    // Holds for the invalid row too, since what was saved for it is a real colour.
    QVERIFY(reader.color.isValid());
    QCOMPARE(reader.color.rgba(), color.isValid() ? color.rgba() : qRgb(0, 0, 0));
}

void TestQtRain::saveKeepsOtherEntries()
{
    // This file has no colour, so the view sets one before saving. An unknown key and a foreign
    // group must survive, and the flag must come back as it was read.
    QVERIFY(writeIni("[General]\nrainbow=true\nzeal=7\n[Other]\nkey=value\n"));
    QtRain view;
    view.color = Qt::blue;
    view.saveSettings();
    const QByteArray saved = readIni();
    QVERIFY(saved.contains("zeal=7"));
    QVERIFY(saved.contains("[Other]\nkey=value"));
    QVERIFY(saved.contains("rainbow=true"));
    QVERIFY(saved.contains("color=@Variant("));
}

void TestQtRain::sizeHints()
{
    QtRain view;
    // The sizes below are stated for 96 DPI: 144 x 96 is 1.5 by 1 inches and 288 x 192 is 3 by 2
    // inches.
    QCOMPARE(view.logicalDpiX(), 96);
    QCOMPARE(view.minimumSizeHint(), QSize(144, 96));
    QCOMPARE(view.sizeHint(), QSize(288, 192));
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TestQtRain::eachShowStartsATimer()
{
    CountingRain view;
    view.resize(100, 80);
    // Four intervals of 25 ms pass, enough for a timer started too early to show itself.
    QTest::qWait(100);
    QVERIFY(view.timerIds.isEmpty());

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.timerIds.size(), 1);
    // Counting from here leaves out the paints of the first exposure; three more show that the
    // timer keeps repainting.
    const int paintsBefore = view.paints;
    QTRY_VERIFY(view.paints >= paintsBefore + 3);

    // Hiding does not end the first timer, so the next show adds a second one and the set grows to
    // two ids.
    view.hide();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.timerIds.size(), 2);
    // Eight more intervals, in which a third timer would have ticked.
    QTest::qWait(200);
    QCOMPARE(view.timerIds.size(), 2);
}

void TestQtRain::paintsStoredColour_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("hue");
    QTest::newRow("no file: white") << QByteArray() << QColor(Qt::white);
    QTest::newRow("red") << QByteArray("[General]\ncolor=red\n") << QColor(Qt::red);
    QTest::newRow("#12345: nothing") << QByteArray("[General]\ncolor=#12345\n") << QColor();
}

void TestQtRain::paintsStoredColour()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, hue);
    // An empty array means no file at all here, unlike in handWrittenValues(), which passes it to
    // writeIni().
    if (!file.isEmpty())
        QVERIFY(writeIni(file));
    QtRain view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Wait until some drop has fallen into view, by its own position.
    auto dropInView = [&] {
        // Start height plus the distance fallen since the drop appeared; above 0 it has passed the
        // top edge. With y0 = -50 and speed * dy = 0.1 that happens after 500 ms.
        for (const auto &drop : std::as_const(view.drops))
            if (drop->y0 + (view.time() - drop->spawnTime) * drop->speed * drop->dy > 0)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(dropInView(), 10000);
    const QSet<QRgb> colours = litColours(view.grab().toImage());
    if (!hue.isValid()) {
        // A drop is in view by now, so the lack of lit pixels comes from its colour and not from
        // an empty scene.
        QVERIFY(colours.isEmpty());
        return;
    }
    QVERIFY(!colours.isEmpty());
    // Antialiased edges are the colour scaled towards black.
    for (QRgb c : colours) {
        // Scaling by the peak undoes the dimming: an edge pixel (128, 0, 0) with peak 128 gives
        // 128 * 255 / 128 = 255. The exact comparison works because the hues used have channels of
        // 0 or 255; one in between would suffer from rounding.
        const int top = peak(c);
        QCOMPARE(qRed(c) * 255 / top, hue.red());
        QCOMPARE(qGreen(c) * 255 / top, hue.green());
        QCOMPARE(qBlue(c) * 255 / top, hue.blue());
    }
}

void TestQtRain::viewTimeFollowsTheClock()
{
    QtRain view;
    view.resize(100, 100);
    QCOMPARE(view.time(), 0.0);
    QTest::qWait(120);
    // A view that was never shown has no repaint timer, so the grab is what draws a frame. The
    // bounds lie below the waits to leave room for coarse clocks.
    view.grab();
    const double first = view.time();
    QVERIFY(first >= 100);
    // The time is a double but counts whole milliseconds, so the cast to an integer loses nothing.
    QCOMPARE(first, double(qint64(first)));
    QTest::qWait(50);
    view.grab();
    QVERIFY(view.time() >= first + 40);
}

// The repaint timer's interval, as the event loop holds it: no timing.
void TestQtRain::repaintsEvery25Ms()
{
    QtRain view;
    view.resize(100, 80);
    QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(&view).isEmpty());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(&view);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().interval, 25);
}

// With the display off the view's timers stop and no frame is drawn; back
// on, one comes at once, before any tick, the clock has run on meanwhile,
// and as many 25 ms timers run as before.
void TestQtRain::noFramesWhileDisplayOff()
{
    CountingRain view;
    view.resize(100, 80);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A second show gives the view two timers, so the test can tell restoring all of them from
    // starting just one.
    view.hide();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.paints >= 2);
    auto *dispatcher = QAbstractEventDispatcher::instance();
    QCOMPARE(dispatcher->registeredTimers(&view).size(), 2);

    view.setDisplayOff(true);
    QVERIFY(view.displayOff());
    // Checked before any event is processed: the timers must be gone when the call returns.
    QVERIFY(dispatcher->registeredTimers(&view).isEmpty());
    // A frame asked for before still lands; then none.
    QCoreApplication::sendPostedEvents();
    // The baselines are taken after the flush, or the frame still pending would be counted as
    // drawn while off.
    const int paintsOff = view.paints;
    const int ticksOff = view.ticks;
    const double timeOff = view.time();
    QTest::qWait(200);
    QCOMPARE(view.paints, paintsOff);
    QCOMPARE(view.ticks, ticksOff);
    // Another timer's tick asks for no frame either.
    const int other = view.startTimer(10);
    QTRY_VERIFY(view.ticks > ticksOff);
    // Removed so that it is not among the timers counted below.
    view.killTimer(other);
    // Delivers a repaint that the extra ticks might have queued, which would otherwise go
    // unnoticed.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(view.paints, paintsOff);

    view.setDisplayOff(false);
    QVERIFY(!view.displayOff());
    // The repaint is asked for at once, not at the next tick.
    QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    // The event loop has not run since the display came back, so no tick can have caused this
    // frame.
    QCOMPARE(view.paints, paintsOff + 1);
    QVERIFY(view.time() >= timeOff + 200);
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&view);
    QCOMPARE(timers.size(), 2);
    for (const auto &timer : timers)
        QCOMPARE(timer.interval, 25);
    QTRY_VERIFY(view.paints >= paintsOff + 3);
}

// The local time of day in milliseconds, read just before and after
// reading the seed (a read across midnight is repeated).
void TestQtRain::seedIsTheTimeOfDay()
{
    for (;;) {
        const int before = QTime::currentTime().msecsSinceStartOfDay();
        const quint32 seed = QtRain::timeOfDaySeed();
        const int after = QTime::currentTime().msecsSinceStartOfDay();
        if (after < before)
            continue;
        // The seed is the count itself: half a second past noon gives 43200500. The bounds are
        // inclusive because all three reads may fall in the same millisecond.
        QVERIFY2(seed >= quint32(before) && seed <= quint32(after),
                 qPrintable(QStringLiteral("%1 not within %2..%3").arg(seed).arg(before).arg(after)));
        return;
    }
}

namespace {
// What each drop of a view starts from: everything its generator chose.
QList<QList<double>> dropParameters(const QtRain &view)
{
    QList<QList<double>> parameters;
    // One inner list per drop, in the view's order, so two views compare equal only with the same
    // number of drops and exactly the same values.
    for (const auto &drop : view.drops)
        parameters.append({drop->length, drop->speed, drop->dx, drop->dy, drop->x0, drop->y0});
    return parameters;
}
} // namespace

// A view made without a seed draws the drops of the millisecond it was made
// in: one of the views seeded with the milliseconds its making spanned
// matches it, however long that took.
void TestQtRain::defaultSeedComesFromTheClock()
{
    for (;;) {
        const quint32 before = quint32(QTime::currentTime().msecsSinceStartOfDay());
        QtRain view;
        const quint32 after = quint32(QTime::currentTime().msecsSinceStartOfDay());
        if (after < before)
            continue; // across midnight
        // Several drops make a chance match between different seeds unlikely.
        QVERIFY(view.drops.size() > 1);
        QList<quint32> matching;
        for (quint32 seed = before; seed <= after; ++seed) {
            QtRain seeded(seed, nullptr);
            // The number of drops can depend on the size, so differing sizes would spoil the
            // comparison.
            QCOMPARE(seeded.size(), view.size());
            if (dropParameters(seeded) == dropParameters(view))
                matching.append(seed);
        }
        // If the making spanned 5000 to 5002, three seeds are tried and one must match. None would
        // mean another source for the seed; more than one, that neighbouring seeds give the same
        // rain.
        QCOMPARE(matching.size(), 1);
        return;
    }
}

// Two windows made in different milliseconds draw different rain.
void TestQtRain::windowsMadeInDifferentMillisecondsDiffer()
{
    QtRain first;
    const int firstMs = QTime::currentTime().msecsSinceStartOfDay();
    // firstMs is read after the first view is made, so once the clock has left it the second view
    // gets another seed. Testing for inequality also works across midnight, when the count drops
    // back to 0.
    QTRY_VERIFY(QTime::currentTime().msecsSinceStartOfDay() != firstMs);
    QtRain second;
    for (QtRain *view : {&first, &second})
        view->resize(300, 200);
    // With equal counts, the difference found next lies in the drops' values and not in their
    // number.
    QCOMPARE(first.drops.size(), second.drops.size());
    QVERIFY(dropParameters(first) != dropParameters(second));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestQtRain)
#include "tst_qtrain.moc"
