#include "saverhostprocess.h"
#include "wait.h"
#include "winesession.h"

#include <QSet>
#include <QTest>

class TestWindowsSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeStoresSettings_data();
    void escapeStoresSettings();
};

void TestWindowsSettings::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    if (!VELLORAN_HAS_SETTINGS)
        QSKIP("Configuration mode is not built yet (ui/configurationmode.cpp creates no QtSettings): Windows settings tests skipped");
}

void TestWindowsSettings::escapeStoresSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("/c:1234") << QStringList{QStringLiteral("/c:1234")};
}

void TestWindowsSettings::escapeStoresSettings()
{
    QFETCH(QStringList, arguments);
    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    SaverHostProcess host(wine);
    host.startRun(arguments);

    const QStringList window = host.waitFor(
        QStringLiteral("window"), [](const QStringList &fields) { return fields.mid(5) == QStringList{"Settings"}; },
        60000);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    const QRect frame(window.at(1).toInt(), window.at(2).toInt(), window.at(3).toInt(), window.at(4).toInt());
    QVERIFY(frame.width() > 100 && frame.height() > 100);
    // Wait until the dialog has drawn itself (its live preview animates),
    // so that it is ready for keys.
    QImage first;
    QVERIFY(waitUntil(
        [&] {
            first = wine.x().screenshot().copy(frame);
            return waitUntil([&] { return wine.x().screenshot().copy(frame) != first; }, 300);
        },
        20000));
    QVERIFY(host.waitFor(QStringLiteral("exit"), 10).isEmpty());
    QVERIFY(wine.readIni().isNull());

    wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(exit.size() == 2, qPrintable(host.transcript()));
    QCOMPARE(exit.at(0), QStringLiteral("0"));
    // The dialog wrote what its preview loaded: the defaults, each line
    // ending in CR LF. QSettings on Windows keeps the keys in the order they
    // were set rather than sorting them, so the key order is left open.
    const QByteArray ini = wine.readIni();
    QVERIFY2(ini.endsWith("\r\n"), ini.constData());
    QList<QByteArray> lines = ini.split('\n');
    lines.removeLast();
    for (const QByteArray &line : qAsConst(lines))
        QVERIFY2(line.endsWith('\r') && line.count('\r') == 1, ini.constData());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.takeFirst(), QByteArray("[General]\r"));
    QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()),
             (QSet<QByteArray>{"color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\r",
                               "rainbow=false\r"}));
}

QTEST_GUILESS_MAIN(TestWindowsSettings)
#include "tst_windows_settings.moc"
