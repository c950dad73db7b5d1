#include "saver/qtmain.h"
#include "saver/savermode.h"
#include "saver/saverscreens.h"
#include "watchdog.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QMouseEvent>

#include <utility>


namespace {
// The offscreen platform has no pointer to move, so deliver the event itself.
void move(QWidget *widget, const QPoint &pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

class TestSaverMode : public QObject
{
    Q_OBJECT

private slots:
    void noScreenEndsAtOnce();
    void oneWindowPerScreen();
    void inputEndsTheLoop_data();
    void inputEndsTheLoop();
    void elevenMovesAreAbsorbed();
    void removedScreenLosesItsWindow();
    void hostConventions_data();
    void hostConventions();
    void conventionsByPlatform_data();
    void conventionsByPlatform();
};

void TestSaverMode::noScreenEndsAtOnce()
{
    QList<QSharedPointer<QtMain>> windows;
    // Should the loop be entered after all, this ends it with a tell-tale code.
    const auto guard = watchdog(3000, 99);
    QCOMPARE(runSaver(windows, {}), 0);
    QVERIFY(windows.isEmpty());
}

void TestSaverMode::oneWindowPerScreen()
{
    QList<QSharedPointer<QtMain>> windows;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QVERIFY(!screens.isEmpty());
    // Nothing but input ends the loop: it runs until the watchdog's code.
    const auto guard = watchdog(300, 42);
    // A screen announced twice still gets one window.
    QCOMPARE(runSaver(windows, screens + screens), 42);
    QCOMPARE(windows.size(), screens.size());
    for (const auto &window : std::as_const(windows)) {
        QVERIFY(window->isFullScreen());
        QCOMPARE(window->geometry(), screens.first()->geometry());
        QCOMPARE(window->cursor().shape(), Qt::BlankCursor);
        QCOMPARE(window->focusPolicy(), Qt::StrongFocus);
        QVERIFY(window->hasMouseTracking());
        // Drops were rebuilt for the screen before the first frame.
        const QSize size = screens.first()->geometry().size();
        QCOMPARE(window->drops.size(), (size.width() + size.height()) / 8 + 1);
    }
}

void TestSaverMode::inputEndsTheLoop_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("key") << "key";
    QTest::newRow("left press") << "left";
    QTest::newRow("right press") << "right";
    QTest::newRow("twelve moves") << "moves";
}

void TestSaverMode::inputEndsTheLoop()
{
    QFETCH(QString, input);
    QtMain window;
    window.resize(320, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTimer::singleShot(0, &window, [&] {
        if (input == QLatin1String("key"))
            QTest::keyClick(&window, Qt::Key_A);
        else if (input == QLatin1String("left"))
            QTest::mousePress(&window, Qt::LeftButton);
        else if (input == QLatin1String("right"))
            QTest::mousePress(&window, Qt::RightButton);
        else
            for (int i = 0; i < 12; ++i)
                move(&window, QPoint(10 + i, 10 + i));
    });
    const auto guard = watchdog(3000, 99);
    QCOMPARE(QApplication::exec(), 0);
}

void TestSaverMode::elevenMovesAreAbsorbed()
{
    QtMain first;
    QtMain second;
    for (QtMain *window : {&first, &second}) {
        window->resize(320, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    int result = -1;
    QTimer::singleShot(0, [&] {
        for (QtMain *window : {&first, &second})
            for (int i = 0; i < 11; ++i)
                move(window, QPoint(20 + i, 20 + i));
        // The counts belong to each window: eleven in each end nothing.
    });
    const auto guard = watchdog(300, 42);
    result = QApplication::exec();
    QCOMPARE(result, 42);
    QCOMPARE(first.mouseMoves, 11);
    QCOMPARE(second.mouseMoves, 11);
}

void TestSaverMode::removedScreenLosesItsWindow()
{
    QList<QSharedPointer<QtMain>> windows;
    QScreen *screen = QGuiApplication::primaryScreen();
    SaverScreens saverScreens(windows);
    saverScreens.addScreen(screen);
    QCOMPARE(windows.size(), 1);
    QPointer<QtMain> window = windows.first().data();
    QCOMPARE(saverScreens.windowFor(screen), window.data());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // The screen goes while the window is inside its own mouse handler, with
    // more events queued for it: the handler must finish on a live window.
    struct RemoveOnMove : QObject
    {
        SaverScreens *saverScreens;
        QScreen *screen;
        RemoveOnMove(SaverScreens *saverScreens, QScreen *screen) : saverScreens(saverScreens), screen(screen) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseMove)
                saverScreens->removeScreen(screen);
            return false;
        }
    } remover(&saverScreens, screen);
    window->installEventFilter(&remover);
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest));
    move(window, QPoint(5, 5));
    QVERIFY(window);
    QCOMPARE(window->mouseMoves, 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(saverScreens.windowFor(screen), nullptr);

    // The list lets go of it on the next pass, and without a screen left the
    // loop ends with 0 rather than the watchdog's code.
    const auto guard = watchdog(3000, 99);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(windows.isEmpty());
    QVERIFY(!window);
}

void TestSaverMode::hostConventions_data()
{
    QTest::addColumn<bool>("windows");
    QTest::newRow("Windows host") << true;
    QTest::newRow("Linux host") << false;
}

void TestSaverMode::hostConventions()
{
    QFETCH(bool, windows);
    SaverConventions conventions;
    conventions.topmost = windows;
    conventions.endOnLostActivation = windows;
    QList<QSharedPointer<QtMain>> list;
    // Once the windows are up, the application has the activation and then
    // loses it to another program, for longer than activation takes to move
    // between windows.
    QTimer::singleShot(0, [] { emit qApp->applicationStateChanged(Qt::ApplicationActive); });
    QTimer::singleShot(2500, [] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); });
    int topmostWindows = 0;
    QTimer::singleShot(100, [&] {
        for (const auto &window : std::as_const(list))
            topmostWindows += window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0;
    });
    const auto guard = watchdog(5000, 42);
    QCOMPARE(runSaver(list, QGuiApplication::screens(), conventions), windows ? 0 : 42);
    QCOMPARE(topmostWindows, windows ? QGuiApplication::screens().size() : 0);
}

void TestSaverMode::conventionsByPlatform_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("endOnFocusLoss");
    QTest::addColumn<bool>("endOnLostActivation");
    // Only X11 has the saver end when asked to; it never stacks it on top.
    QTest::newRow("X11, asked") << "xcb" << true << true;
    QTest::newRow("X11") << "xcb" << false << false;
    QTest::newRow("Wayland, asked") << "wayland" << true << false;
    QTest::newRow("Wayland EGL, asked") << "wayland-egl" << true << false;
    QTest::newRow("Wayland") << "wayland" << false << false;
    QTest::newRow("offscreen, asked") << "offscreen" << true << false;
}

void TestSaverMode::conventionsByPlatform()
{
    QFETCH(QString, platform);
    QFETCH(bool, endOnFocusLoss);
    QFETCH(bool, endOnLostActivation);
    const SaverConventions conventions = saverConventionsFor(platform, endOnFocusLoss);
    QCOMPARE(conventions.endOnLostActivation, endOnLostActivation);
    QVERIFY(!conventions.topmost);
    // What this process runs on: the offscreen platform.
    QCOMPARE(saverConventions(endOnFocusLoss).endOnLostActivation, false);
}

QTEST_MAIN(TestSaverMode)
#include "tst_savermode.moc"
