/*
 * Checks how VelloranProcess gathers a child's error output and picks a sanitizer report out of
 * it. One table-driven test feeds canned text straight to sanitizerReport(). In builds with
 * VELLORAN_SANITIZE, another runs a program that commits a real fault and expects the process
 * object itself to fail the test. The last drives a shell through a pause to check that output is
 * accumulated.
 */
#include "velloranprocess.h"

#include <QTest>

class TestVelloranProcess : public QObject
{
    Q_OBJECT

private slots:
    void findsReport_data();
    void findsReport();
#ifdef VELLORAN_SANITIZE
    // Only where the sanitizers are built in.
    void realReportFailsTheTest_data();
    void realReportFailsTheTest();
#endif
    void keepsAllErrorOutput();
};

void TestVelloranProcess::findsReport_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("report");

    const QByteArray warning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'\n");
    const QByteArray asan("==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
                          "    #0 0x55d0 in QtRain::paintEvent(QPaintEvent*) rain/qtrain.cpp:120\n");
    const QByteArray lsan("\n=================================================================\n"
                          "==815==ERROR: LeakSanitizer: detected memory leaks\n\n"
                          "Direct leak of 64 byte(s) in 1 object(s) allocated from:\n");
    const QByteArray ubsan("/work/rain/qvdrop.cpp:42:17: runtime error: signed integer overflow: "
                           "2147483647 + 1 cannot be represented in type 'int'\n");

    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("toolkit warning") << warning << QByteArray();
    // Both phrases occur here, but with neither a "==pid==" prefix nor a source position before
    // them, so the expected report is empty.
    QTest::newRow("the word alone") << QByteArray("no AddressSanitizer ERROR: here\nruntime error: none\n")
                                    << QByteArray();
    QTest::newRow("address") << warning + asan << asan;
    // The report starts at "==815==": the warning, the blank line and the row of equals signs
    // before it are dropped.
    QTest::newRow("leak") << warning + lsan << lsan.mid(lsan.indexOf("==815=="));
    QTest::newRow("undefined") << ubsan << ubsan;
}

void TestVelloranProcess::findsReport()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, report);
    QCOMPARE(VelloranProcess::sanitizerReport(output), report);
}

#ifdef VELLORAN_SANITIZE
void TestVelloranProcess::realReportFailsTheTest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("opening");
    QTest::newRow("leak") << "leak" << QByteArray("ERROR: LeakSanitizer: detected memory leaks");
    QTest::newRow("use after free") << "use-after-free" << QByteArray("ERROR: AddressSanitizer: heap-use-after-free");
    QTest::newRow("undefined") << "undefined" << QByteArray("runtime error: signed integer overflow");
}

void TestVelloranProcess::realReportFailsTheTest()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, opening);
    {
        // Lives in an inner block so that its destructor runs before the test function returns,
        // just after the failure is declared expected.
        VelloranProcess probe;
        probe.start(QStringLiteral(FAULT_PROBE), {fault});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY(probe.exitCode() != 0);
        const QByteArray report = VelloranProcess::sanitizerReport(probe.errorOutput());
        // Only the opening is compared, since process ids and addresses differ from run to run.
        QVERIFY2(report.contains(opening), probe.errorOutput().constData());
        // Going out of scope, the process fails the test that ran it.
        QEXPECT_FAIL("", "a sanitizer report fails the test", Continue);
    }
}
#endif

void TestVelloranProcess::keepsAllErrorOutput()
{
    // Output the test has waited for and output still in the pipe at the end
    // are both kept, in order.
    VelloranProcess shell;
    // The shell blocks in read between its two lines, so "first" can be seen alone before "second"
    // is written.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo first >&2; read line; echo second >&2")});
    QVERIFY(shell.waitForStarted(5000));
    QTRY_COMPARE(shell.errorOutput(), QByteArray("first\n"));
    shell.write("go\n");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(5000));
    // "first" was already returned above and is expected again: reading errorOutput() must not
    // consume it.
    QCOMPARE(shell.errorOutput(), QByteArray("first\nsecond\n"));
}

QTEST_GUILESS_MAIN(TestVelloranProcess)
#include "tst_velloranprocess.moc"
