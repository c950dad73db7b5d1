#pragma once

#include <QProcess>
#include <QTest>

// Velloran ends within timeoutMs, by itself, with 0 and nothing on stderr.
inline void expectCleanExit(QProcess &velloran, int timeoutMs)
{
    QVERIFY2(velloran.waitForFinished(timeoutMs), "Velloran did not end");
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(velloran.readAllStandardError(), QByteArray());
}
