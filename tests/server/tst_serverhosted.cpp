// A Server inside the test process, as the game program hosts it: the host
// link with its kick and its leaving, the server's say over the players'
// status while a game runs, and what becomes of a ranked game's result.

#include "ServerTestSupport.h"

#include "server/Server.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>

using namespace server_test;

namespace {
constexpr int hostId = 4242;
const QString phrase = QStringLiteral("Twenty-six characters, ok");

// A hosted server on a free port (TCP and UDP on the same number).
Server *hostedServer(bool ranked = false, const QString &statsHost = QString(),
                     const Timing &timing = support::fastTiming())
{
    ServerConfig config;
    config.hosted = true;
    config.consoleLog = true;
    config.statsHost = statsHost;
    config.scorePhrase = phrase;
    config.timing = timing;
    auto *server = new Server(QStringLiteral("Hosted"), 0, 4, false, ranked, hostId, false,
                              QStringLiteral("P"), config);
    if (server->start())
        return server;
    delete server;
    return nullptr;
}

// Plays the game that the host's player has started to its end at once:
// every falling block is dropped, tick after tick, until the stack overflows.
bool playToTheEnd(Server &server, int connId)
{
    if (!waitFor([&] { return server.isLoopRunning(); }))
        return false;
    QList<int> counters(10, 0);
    for (int drop = 0; drop < 100 && server.isRunning(); ++drop) {
        ++counters[GamePlayer::InputDropToGround];
        server.processPlayerInput(connId, counters);
        for (int tick = 0; tick < GameRules::inputDelayTicks + 1; ++tick)
            server.mainLoop();
    }
    return !server.isRunning();
}

QList<QPair<int, QString>> notices(const TestClient &client)
{
    QList<QPair<int, QString>> result;
    for (const auto &chat : client.chats) {
        if (chat.first < 0)
            result.append(chat);
    }
    return result;
}
} // namespace

class TestServerHosted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void kick();
    void portHeldIsNoLostConnection();
    void hostLeaving();
    void statusWhileRunning();
    void lostStreamFreesTheIdOnBothLinks();
    void resultOfARankedGame_data();
    void resultOfARankedGame();
    void shutdownWaitsForUploads_data();
    void shutdownWaitsForUploads();
};

void TestServerHosted::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestServerHosted::kick()
{
    StdoutCapture console;
    std::unique_ptr<Server> server(hostedServer());
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    QVERIFY(host.host);
    TestClient guest;
    QVERIFY(guest.join(server->getPort(), 1));
    QVERIFY(!guest.host);
    host.announce("Host", 2);
    guest.announce("Guest", 2);
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(1) == "Guest"; }));

    // "-1" would mean every connection further down: it kicks nobody.
    host.tcp.sendKickRequest(true, -1);
    host.chat(0, QStringLiteral("still here"));
    QVERIFY(waitFor([&] { return guest.chats.size() == 1; }));
    QVERIFY(host.kicks.isEmpty());
    QVERIFY(guest.kicks.isEmpty());

    // Only the host link may kick.
    guest.tcp.sendKickRequest(true, host.clientId);
    host.tcp.sendKickRequest(true, guest.clientId);
    QVERIFY(waitFor([&] { return guest.kicks.contains(guest.clientId); }));
    QVERIFY(waitFor([&] { return host.udpKicks.contains(guest.clientId); }));
    WAIT_COMPARE(host.kicks, QList<int>({guest.clientId}));
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(1).isEmpty(); }));
    QCOMPARE(host.lists.last().names, QStringList({"Host", "", "", ""}));

    const QStringList lines = console.lines();
    QCOMPARE(lines.filter(QStringLiteral("disconnected")),
             QStringList({QStringLiteral("Players at #%1 disconnected.").arg(guest.clientId)}));
}

// A port whose datagram side is held fails the start and nothing else: the
// refused bind is no lost connection, and a later start on a free port (as
// the search for a free pair makes) serves players as usual.
void TestServerHosted::portHeldIsNoLostConnection()
{
    StdoutCapture console;
    const int port = freePort();
    QVERIFY(port > 0);
    auto holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress::Any, quint16(port), QAbstractSocket::DontShareAddress));
    ServerConfig config;
    config.hosted = true;
    config.consoleLog = true;
    config.timing = support::fastTiming();
    Server server(QStringLiteral("Hosted"), port, 4, false, false, hostId, false, QString(),
                  config);
    QVERIFY(!server.start());
    support::pause(50);
    holder.reset();
    QVERIFY(server.start());
    TestClient host;
    QVERIFY(host.join(server.getPort(), 1, QString(), hostId));
    host.announce("Host", 2);
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(0) == "Host"; }));
    const QStringList lines = console.lines();
    QCOMPARE(lines.filter(QStringLiteral("ConnectionError")) +
                 lines.filter(QStringLiteral("disconnected")),
             QStringList());
}

void TestServerHosted::hostLeaving()
{
    StdoutCapture console;
    QPointer<Server> server = hostedServer();
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    host.announce("Host", 2);
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(0) == "Host"; }));

    host.leave();
    QVERIFY(waitFor([&] { return server.isNull(); }));
    QVERIFY(console.lines().contains(QStringLiteral("Server shutting down.")));
}

void TestServerHosted::lostStreamFreesTheIdOnBothLinks()
{
    std::unique_ptr<Server> server(hostedServer());
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    // Says hello on both links but takes no seat, then loses only its stream.
    TestClient old;
    QVERIFY(old.join(server->getPort(), 1));
    const int oldId = old.clientId;
    QUdpSocket *oldSocket = old.udp.findChild<QUdpSocket *>();
    QVERIFY(oldSocket);
    const quint16 oldPort = oldSocket->localPort();
    // The server lets its datagram side go too, and tells it so.
    QSignalSpy oldClosed(&old.udp, &ConnectionInterface::connectionClosed);
    old.tcp.disconnectClient(-1, true);
    QVERIFY(waitFor([&] { return !oldClosed.isEmpty(); }));

    TestClient next;
    QVERIFY(next.join(server->getPort(), 1));
    QCOMPARE(next.clientId, oldId);
    QVERIFY(next.udpUp);
    next.announce("Next", 2);
    QVERIFY(next.waitForList([](const PlayerList &l) { return l.names.contains("Next"); }));
    // The old datagram side, speaking again from where it spoke before, no
    // longer speaks for the id: its line would come before the new player's.
    QUdpSocket spoofer;
    if (!spoofer.bind(loopback, oldPort))
        QSKIP("the old datagram port was taken meanwhile");
    spoofer.writeDatagram(FrameCodec::encode(ConnectionMessage(QStringLiteral("CMSG"),
                                                               QStringLiteral("0 spoofed"), -1)),
                          loopback, quint16(server->getPort()));
    next.chat(0, QStringLiteral("own"));
    QVERIFY(waitFor([&] { return !next.chats.isEmpty(); }));
    QCOMPARE(next.chats.first().second, QStringLiteral("own"));
}

void TestServerHosted::statusWhileRunning()
{
    std::unique_ptr<Server> server(hostedServer());
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    TestClient guest;
    QVERIFY(guest.join(server->getPort(), 1));
    host.announce("Host", 2);
    guest.announce("Guest", 2);
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(1) == "Guest"; }));
    host.announce("Host", 3);
    guest.announce("Guest", 3);
    QVERIFY(waitFor([&] { return host.countdowns.contains(0); }));
    QVERIFY(host.waitForList([](const PlayerList &l) {
        return l.status.mid(0, 2) == QList<int>{4, 4};
    }));

    // Everybody saying Ready again, or a client calling itself paused, changes
    // nothing the server decides: no restart, both still playing.
    const int listsBefore = host.lists.size();
    host.announce("Host", 3);
    guest.announce("Guest", 6);
    QVERIFY(waitFor([&] { return host.lists.size() >= listsBefore + 2; }));
    QCOMPARE(host.lists.last().status, QList<int>({4, 4, 0, 0}));

    // A newcomer watches.
    TestClient late;
    QVERIFY(late.join(server->getPort(), 1));
    late.announce("Late", 3);
    QVERIFY(host.waitForList([](const PlayerList &l) { return l.names.at(2) == "Late"; }));
    QCOMPARE(host.lists.last().status, QList<int>({4, 4, 5, 0}));
    QTest::qWait(100);
    QVERIFY(host.restarts.isEmpty());
}

void TestServerHosted::resultOfARankedGame_data()
{
    QTest::addColumn<bool>("ranked");
    QTest::addColumn<bool>("service"); // a statistics service is configured
    QTest::newRow("ranked: uploaded") << true << true;
    QTest::newRow("unranked: kept") << false << true;
    QTest::newRow("ranked, no service configured: kept") << true << false;
}

void TestServerHosted::resultOfARankedGame()
{
    QFETCH(bool, ranked);
    QFETCH(bool, service);
    StdoutCapture console;
    FakeStats stats;
    Timing timing = support::fastTiming();
    timing.tick = 3600 * 1000; // the test ticks
    std::unique_ptr<Server> server(
        hostedServer(ranked, service ? stats.base() : QString(), timing));
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    host.announce("Ann", 3);
    QVERIFY(playToTheEnd(*server, host.clientId));

    if (!ranked || !service) {
        QTest::qWait(100);
        QVERIFY(stats.requests.isEmpty());
        QVERIFY(notices(host).isEmpty());
        // Nothing was sent nor waits to be: the server goes without a word
        // about statistics.
        server.reset();
        QCOMPARE(console.lines().filter(QStringLiteral("stats"), Qt::CaseInsensitive),
                 QStringList());
        return;
    }
    // The result of the game that was seen to end; the notice reaches the
    // players, the console says it once.
    QVERIFY(waitFor([&] { return !notices(host).isEmpty(); }));
    QCOMPARE(notices(host),
             (QList<QPair<int, QString>>{{-1, QStringLiteral("Stats successfully uploaded.")}}));
    QCOMPARE(stats.requests.size(), 1);
    QVERIFY(stats.requests.first().startsWith("GET /svc/stats-report.php?score="));
    QVERIFY(stats.requests.first().contains("&players=Ann&authcode="));
    QCOMPARE(console.lines().filter(QStringLiteral("stats"), Qt::CaseInsensitive),
             QStringList{QStringLiteral("Stats successfully uploaded.")});
}

// Ended while an upload runs: the server waits for it up to the shut-down
// grace, tells what finished in time and names what did not. Answered, the
// upload ends the wait: its grace is far beyond any run, so the answer
// comes first however slowly a loaded machine runs the test.
void TestServerHosted::shutdownWaitsForUploads_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered in time") << true;
    QTest::newRow("not answered") << false;
}

void TestServerHosted::shutdownWaitsForUploads()
{
    QFETCH(bool, answered);
    FakeStats service;
    service.holdFirst = 10;
    StdoutCapture console;
    Timing timing = support::fastTiming();
    timing.tick = 3600 * 1000;
    timing.shutdownGrace = answered ? 20000 : 300;
    QPointer<Server> server = hostedServer(true, service.base(), timing);
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    host.announce("Ann", 3);
    QVERIFY(playToTheEnd(*server, host.clientId));
    QVERIFY(waitFor([&] { return service.held.size() == 1; }));

    QElapsedTimer clock;
    clock.start();
    server->shutDown();
    if (answered) {
        QTest::qWait(50);
        QVERIFY(server);
        FakeStats::reply(service.held.at(0), "true");
    }
    QVERIFY(waitFor([&] { return server.isNull(); }, timing.shutdownGrace + 3000));
    const qint64 elapsed = clock.elapsed();
    const QStringList lines = console.lines();
    if (answered) {
        QVERIFY2(elapsed < timing.shutdownGrace, QByteArray::number(elapsed));
        QCOMPARE(lines.count(QStringLiteral("Stats successfully uploaded.")), 1);
        QVERIFY(lines.filter(QStringLiteral("could not be uploaded before shutdown")).isEmpty());
    } else {
        // The grace runs on a coarse timer, which may fire up to 5% early;
        // the millisecond clock rounds on top of that.
        QVERIFY2(elapsed >= timing.shutdownGrace * 9 / 10, QByteArray::number(elapsed));
        const QStringList unfinished = lines.filter(
            QStringLiteral("The stats of a game could not be uploaded before shutdown"));
        QCOMPARE(unfinished.size(), 1);
        QVERIFY(unfinished.first().contains(QStringLiteral("players 'Ann', score ")));
    }
}

QTEST_GUILESS_MAIN(TestServerHosted)
#include "tst_serverhosted.moc"
