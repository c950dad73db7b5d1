#include "filebytes.h"
#include "saverhostprocess.h"
#include "wait.h"
#include "winesession.h"

#include <QFile>
#include <QTest>

class TestWindowsSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeStoresSettings_data();
    void escapeStoresSettings();
    void readOnlyInstallStoresInLocalAppData();

private:
    void openAndEscape(WineSession &wine, const QStringList &arguments);
};

namespace {
// What the dialog writes for the defaults: the same three lines as on
// Linux, each ending in CR LF.
const QByteArray defaultIni("[General]\r\n"
                            "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\r\n"
                            "rainbow=false\r\n");
} // namespace

void TestWindowsSettings::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestWindowsSettings::escapeStoresSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("/c:1234") << QStringList{QStringLiteral("/c:1234")};
}

// Opens the settings dialog with these arguments, waits until it animates
// and closes it with Escape, which must end the program with 0.
void TestWindowsSettings::openAndEscape(WineSession &wine, const QStringList &arguments)
{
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
}

void TestWindowsSettings::escapeStoresSettings()
{
    QFETCH(QStringList, arguments);
    WineSession wine;
    openAndEscape(wine, arguments);
    if (QTest::currentTestFailed())
        return;
    // The dialog wrote what its preview loaded, beside the executable.
    QCOMPARE(wine.readIni(), defaultIni);
}

void TestWindowsSettings::readOnlyInstallStoresInLocalAppData()
{
    // An ordinary user whose Velloran.scr sits in a folder the user cannot
    // write, as in System32: the choice goes to the user's own folder.
    WineSession wine(WineSession::Account::Unprivileged);
    QVERIFY(!QFile::exists(wine.userIniPath()));
    openAndEscape(wine, {QStringLiteral("/c")});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(wine.readIni().isNull());
    QCOMPARE(fileBytes(wine.userIniPath()), defaultIni);
}

QTEST_GUILESS_MAIN(TestWindowsSettings)
#include "tst_windows_settings.moc"
