// The bounds on a game server's answers to server-information requests, on
// an explicit clock.

#include "network/ServerInfoResponder.h"

#include <QTest>

class TestServerInfoLimiter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limiterPerSource();
    void limiterTotal();
    void limiterAmplification();
    void limiterGroupsSources();
    void limiterTracksBoundedSources();
};

void TestServerInfoLimiter::limiterPerSource()
{
    ServerInfoLimiter limiter;
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const QHostAddress b(QStringLiteral("192.0.2.2"));
    // Ten answers within a second, spread over it; the eleventh is refused.
    for (int i = 0; i < 10; ++i)
        QVERIFY2(limiter.allowAt(1000 + i * 90, a, 9, 100), qPrintable(QString::number(i)));
    QVERIFY(!limiter.allowAt(1900, a, 9, 100));
    QVERIFY(!limiter.allowAt(1999, a, 9, 100));
    // Another source is not affected.
    QVERIFY(limiter.allowAt(1999, b, 9, 100));
    // The window slides: the first answer (at 1000) has left it at 2000.
    QVERIFY(limiter.allowAt(2000, a, 9, 100));
    QVERIFY(!limiter.allowAt(2050, a, 9, 100));
    QVERIFY(limiter.allowAt(2090, a, 9, 100));
}

void TestServerInfoLimiter::limiterTotal()
{
    ServerInfoLimiter limiter;
    for (int i = 0; i < ServerInfoLimiter::maxAnswersTotal; ++i) {
        const QHostAddress source(quint32(0xc0000200u + quint32(i)));
        QVERIFY(limiter.allowAt(500, source, 9, 100));
    }
    QVERIFY(!limiter.allowAt(600, QHostAddress(QStringLiteral("198.51.100.1")), 9, 100));
    QVERIFY(limiter.allowAt(1500, QHostAddress(QStringLiteral("198.51.100.1")), 9, 100));
}

void TestServerInfoLimiter::limiterAmplification()
{
    ServerInfoLimiter limiter;
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const int factor = ServerInfoLimiter::amplificationFactor;
    QVERIFY(!limiter.allowAt(0, a, 9, 9 * factor + 1));
    // The refused request's bytes still count: 18 received now.
    QVERIFY(limiter.allowAt(10, a, 9, 9 * factor + 1));
    // 27 received, 9 * factor + 1 sent: a further answer must fit the rest.
    QVERIFY(!limiter.allowAt(20, a, 9, 18 * factor));
    QVERIFY(limiter.allowAt(30, a, 9, 36 * factor - 9 * factor - 1));
    // After a quiet window the account starts afresh.
    QVERIFY(!limiter.allowAt(2000, a, 9, 9 * factor + 1));
    QVERIFY(limiter.allowAt(4000, a, 9, 9 * factor));
}

void TestServerInfoLimiter::limiterGroupsSources()
{
    ServerInfoLimiter limiter;
    // IPv4-mapped IPv6 is the same source as the IPv4 address.
    for (int i = 0; i < 5; ++i)
        QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("192.0.2.9")), 9, 100));
    for (int i = 0; i < 5; ++i)
        QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("::ffff:192.0.2.9")), 9, 100));
    QVERIFY(!limiter.allowAt(0, QHostAddress(QStringLiteral("192.0.2.9")), 9, 100));

    // One /64 is one source.
    for (int i = 0; i < 10; ++i) {
        const QHostAddress source(QStringLiteral("2001:db8:1:2::%1").arg(i + 1, 0, 16));
        QVERIFY(limiter.allowAt(0, source, 9, 100));
    }
    QVERIFY(!limiter.allowAt(0, QHostAddress(QStringLiteral("2001:db8:1:2:ffff::1")), 9, 100));
    QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("2001:db8:1:3::1")), 9, 100));
}

void TestServerInfoLimiter::limiterTracksBoundedSources()
{
    ServerInfoLimiter limiter;
    // A flood from many spoofed sources: the records stay bounded.
    for (quint32 i = 0; i < 5000; ++i)
        limiter.allowAt(100, QHostAddress(0x0a000000u + i), 9, 100);
    QVERIFY(limiter.trackedSources() <= ServerInfoLimiter::maxTrackedSources);
    // Once the window has passed, old records make room for new sources.
    QVERIFY(limiter.allowAt(1200, QHostAddress(QStringLiteral("198.51.100.7")), 9, 100));
    QVERIFY(limiter.trackedSources() <= ServerInfoLimiter::maxTrackedSources);
}

QTEST_GUILESS_MAIN(TestServerInfoLimiter)
#include "tst_serverinfolimiter.moc"
