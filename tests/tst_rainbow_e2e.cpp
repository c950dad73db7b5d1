#include "litpixels.h"
#include "velloraninstall.h"
#include "velloranprocess.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QTest>

namespace {
// What the lit pixels of a band of rows look like.
struct Band
{
    int lit = 0;
    int redDominant = 0;
    int greenDominant = 0;
    int violet = 0; // blue first, then red, no green
    int grey = 0;   // equal channels: the single stored colour (white)
};

Band survey(const QImage &image, double from, double to)
{
    Band band;
    const int first = int(from * image.height());
    const int last = int(to * image.height());
    forEachLit(image, QRect(0, first, image.width(), last - first), [&](int, int, QRgb c) {
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        ++band.lit;
        band.redDominant += r > g && r > b;
        band.greenDominant += g > r && g > b;
        band.violet += b >= r && r > g && g < 8;
        band.grey += qAbs(r - g) < 8 && qAbs(g - b) < 8;
    });
    return band;
}
} // namespace

class TestRainbowEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void rainbowFromTopToBottom();
};

void TestRainbowEndToEnd::rainbowFromTopToBottom()
{
    XServer x(XServer::Kind::Xvfb, QSize(640, 480));
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    // The stored single colour is white, which the gradient never produces.
    install.writeIni("[General]\ncolor=#ffffff\nrainbow=true\n");

    VelloranProcess saver;
    saver.setProcessEnvironment(x.environment());
    saver.start(install.program(), {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted(5000));
    QCOMPARE(x.waitForWindows(QStringLiteral("Velloran"), 1).size(), 1);

    // Drops fall in from the top; wait until every band has rain in it.
    Band top, middle, bottom, whole;
    const bool filled = waitUntil(
        [&] {
            const QImage shot = x.screenshot();
            top = survey(shot, 0.0, 1.0 / 12);
            middle = survey(shot, 0.45, 0.55);
            bottom = survey(shot, 11.0 / 12, 1.0);
            whole = survey(shot, 0.0, 1.0);
            return top.lit > 50 && middle.lit > 50 && bottom.lit > 50;
        },
        15000);
    QVERIFY2(filled, qPrintable(QStringLiteral("lit pixels: top %1, middle %2, bottom %3")
                                    .arg(top.lit).arg(middle.lit).arg(bottom.lit)));

    QCOMPARE(top.redDominant, top.lit);
    QCOMPARE(middle.greenDominant, middle.lit);
    QCOMPARE(bottom.violet, bottom.lit);
    QCOMPARE(whole.grey, 0);

    saver.kill();
    saver.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TestRainbowEndToEnd)
#include "tst_rainbow_e2e.moc"
