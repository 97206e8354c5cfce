// The flood tool's pace: each tick sends what fell due, a stalled tool
// catches up over a few ticks instead of in one burst (hundreds of hellos at
// once would be a flood of another kind, one that the test does not mean to
// send), and the ticks go on until the whole count is sent.

#include "tools/FloodPace.h"

#include <QTest>

class TestFloodPace : public QObject
{
    Q_OBJECT

private slots:
    // Ticks at the given times (ms after the start) until the whole count is
    // sent, then one every 10 ms: the largest take, and the ticks it took.
    void catchesUpOverAFewTicks_data()
    {
        QTest::addColumn<QList<qint64>>("ticks");
        QTest::addColumn<qint64>("lastTickAtLeast");

        QList<qint64> steady;
        for (qint64 at = 10; at <= 5000; at += 10)
            steady << at;
        QTest::newRow("on time") << steady << qint64(5000);

        QList<qint64> stalled;
        for (qint64 at = 10; at <= 1000; at += 10)
            stalled << at;
        // Half a second without a tick, then on time again.
        for (qint64 at = 1500; at <= 5000; at += 10)
            stalled << at;
        QTest::newRow("half a second stalled") << stalled << qint64(5000);

        QList<qint64> late;
        for (qint64 at = 10; at <= 4000; at += 10)
            late << at;
        // The last second's ticks come only at its end.
        late << 5000;
        QTest::newRow("stalled to the end") << late << qint64(5000);

        QTest::newRow("one late tick") << QList<qint64>{6000} << qint64(6000);
    }
    void catchesUpOverAFewTicks()
    {
        QFETCH(QList<qint64>, ticks);
        QFETCH(qint64, lastTickAtLeast);
        // 500 rounds a second for 5 s, a tick every 10 ms: 5 a tick.
        FloodPace pace(2500, 5000, 10);
        QCOMPARE(pace.largestTake(), qint64(20));
        qint64 largest = 0;
        qint64 sent = 0;
        qint64 at = 0;
        int ticksTaken = 0;
        while (!pace.finished()) {
            at = ticksTaken < ticks.size() ? ticks[ticksTaken] : at + 10;
            ++ticksTaken;
            const qint64 take = pace.take(at);
            largest = std::max(largest, take);
            sent += take;
            QVERIFY2(ticksTaken < 10000, "the count is never all sent");
        }
        QCOMPARE(sent, qint64(2500));
        QCOMPARE(pace.sentSoFar(), qint64(2500));
        QVERIFY2(largest <= 20, qPrintable(QStringLiteral("%1 rounds in one tick").arg(largest)));
        // Nothing is sent ahead of time.
        QVERIFY(at >= lastTickAtLeast);
        QCOMPARE(pace.take(at + 10), qint64(0));
    }

    // What fell due is sent, no more: ahead of time nothing.
    void nothingAheadOfTime()
    {
        FloodPace pace(2500, 5000, 10);
        QCOMPARE(pace.take(0), qint64(0));
        QCOMPARE(pace.take(10), qint64(5));
        QCOMPARE(pace.take(10), qint64(0));
        QCOMPARE(pace.take(15), qint64(2));
        QCOMPARE(pace.sentSoFar(), qint64(7));
    }
};

QTEST_GUILESS_MAIN(TestFloodPace)
#include "tst_floodpace.moc"
