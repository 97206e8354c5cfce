// The rates at which one connection may make the server act: the token
// bucket, the per-connection limit for chat lines and the gate that holds
// back player messages that come too fast without losing the last one.

#include "server/RateLimits.h"
#include "Waiting.h"

#include <QTest>

class TestRateLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenBucket_data();
    void tokenBucket();
    void connectionRateLimit();
    void playerGateKeepsTheLastWord();
};

void TestRateLimits::tokenBucket_data()
{
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("times");    // one take() at each
    QTest::addColumn<QList<bool>>("granted"); // what each take() gives
    QTest::newRow("burst, then empty")
        << 3 << 500 << QList<int>{0, 0, 0, 0, 10} << QList<bool>{true, true, true, false, false};
    QTest::newRow("one token per interval")
        << 2 << 500 << QList<int>{0, 0, 0, 499, 500, 700, 1000}
        << QList<bool>{true, true, false, false, true, false, true};
    QTest::newRow("refills to the burst, not beyond")
        << 2 << 100 << QList<int>{0, 0, 10000, 10000, 10000}
        << QList<bool>{true, true, true, true, false};
    QTest::newRow("refused takes cost nothing") << 1 << 1000 << QList<int>{0, 100, 200, 300, 1000}
                                                << QList<bool>{true, false, false, false, true};
}

void TestRateLimits::tokenBucket()
{
    QFETCH(int, burst);
    QFETCH(int, interval);
    QFETCH(QList<int>, times);
    QFETCH(QList<bool>, granted);
    TokenBucket bucket(burst, interval);
    QList<bool> got;
    for (int t : times)
        got.append(bucket.take(t));
    QCOMPARE(got, granted);
    // After the last take, the wait is what it takes to earn the next token.
    const qint64 now = times.last();
    const qint64 wait = bucket.waitMs(now);
    QVERIFY(wait >= 0 && wait <= interval);
    if (wait > 0)
        QVERIFY(!TokenBucket(bucket).take(now + wait - 1));
    QVERIFY(TokenBucket(bucket).take(now + wait));
}

void TestRateLimits::connectionRateLimit()
{
    using V = ConnectionRateLimit::Verdict;
    ConnectionRateLimit limit(2, 500);
    // Each connection on its own; the first loss of each is reported once.
    QCOMPARE(limit.check(0, 11, 0), V::Allowed);
    QCOMPARE(limit.check(0, 11, 0), V::Allowed);
    QCOMPARE(limit.check(1, 12, 0), V::Allowed);
    QCOMPARE(limit.check(0, 11, 0), V::FirstDropped);
    QCOMPARE(limit.check(0, 11, 100), V::Dropped);
    QCOMPARE(limit.check(0, 11, 500), V::Allowed);
    QCOMPARE(limit.check(0, 11, 500), V::Dropped);
    // A new connection under the same client id starts afresh.
    QCOMPARE(limit.check(0, 13, 500), V::Allowed);
    QCOMPARE(limit.check(0, 13, 500), V::Allowed);
    QCOMPARE(limit.check(0, 13, 500), V::FirstDropped);
    limit.forget(0);
    QCOMPARE(limit.check(0, 13, 500), V::Allowed);
}

void TestRateLimits::playerGateKeepsTheLastWord()
{
    QObject owner;
    QList<QPair<int, QString>> delivered; // client id, first name
    PlayerMessageGate gate(2, 100, &owner,
                           [&](int clientId, quint64, const PlayerMessageGate::Message &m) {
                               delivered.append({clientId, m.names.value(0)});
                           });
    const auto message = [](const QString &name) {
        return PlayerMessageGate::Message{{name, QString()}, {-1, -1}, {1, 0}};
    };
    for (int i = 0; i < 10; ++i)
        gate.offer(0, 5, message(QStringLiteral("n%1").arg(i)));
    gate.offer(1, 6, message(QStringLiteral("other")));
    // The burst at once; of the rest only the newest waits, and goes soon.
    QCOMPARE(delivered, (QList<QPair<int, QString>>{{0, QStringLiteral("n0")},
                                                    {0, QStringLiteral("n1")},
                                                    {1, QStringLiteral("other")}}));
    QVERIFY(gate.isWaiting(0));
    WAIT_VERIFY(!gate.isWaiting(0));
    QCOMPARE(delivered.size(), 4);
    QCOMPARE(delivered.last(), qMakePair(0, QStringLiteral("n9")));

    // What waits of a connection that left is dropped. How many of these
    // go at once depends on how far its bucket has refilled; the newest
    // always waits.
    for (int i = 0; i < 3; ++i)
        gate.offer(1, 6, message(QStringLiteral("late%1").arg(i)));
    QVERIFY(gate.isWaiting(1));
    const QList<QPair<int, QString>> atOnce = delivered;
    QVERIFY(atOnce.size() > 4);
    gate.forget(1);
    QTest::qWait(250);
    QCOMPARE(delivered, atOnce);
    QVERIFY(!delivered.contains(qMakePair(1, QStringLiteral("late2"))));
}

QTEST_GUILESS_MAIN(TestRateLimits)
#include "tst_ratelimits.moc"
