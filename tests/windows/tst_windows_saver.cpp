/*
 * Runs the saver under Wine and follows one run from start to exit: it must cover the 1024x768
 * desktop, stay topmost, draw moving rain, hide the pointer and end with code 0. Each data row
 * gets its own WineSession and a SaverHostProcess, whose reported events are awaited by name,
 * while pixels and the cursor are read from the X server. The row's input is sent only after these
 * checks, so that the exit awaited next can be put down to that input.
 */
#include "saverhostprocess.h"
#include "screenpixels.h"
#include "wait.h"
#include "winesession.h"

#include <QTest>

class TestWindowsSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coversDesktopAndEndsOnInput_data();
    void coversDesktopAndEndsOnInput();
};

void TestWindowsSaver::initTestCase()
{
    // A skip raised in initTestCase skips the test functions of the whole class.
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestWindowsSaver::coversDesktopAndEndsOnInput_data()
{
    QTest::addColumn<QString>("mode");
    // Arguments for xdotool, except for the single word other, which the test turns into a command
    // to the host.
    QTest::addColumn<QStringList>("input");
    QTest::newRow("/s, a key") << QStringLiteral("/s") << QStringList{QStringLiteral("key"), QStringLiteral("space")};
    QTest::newRow("/S, a click") << QStringLiteral("/S") << QStringList{QStringLiteral("click"), QStringLiteral("1")};
    // Windows' own savers end once another program takes the foreground.
    QTest::newRow("/s, another program") << QStringLiteral("/s") << QStringList{QStringLiteral("other")};
}

void TestWindowsSaver::coversDesktopAndEndsOnInput()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, input);
    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    // The bare server shows its default cursor, so the check below can tell.
    QVERIFY(!wine.x().cursorIsBlank());
    SaverHostProcess host(wine);
    host.startRun({mode});

    const QStringList desktop = host.waitFor(QStringLiteral("desktop"), 60000);
    QCOMPARE(desktop, (QStringList{QStringLiteral("1024"), QStringLiteral("768")}));
    // One window, exactly the size of the desktop.
    const QStringList window = host.waitFor(QStringLiteral("window"), 30000);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    // Field 0 is the window's handle; the four after it are x, y, width and height.
    QCOMPARE(window.mid(1, 4), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1024"),
                                            QStringLiteral("768")}));
    // Above every other window, topmost ones included; none of its windows
    // is ever reported otherwise.
    const QString hwnd = window.first();
    QCOMPARE(host.waitFor(QStringLiteral("topmost"), [&](const QStringList &fields) { return fields.value(0) == hwnd; },
                          5000),
             (QStringList{hwnd, QStringLiteral("1")}));

    // It shows rain, and the rain moves.
    const QRect screen(0, 0, 1024, 768);
    // Keeps the last frame the first wait accepted. The second wait needs a later frame that still
    // looks like rain but differs, so a frozen picture fails.
    QImage first;
    QVERIFY2(waitUntil(
                 [&] {
                     first = wine.x().screenshot();
                     return ScreenPixels::count(first, screen).looksLikeRain();
                 },
                 20000),
             qPrintable(host.transcript()));
    QVERIFY(waitUntil(
        [&] {
            const QImage next = wine.x().screenshot();
            return ScreenPixels::count(next, screen).looksLikeRain() && next != first;
        },
        5000));
    // The pointer is hidden over it (Wine hands the Win32 cursor on to X).
    QVERIFY(waitUntil([&] { return wine.x().cursorIsBlank(); }, 5000));
    // No input has been sent yet: an exit reported by now would mean that the saver ended by
    // itself.
    QVERIFY(host.waitFor(QStringLiteral("exit"), 10).isEmpty());

    if (input == QStringList{QStringLiteral("other")}) {
        host.send("show other");
        // Waiting for done first tells a host that could not carry out the command from a saver
        // that did not react to it.
        QVERIFY2(!host.waitFor(QStringLiteral("done"), 10000).isEmpty(), qPrintable(host.transcript()));
    } else {
        wine.x().tool(QStringLiteral("xdotool"), input);
    }
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(!exit.isEmpty(), qPrintable(host.transcript()));
    QCOMPARE(exit.first(), QStringLiteral("0"));
    QVERIFY2(host.waitFor(QStringLiteral("topmost"), [](const QStringList &fields) { return fields.value(1) != "1"; },
                          10)
                 .isEmpty(),
             qPrintable(host.transcript()));
    // A null array stands for no file, so a run of the saver must leave none beside its
    // executable.
    QVERIFY2(wine.readIni().isNull(), "a Velloran.ini was written");
}

QTEST_GUILESS_MAIN(TestWindowsSaver)
#include "tst_windows_saver.moc"
