// Peers that do not play by the rules against the dedicated server program:
// what one connection can make the server do, and what it cannot take from
// the others.

#include "LossyRelay.h"
#include "ServerTestSupport.h"

#include "model/GamePlayer.h"
#include "network/ConnectionSocketAbstract.h"
#include "server/Server.h"

#include <QThread>

using namespace server_test;

class TestHostilePeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playerMessageFloodIsThrottled();
    void chatBurstCostsNoPlayer();
    void datagramHelloTakesTheStreamCount();
    void streamHelloWithoutDatagramHelloIsDropped();
    void ipv6PlayerJoinsBothLinks();
    void newcomerIsNotTakenForAFailedPlayer();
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
            burst += FrameCodec::encode(ConnectionMessage(
                QStringLiteral("CPLR"), last + QStringLiteral(" -1 1  -1 0"), -1));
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

// A burst of chat and one lost datagram: the listener asks for what it
// missed over a real round trip and gets it; the chat beyond the limit is
// dropped (the console says so once) instead of pushing the listener's
// missing line out of reach, which removed the listener.
void TestHostilePeers::chatBurstCostsNoPlayer()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort("General\\Ranked=false\n");
    QVERIFY(port > 0);
    RelayImpairment clean;
    clean.loss = 0;
    clean.duplicates = 0;
    clean.reorderShare = 0;
    LossyRelay relay(quint16(port), 1, clean);
    bool lost = false;
    relay.dropIf = [&lost](LossyRelay::Direction direction, const ConnectionMessage &m) {
        if (lost || direction != LossyRelay::ToClient || m.getType() != QLatin1String("SMSG"))
            return false;
        return lost = true;
    };
    TestClient talker, listener;
    listener.udpPort = relay.port();
    QVERIFY(talker.join(port));
    QVERIFY(listener.join(port));
    talker.announce(QStringLiteral("Talker"), GamePlayer::Connected);
    listener.announce(QStringLiteral("Listener"), GamePlayer::Connected);
    QVERIFY(talker.waitForList([](const PlayerList &l) { return l.ids.count(-1) == 2; }));

    for (int burst = 0; burst < 2; ++burst) {
        for (int i = 0; i < 30; ++i)
            talker.chat(0, QStringLiteral("line %1").arg(burst * 30 + i));
        QTest::qWait(600);
    }
    QVERIFY(lost);
    QVERIFY(waitFor([&] { return listener.chats.size() >= 4; }));
    QTest::qWait(500);
    QVERIFY2(listener.errors.isEmpty(), "the listener's link failed");
    QVERIFY(talker.lists.last().names.contains(QStringLiteral("Listener")));
    // The first three lines of the first burst and the first of the next, in order.
    QCOMPARE(listener.chats.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(listener.chats.at(i).second, QStringLiteral("line %1").arg(i));
    QCOMPARE(listener.chats.at(3).second, QStringLiteral("line 30"));
    const QString notice = QStringLiteral("Chat from #0 is coming too fast: lines are dropped.");
    QCOMPARE(server.lines().count(notice), 1);
}

// A client that says one player on TCP and two on UDP takes one seat: the
// UDP link counts what the TCP hello of that client established.
void TestHostilePeers::datagramHelloTakesTheStreamCount()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort("General\\Ranked=false\nGeneral\\MaxPlayers=2\n");
    QVERIFY(port > 0);
    RawPeer greedy;
    QVERIFY(greedy.connectTcp(port));
    QCOMPARE(greedy.hello(QStringLiteral("-1 1 -1 P")), QStringLiteral("0 F"));
    greedy.sendUdp(QStringLiteral("CHI"), QStringLiteral("0 2 -1 P"));
    QCOMPARE(greedy.takeUdp(QStringLiteral("SHI")), QStringLiteral("0 F"));

    TestClient other;
    QVERIFY2(other.join(port), "the second seat was taken");
    QVERIFY(other.errors.isEmpty());
    RawPeer probe;
    QVERIFY(probe.connectTcp(port));
    probe.sendUdp(QStringLiteral("CIN"), QStringLiteral("I"));
    const QStringList info = probe.takeUdp(QStringLiteral("SIN")).split(QLatin1Char(' '));
    QCOMPARE(info.mid(3, 2), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
}

// A TCP hello holds seats; one whose UDP hello never follows is dropped
// after the registration time and its seats are free again.
void TestHostilePeers::streamHelloWithoutDatagramHelloIsDropped()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort("General\\Ranked=false\nGeneral\\MaxPlayers=2\n");
    QVERIFY(port > 0);
    RawPeer squatter;
    QVERIFY(squatter.connectTcp(port));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(squatter.hello(QStringLiteral("-1 2 -1 P")), QStringLiteral("0 F"));
    {
        TestClient early;
        QVERIFY(!early.join(port));
        QCOMPARE(early.errors.value(0), int(ConnectionInterface::ServerFull));
    }
    QVERIFY(squatter.isClosedByServer(Timing().registrationTimeout + 3000));
    QVERIFY(clock.elapsed() >= Timing().registrationTimeout - 500);
    QVERIFY(server.waitForLine(QStringLiteral("ConnectionError (Client) '6' at #0.")));
    TestClient late;
    QVERIFY(late.join(port));
}

// TCP and UDP of the game port take the same address family: a player who
// comes over IPv6 gets both links, not only the TCP one.
void TestHostilePeers::ipv6PlayerJoinsBothLinks()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    DedicatedProcess server;
    const int port = server.startOnFreePort("General\\Ranked=false\n");
    QVERIFY(port > 0);
    TestClient six, four;
    six.serverAddress = QHostAddress::LocalHostIPv6;
    QVERIFY(six.join(port));
    QVERIFY(four.join(port));
    six.announce(QStringLiteral("Six"), GamePlayer::Connected);
    QVERIFY(four.waitForList([](const PlayerList &l) { return l.names.contains("Six"); }));
    six.chat(0, QStringLiteral("over IPv6"));
    QVERIFY(waitFor([&] { return !four.chats.isEmpty(); }));
    QCOMPARE(four.chats.first().second, QStringLiteral("over IPv6"));
}

// A player's connection fails while a newcomer says hello, both handled in
// one turn of the event loop; the error reaches the server queued. The
// newcomer must neither get the failed player's client id (and with it the
// seat) nor be removed when the error of the old connection is handled.
void TestHostilePeers::newcomerIsNotTakenForAFailedPlayer()
{
    Server server(QStringLiteral("in process"), 0, 4, false, false, -1, false, QStringLiteral("P"));
    QVERIFY(server.start());
    const int port = server.getPort();
    TestClient watcher;
    QVERIFY(watcher.join(port));
    watcher.announce(QStringLiteral("Watcher"), GamePlayer::Connected);

    RawPeer failing;
    QVERIFY(failing.connectTcp(port));
    QCOMPARE(failing.hello(QStringLiteral("-1 1 -1 P")), QStringLiteral("1 F"));
    failing.sendUdp(QStringLiteral("CHI"), QStringLiteral("1 1 -1 P"));
    QCOMPARE(failing.takeUdp(QStringLiteral("SHI")), QStringLiteral("1 F"));
    failing.send(QStringLiteral("CPLR"), QStringLiteral("Old -1 0  -1 0"));
    QVERIFY(watcher.waitForList([](const PlayerList &l) { return l.names.contains("Old"); }));

    RawPeer newcomer;
    QVERIFY(newcomer.connectTcp(port));
    QTest::qWait(50); // accepted: a stranger waiting for its hello
    failing.tcp.abort();
    newcomer.send(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 P"));
    QThread::msleep(50); // both arrive before the server looks again
    const QString answer = newcomer.take(QStringLiteral("SHI"));
    QVERIFY2(answer != QLatin1String("1 F"), "the newcomer got the failed player's id");
    QVERIFY(answer.endsWith(QLatin1String(" F")));
    const int id = answer.section(QLatin1Char(' '), 0, 0).toInt();
    QVERIFY(id >= 0);

    QVERIFY(watcher.waitForList([](const PlayerList &l) { return !l.names.contains("Old"); }));
    newcomer.sendUdp(QStringLiteral("CHI"), QStringLiteral("%1 1 -1 P").arg(id));
    QCOMPARE(newcomer.takeUdp(QStringLiteral("SHI")), QStringLiteral("%1 F").arg(id));
    newcomer.send(QStringLiteral("CPLR"), QStringLiteral("New -1 0  -1 0"));
    QVERIFY(watcher.waitForList([](const PlayerList &l) { return l.names.contains("New"); }));
    QVERIFY2(!newcomer.isClosedByServer(300), "the newcomer was removed");
    QVERIFY(!newcomer.tcpMessages.contains(
        ConnectionMessage(QStringLiteral("SDSC"), QString::number(id), -1)));
    // (Had the id been given again, the old connection's error would be told
    // apart by the connection it came from: LinkErrors, in the flow test.)
    QVERIFY(watcher.lists.last().names.contains(QStringLiteral("New")));
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
