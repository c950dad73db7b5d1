/*
 * Runs the installed program on a private X server and works its settings dialog as a user would,
 * with keys and clicks from xdotool. Each test builds its own server, installation and process, so
 * none sees another's settings. The helpers find windows by title, read size hints and look for
 * patches of one colour in screenshots. What the program stored is checked by comparing the whole
 * ini file after it has exited.
 */
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// What closing the dialog writes when there was no file before. The tests compare it byte for
// byte, so the order of the keys counts as well. The doubled backslashes are single ones in the
// file.
const QByteArray freshFile("[General]\n"
                           "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                           "rainbow=false\n");

// Returns 0 if no such window shows up in time, which callers have to check; 0 is not a valid
// window id in X. If several windows have the title, the first one found is returned.
quint32 waitForWindowTitled(const XServer &x, const QString &title)
{
    QList<quint32> ids;
    waitUntil([&] {
        ids = x.findWindowsTitled(title);
        return !ids.isEmpty();
    });
    return ids.value(0);
}

// "program specified minimum/maximum size: W by H" of WM_NORMAL_HINTS.
QSize sizeHint(const XServer &x, quint32 window, const QString &which)
{
    const QString hints = QString::fromLocal8Bit(x.tool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_NORMAL_HINTS")}));
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("program specified %1 size: (\\d+) by (\\d+)").arg(which)).match(hints);
    // A missing hint gives an invalid size, which differs from any size a window could have.
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// The area of the image filled solidly with colour: every pixel whose 5 x 5
// neighbourhood has that colour alone, within the given part of the image.
// Rain streaks are thinner than that, so only a swatch qualifies.
QRect solidArea(const QImage &image, QRgb colour, const QRect &within)
{
    QRect area;
    // Shrunk by 2 on each side so that the 5 x 5 neighbourhood of every pixel tested stays inside
    // both the image and the given part.
    const QRect inner = within.intersected(image.rect()).adjusted(2, 2, -2, -2);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            bool solid = true;
            for (int dy = -2; dy <= 2 && solid; ++dy)
                for (int dx = -2; dx <= 2 && solid; ++dx)
                    solid = image.pixel(x + dx, y + dy) == colour;
            // The result is the bounding box of all such pixels. A 20x10 patch at 100,50 gives
            // 16x6 at 102,52, with the same centre; two patches apart would give one box around
            // both.
            if (solid)
                area |= QRect(x, y, 1, 1);
        }
    }
    // Empty when nothing qualified, also for the null image of a failed screenshot, so callers can
    // simply try again.
    return area;
}

// The point is in screen coordinates, as geometry() and a screenshot of the root window give them.
void clickAt(const XServer &x, const QPoint &point)
{
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                       QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Gives the window the keyboard focus (there is no window manager) and types.
void keyInto(const XServer &x, quint32 window, const QString &key)
{
    // The key below is sent to whichever window has the focus, so --sync waits until the change
    // has taken place.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}
} // namespace

class TestConfigurationEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void closingStores_data();
    void closingStores();
    void aboutBoxFromKeyboard();
    void pickedColourShowsOnSwatch();
};

void TestConfigurationEndToEnd::closingStores_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // Null, not merely empty: closingStores writes a file beforehand only when this value is not
    // null.
    const QByteArray none;
    // These four rows expect the same file, so neither the way the dialog is opened nor the key
    // that closes it may make a difference.
    QTest::newRow("no argument, Escape") << QStringList() << "Escape" << none << freshFile;
    QTest::newRow("/c, Enter") << QStringList{"/c"} << "Return" << none << freshFile;
    QTest::newRow("/c:123, Escape") << QStringList{"/c:123"} << "Escape" << none << freshFile;
    QTest::newRow("/a, Enter") << QStringList{"/a"} << "Return" << none << freshFile;
    // A stored choice is written back as loaded.
    QTest::newRow("/c, stored, Escape")
        << QStringList{"/c"} << "Escape" << QByteArray("[General]\ncolor=red\nrainbow=true\n")
        << QByteArray("[General]\n"
                      "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\0\\0\\0\\0\\0\\0)\n"
                      "rainbow=true\n");
}

void TestConfigurationEndToEnd::closingStores()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    // Declared before the process, and so destroyed after it: the display outlives the program
    // even when a failed check returns early.
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    if (!before.isNull())
        install.writeIni(before);

    VelloranProcess velloran;
    velloran.setProcessEnvironment(x.environment());
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForStarted(5000));
    const quint32 window = waitForWindowTitled(x, QStringLiteral("Settings"));
    QVERIFY2(window != 0, "no Settings window");
    // Exactly this one window may be visible, so a saver window opened besides the dialog would
    // fail here.
    QCOMPARE(x.findWindows(QStringLiteral("Velloran")), QList<quint32>{window});

    // Fixed size: the window manager is asked for equal minimum and maximum.
    const QSize minimum = sizeHint(x, window, QStringLiteral("minimum"));
    // Checked first because two missing hints would compare equal below.
    QVERIFY(minimum.isValid());
    QCOMPARE(sizeHint(x, window, QStringLiteral("maximum")), minimum);
    QCOMPARE(x.geometry(window).size(), minimum);

    // Nothing is written while the dialog is open.
    QTest::qWait(300);
    QCOMPARE(velloran.state(), QProcess::Running);
    // For the rows without a file, this expects that there is still nothing to read.
    QCOMPARE(install.readIni(), before);

    keyInto(x, window, key);
    QVERIFY(velloran.waitForFinished(15000));
    // An exit code has meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(install.readIni(), after);
}

void TestConfigurationEndToEnd::aboutBoxFromKeyboard()
{
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    VelloranProcess velloran;
    velloran.setProcessEnvironment(x.environment());
    velloran.start(install.program(), {QStringLiteral("/c")});
    QVERIFY(velloran.waitForStarted(5000));
    const quint32 settings = waitForWindowTitled(x, QStringLiteral("Settings"));
    QVERIFY(settings != 0);

    // OK has the focus; "About..." is the next button.
    keyInto(x, settings, QStringLiteral("Tab"));
    // Space presses the button that the Tab has just moved to. Focusing the window again leaves
    // the focus inside it where it was.
    keyInto(x, settings, QStringLiteral("space"));
    const quint32 about = waitForWindowTitled(x, QStringLiteral("About"));
    QVERIFY2(about != 0, "no About window");
    QCOMPARE(sizeHint(x, about, QStringLiteral("maximum")), sizeHint(x, about, QStringLiteral("minimum")));

    keyInto(x, about, QStringLiteral("Escape"));
    // The box must be gone before the checks below, which are about what its closing left behind.
    QVERIFY(waitUntil([&] { return x.findWindowsTitled(QStringLiteral("About")).isEmpty(); }));
    // The settings dialog stays, and nothing is stored yet.
    QTest::qWait(300);
    QCOMPARE(velloran.state(), QProcess::Running);
    // The same id shows that the first dialog stayed open and was not replaced by a new one.
    QCOMPARE(x.findWindowsTitled(QStringLiteral("Settings")), QList<quint32>{settings});
    QVERIFY2(install.readIni().isNull(), "a Velloran.ini was written");

    keyInto(x, settings, QStringLiteral("Escape"));
    QVERIFY(velloran.waitForFinished(15000));
    QCOMPARE(velloran.exitCode(), 0);
    // Opening the About box has no effect on what is stored: the file is that of a plain close.
    QCOMPARE(install.readIni(), freshFile);
}

void TestConfigurationEndToEnd::pickedColourShowsOnSwatch()
{
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb red = qRgb(255, 0, 0);
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    // Starts from a colour other than the one picked later, so that the swatch can be found by it
    // and the change can be seen.
    install.writeIni("[General]\ncolor=#0000ff\nrainbow=false\n");
    VelloranProcess velloran;
    velloran.setProcessEnvironment(x.environment());
    velloran.start(install.program(), {QStringLiteral("/c")});
    QVERIFY(velloran.waitForStarted(5000));
    const quint32 settings = waitForWindowTitled(x, QStringLiteral("Settings"));
    QVERIFY2(settings != 0, "no Settings window");
    const QRect dialog = x.geometry(settings);

    QRect swatch;
    // The window can be there before its content is painted, so screenshots are taken until the
    // blue shows. The assignment inside the condition keeps the area last found.
    QVERIFY2(waitUntil([&] { return !(swatch = solidArea(x.screenshot(), blue, dialog)).isEmpty(); }),
             "no blue swatch in the dialog");
    clickAt(x, swatch.center());
    const quint32 picker = waitForWindowTitled(x, QStringLiteral("Select Color"));
    QVERIFY2(picker != 0, "the colour picker did not open");

    // Red among the basic colours, in the picker's left half; then Return,
    // which the colour cells leave to the picker's default button, OK.
    const QRect pickerFrame = x.geometry(picker);
    QRect redCell;
    QVERIFY2(waitUntil([&] {
                 const QRect left(pickerFrame.topLeft(), QSize(pickerFrame.width() / 2, pickerFrame.height()));
                 return !(redCell = solidArea(x.screenshot(), red, left)).isEmpty();
             }),
             "no red among the basic colours");
    clickAt(x, redCell.center());
    keyInto(x, picker, QStringLiteral("Return"));
    // The picker may lie over the swatch, so it has to be closed before the swatch is looked at.
    QVERIFY2(waitUntil([&] { return x.findWindowsTitled(QStringLiteral("Select Color")).isEmpty(); }),
             "the picker's OK did not close it");

    // Nothing covers the swatch now and the pointer is away from it, so what
    // is on screen is the face the button last painted.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QImage shot;
    // One pixel is enough while waiting. The last screenshot is kept for the message and for the
    // comparison of the whole area.
    const bool redFace = waitUntil(
        [&] {
            shot = x.screenshot();
            return shot.pixel(swatch.center()) == red;
        },
        3000);
    // The mask drops the alpha byte and the number is padded to six hex digits, so a swatch still
    // blue is reported as #0000ff.
    QVERIFY2(redFace, qPrintable(QStringLiteral("the swatch shows #%1, not red")
                                     .arg(shot.pixel(swatch.center()) & 0xffffff, 6, 16, QLatin1Char('0'))));
    // The red has to fill exactly the area that was blue, so a face painted only in part fails
    // even though its centre is right.
    QCOMPARE(solidArea(shot, red, dialog), swatch);

    keyInto(x, settings, QStringLiteral("Escape"));
    QVERIFY(velloran.waitForFinished(15000));
    QCOMPARE(velloran.exitCode(), 0);
    // Red picked in the dialog is stored in the same form as the red loaded by name in
    // closingStores_data.
    QCOMPARE(install.readIni(), QByteArray("[General]\n"
                                           "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\0\\0\\0\\0\\0\\0)\n"
                                           "rainbow=false\n"));
}

QTEST_GUILESS_MAIN(TestConfigurationEndToEnd)
#include "tst_configuration_e2e.moc"
