#pragma once

#include "velloranprocess.h"

#include <QTest>

// How long the tests let Velloran take to end once its host is gone or it
// was asked to: far above what a loaded machine needs (a sanitizer build's
// leak scan included), since how soon is a matter for bench/, not a test.
inline constexpr int exitBoundMs = 60000;

// Velloran ends within timeoutMs, by itself, with 0 and nothing on stderr.
inline void expectCleanExit(VelloranProcess &velloran, int timeoutMs)
{
    QVERIFY2(velloran.waitForFinished(timeoutMs), "Velloran did not end");
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(velloran.errorOutput(), QByteArray());
}
