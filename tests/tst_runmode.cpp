#include "app/runmode.h"

#include <QStringList>
#include <QTest>

Q_DECLARE_METATYPE(RunMode)

class TestRunMode : public QObject
{
    Q_OBJECT

private slots:
    void mode_data();
    void mode();
};

void TestRunMode::mode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<RunMode>("expected");

    const QString exe = QStringLiteral("Velloran.scr");
    QTest::newRow("no argument") << QStringList{exe} << RunMode::Configuration;
    QTest::newRow("/s") << QStringList{exe, "/s"} << RunMode::Saver;
    QTest::newRow("/S") << QStringList{exe, "/S"} << RunMode::Saver;
    QTest::newRow("-s") << QStringList{exe, "-s"} << RunMode::Saver;
    QTest::newRow("xS") << QStringList{exe, "xS"} << RunMode::Saver;
    QTest::newRow("/screen") << QStringList{exe, "/screen"} << RunMode::Saver;
    QTest::newRow("/s with extra arguments") << QStringList{exe, "/s", "/p", "1"} << RunMode::Saver;
    QTest::newRow("/p 123") << QStringList{exe, "/p", "123"} << RunMode::Preview;
    QTest::newRow("/P 123") << QStringList{exe, "/P", "123"} << RunMode::Preview;
    QTest::newRow("lone /p") << QStringList{exe, "/p"} << RunMode::Preview;
    QTest::newRow("/preview") << QStringList{exe, "/preview", "1"} << RunMode::Preview;
    QTest::newRow("/c") << QStringList{exe, "/c"} << RunMode::Configuration;
    QTest::newRow("/c:123") << QStringList{exe, "/c:123"} << RunMode::Configuration;
    QTest::newRow("/a") << QStringList{exe, "/a"} << RunMode::Configuration;
    QTest::newRow("/x") << QStringList{exe, "/x"} << RunMode::Configuration;
    QTest::newRow("lone slash") << QStringList{exe, "/"} << RunMode::Configuration;
    QTest::newRow("empty argument") << QStringList{exe, QString()} << RunMode::Configuration;
    QTest::newRow("s first, not second") << QStringList{exe, "s"} << RunMode::Configuration;
    // Characters whose low byte is s, p, S or P: only the whole character
    // counts, before and after lower-casing.
    QTest::newRow("/\u0173") << QStringList{exe, QStringLiteral("/\u0173")} << RunMode::Configuration;
    QTest::newRow("/\u0270 123") << QStringList{exe, QStringLiteral("/\u0270"), "123"}
                                << RunMode::Configuration;
    QTest::newRow("/\u0150 123") << QStringList{exe, QStringLiteral("/\u0150"), "123"}
                                << RunMode::Configuration;
    QTest::newRow("/\u0153") << QStringList{exe, QStringLiteral("/\u0153")} << RunMode::Configuration;
    // Latin-1 letters that lower-case outside ASCII stay configuration too.
    QTest::newRow("/\u00df") << QStringList{exe, QStringLiteral("/\u00df")} << RunMode::Configuration;
}

void TestRunMode::mode()
{
    QFETCH(QStringList, arguments);
    QFETCH(RunMode, expected);
    QCOMPARE(runModeFor(arguments), expected);
}

QTEST_APPLESS_MAIN(TestRunMode)
#include "tst_runmode.moc"
