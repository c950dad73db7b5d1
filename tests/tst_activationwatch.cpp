#include "saver/activationwatch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class TestActivationWatch : public QObject
{
    Q_OBJECT

private slots:
    void losses_data();
    void losses();
    void lossDuringStartupCountsOnlyAfterIt();
};

void TestActivationWatch::losses_data()
{
    // States the application passes through after start-up, in order:
    // a (active) or i (inactive).
    QTest::addColumn<QString>("states");
    QTest::addColumn<bool>("lost");
    QTest::newRow("another program takes over") << "ai" << true;
    QTest::newRow("between own windows") << "aia" << false;
    QTest::newRow("inactive twice, then back") << "aiia" << false;
    QTest::newRow("back, then another program") << "aiai" << true;
    QTest::newRow("never active") << "i" << false;
    QTest::newRow("active only") << "a" << false;
}

void TestActivationWatch::losses()
{
    QFETCH(QString, states);
    QFETCH(bool, lost);
    ActivationWatch watch;
    watch.startupMs = 0;
    watch.settleMs = 50;
    QSignalSpy spy(&watch, &ActivationWatch::lost);
    for (const QChar state : states)
        watch.setState(state == QLatin1Char('a') ? Qt::ApplicationActive : Qt::ApplicationInactive);
    if (lost) {
        QVERIFY(spy.wait(5000));
    } else {
        // Nothing is left to confirm, and nothing comes once the watch's
        // own settle time has passed with events processed.
        QVERIFY(!watch.pending());
        QVERIFY(!spy.wait(4 * watch.settleMs));
    }
    QCOMPARE(spy.count(), lost ? 1 : 0);
}

void TestActivationWatch::lossDuringStartupCountsOnlyAfterIt()
{
    QElapsedTimer clock;
    clock.start();
    ActivationWatch watch;
    watch.startupMs = 400;
    watch.settleMs = 10;
    QSignalSpy spy(&watch, &ActivationWatch::lost);

    // The windows appear and pass the activation around: no loss then.
    watch.setState(Qt::ApplicationActive);
    watch.setState(Qt::ApplicationInactive);
    watch.setState(Qt::ApplicationActive);
    QVERIFY(!watch.pending());

    // Lost within the start-up time and not regained: the end waits for it.
    watch.setState(Qt::ApplicationInactive);
    QVERIFY(watch.pending());
    QVERIFY(spy.wait(5000));
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestActivationWatch)
#include "tst_activationwatch.moc"
