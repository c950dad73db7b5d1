#include "hues.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {
const QString windowClass = QStringLiteral("Velloran");

// One RandR layout: screens with the ids the VNC server knows them by.
struct Layout
{
    QList<QRect> screens;
    QList<quint32> ids;
};

QList<QRect> byPosition(QList<QRect> rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y());
    });
    return rects;
}

const QRect wide(0, 0, 1920, 1080);
const QRect side(1920, 0, 1280, 1024);
const QRect sideSmaller(1920, 0, 1024, 768);
} // namespace

Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(QList<Layout>)

class TestScreensEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void windowsFollowScreens_data();
    void windowsFollowScreens();

private:
    QList<QRect> saverWindows(const XServer &x) const;
};

QList<QRect> TestScreensEndToEnd::saverWindows(const XServer &x) const
{
    QList<QRect> geometries;
    for (quint32 window : x.findWindows(windowClass))
        geometries.append(x.geometry(window));
    return byPosition(geometries);
}

void TestScreensEndToEnd::windowsFollowScreens_data()
{
    // The saver starts on the first layout; each later one is set while it
    // runs. focusOn: the screen (by index in the layout before the last step)
    // whose window holds the keyboard focus when the last step comes, or -1.
    QTest::addColumn<QList<Layout>>("layouts");
    QTest::addColumn<int>("focusOn");

    QTest::newRow("screen added") << QList<Layout>{{{wide}, {1}}, {{wide, side}, {1, 2}}} << -1;
    QTest::newRow("screen removed") << QList<Layout>{{{wide, side}, {1, 2}}, {{wide}, {1}}} << 1;
    // The first screen is the primary one, and its window has the focus.
    QTest::newRow("focused primary screen removed")
        << QList<Layout>{{{wide, side}, {1, 2}}, {{side}, {2}}} << 0;
    QTest::newRow("only screen resized") << QList<Layout>{{{wide}, {1}}, {{QRect(0, 0, 1280, 1024)}, {1}}} << -1;
    QTest::newRow("added, resized, removed, added again")
        << QList<Layout>{{{wide}, {1}},
                         {{wide, side}, {1, 2}},
                         {{wide, sideSmaller}, {1, 2}},
                         {{wide}, {1}},
                         {{wide, side}, {1, 3}}}
        << -1;
}

void TestScreensEndToEnd::windowsFollowScreens()
{
    QFETCH(QList<Layout>, layouts);
    QFETCH(int, focusOn);

    XServer x(XServer::Kind::Xvnc, QSize(1920, 1080));
    QVERIFY2(x.start(), qPrintable(x.error()));
    QVERIFY(x.setScreens(layouts.first().screens, layouts.first().ids));

    VelloranInstall install;
    QVERIFY(install.isValid());
    // Red rain cannot be mistaken for the server's own grey and black root.
    install.writeIni("[General]\ncolor=#ff0000\n");
    VelloranProcess saver;
    saver.setProcessEnvironment(x.environment());
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));

    for (int step = 0; step < layouts.size(); ++step) {
        const Layout &layout = layouts.at(step);
        if (step > 0) {
            if (step == layouts.size() - 1 && focusOn >= 0) {
                const QRect focused = layouts.at(step - 1).screens.at(focusOn);
                quint32 target = 0;
                for (quint32 window : x.findWindows(windowClass))
                    if (x.geometry(window) == focused)
                        target = window;
                QVERIFY(target);
                x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                    QString::number(target)});
                QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(),
                         QByteArray::number(target));
            }
            QVERIFY2(x.setScreens(layout.screens, layout.ids), qPrintable(QStringLiteral("step %1").arg(step)));
        }

        // Exactly one window per screen, each covering its screen.
        const QList<QRect> wanted = byPosition(layout.screens);
        QList<QRect> shown;
        const bool matched = waitUntil(
            [&] {
                shown = saverWindows(x);
                return shown == wanted;
            },
            20000);
        if (!matched)
            qWarning() << "step" << step << "screens" << wanted << "windows" << shown;
        QVERIFY(matched);

        // Every screen shows rain, the new ones included.
        QRect dark;
        const bool lit = waitUntil(
            [&] {
                const QImage shot = x.screenshot();
                for (const QRect &screen : layout.screens) {
                    if (!hues(shot.copy(screen)).contains(qRgb(255, 0, 0))) {
                        dark = screen;
                        return false;
                    }
                }
                return true;
            },
            10000);
        QVERIFY2(lit, qPrintable(QStringLiteral("no rain at step %1 on %2x%3+%4+%5")
                                     .arg(step)
                                     .arg(dark.width())
                                     .arg(dark.height())
                                     .arg(dark.x())
                                     .arg(dark.y())));
        QCOMPARE(saver.state(), QProcess::Running);
    }

    // A key still ends the saver, also when the focused window went away.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY(saver.waitForFinished(5000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QCOMPARE(saver.errorOutput(), QByteArray());
    QVERIFY(x.findWindows(windowClass).isEmpty());
}

QTEST_GUILESS_MAIN(TestScreensEndToEnd)
#include "tst_screens_e2e.moc"
