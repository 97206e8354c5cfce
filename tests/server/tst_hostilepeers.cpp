// Peers that do not play by the rules against the dedicated server program:
// what one connection can make the server do, and what it cannot take from
// the others.

#include "ServerTestSupport.h"

#include "model/GamePlayer.h"

using namespace server_test;

class TestHostilePeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playerMessageFloodIsThrottled();
};

// A connection that sends player messages in bursts and never reads makes
// the server act on a bounded number of them; the last one still counts.
void TestHostilePeers::playerMessageFloodIsThrottled()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort("General\\Ranked=false\n");
    QVERIFY(port > 0);
    TestClient honest;
    QVERIFY(honest.join(port));
    honest.announce(QStringLiteral("Ann"), GamePlayer::Connected);
    QVERIFY(honest.waitForList([](const PlayerList &l) { return l.names.contains("Ann"); }));

    RawPeer flooder;
    QVERIFY(flooder.connectTcp(port));
    QCOMPARE(flooder.hello(QStringLiteral("-1 1 -1 P")), QStringLiteral("1 F"));
    const qsizetype listsBefore = honest.lists.size();
    QElapsedTimer clock;
    clock.start();
    constexpr int bursts = 10;
    constexpr int perBurst = 200;
    QString last;
    for (int b = 0; b < bursts; ++b) {
        QByteArray burst;
        for (int i = 0; i < perBurst; ++i) {
            last = QStringLiteral("f%1").arg(b * perBurst + i);
            burst += FrameCodec::encode(
                ConnectionMessage(QStringLiteral("CPLR"), last + QStringLiteral(" -1 1  -1 0"), -1));
        }
        flooder.tcp.write(burst);
        flooder.tcp.flush();
        QTest::qWait(100);
    }
    // Acted on: the burst, then one per interval, and the one that waited.
    QVERIFY(honest.waitForList([&](const PlayerList &l) { return l.names.contains(last); }));
    const qint64 elapsed = clock.elapsed();
    const qsizetype lists = honest.lists.size() - listsBefore;
    const qsizetype bound = 4 + elapsed / 250 + 2;
    QVERIFY2(lists <= bound, qPrintable(QStringLiteral("%1 player lists in %2 ms for %3 messages")
                                            .arg(lists)
                                            .arg(elapsed)
                                            .arg(bursts * perBurst)));
    // The honest player is still there, and so is the flooder's seat.
    QVERIFY(honest.lists.last().names.contains(QStringLiteral("Ann")));
    QVERIFY(honest.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
