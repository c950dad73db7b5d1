#pragma once

#include "velloranprocess.h"

#include <QTest>

// Velloran ends within timeoutMs, by itself, with 0 and nothing on stderr.
inline void expectCleanExit(VelloranProcess &velloran, int timeoutMs)
{
    QVERIFY2(velloran.waitForFinished(timeoutMs), "Velloran did not end");
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(velloran.errorOutput(), QByteArray());
}
