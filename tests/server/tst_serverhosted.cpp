// A Server inside the test process, as the game program hosts it: the host
// link with its kick and its leaving, the server's say over the players'
// status while a game runs, and the statistics upload against a fake service.

#include "ServerTestSupport.h"

#include "server/Server.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QPointer>

using namespace server_test;

// Reaches into the server where a test needs a given lobby.
class ServerInspector
{
public:
    static void seat(Server &server, int slot, const QString &name, int status)
    {
        delete server.players[slot];
        server.players[slot] = new GamePlayer(slot, name, slot, false, status);
    }
    static void uploadStats(Server &server, int score, int lines, qint64 playMillis)
    {
        server.uploadStats(score, lines, playMillis);
    }
    static qsizetype runningUploads(const Server &server) { return server.runningUploads.size(); }
    static qsizetype waitingUploads(const Server &server) { return server.waitingUploads.size(); }
};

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
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto *server = new Server(QStringLiteral("Hosted"), 0, 4, false, ranked, hostId, false,
                                  QStringLiteral("P"), config);
        if (server->start())
            return server;
        delete server;
    }
    return nullptr;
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
    void hostLeaving();
    void statusWhileRunning();
    void lostStreamFreesTheIdOnBothLinks();
    void stats_data();
    void stats();
    void statsUnranked();
    void overlappingUploads();
    void uploadsBeyondEightWaitInOrder();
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
    // Says hello on both links but takes no seat, then loses only its stream;
    // its datagram side goes on answering pings.
    TestClient old;
    QVERIFY(old.join(server->getPort(), 1));
    const int oldId = old.clientId;
    old.tcp.disconnectClient(-1, true);
    QTest::qWait(300);

    TestClient next;
    QVERIFY(next.join(server->getPort(), 1));
    QCOMPARE(next.clientId, oldId);
    QVERIFY(next.udpUp);
    next.announce("Next", 2);
    QVERIFY(next.waitForList([](const PlayerList &l) { return l.names.contains("Next"); }));
    // The old datagram peer no longer speaks for the id: its line would come
    // before the new player's own.
    old.chat(0, QStringLiteral("spoofed"));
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

void TestServerHosted::stats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("playMillis");
    QTest::addColumn<QString>("playtime");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("line");

    const QString success = QStringLiteral("Stats successfully uploaded.");
    const QString failure = QStringLiteral("The stats could not be sended.");
    QTest::newRow("accepted") << QByteArray("true") << qint64(3725999) << "10205" << 1 << -1
                              << success;
    QTest::newRow("line break after true")
        << QByteArray("true\n") << qint64(423000) << "00703" << 4 << -2 << failure;
    QTest::newRow("refused") << QByteArray("false") << qint64(0) << "00000" << 4 << -2 << failure;
}

void TestServerHosted::stats()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, playMillis);
    QFETCH(QString, playtime);
    QFETCH(int, requests);
    QFETCH(int, notice);
    QFETCH(QString, line);

    StdoutCapture console;
    FakeStats service;
    service.body = body;
    std::unique_ptr<Server> server(hostedServer(true, service.base()));
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));

    // In slot order, without the spectator; '+', '&' and ' ' must survive.
    ServerInspector::seat(*server, 0, QStringLiteral("Ann"), GamePlayer::Playing);
    ServerInspector::seat(*server, 1, QStringLiteral("Spec"), GamePlayer::Spectating);
    ServerInspector::seat(*server, 3, QStringLiteral("B+o&x"), GamePlayer::Paused);
    ServerInspector::uploadStats(*server, 1234, 17, playMillis);

    QVERIFY(waitFor([&] { return !notices(host).isEmpty(); }));
    QTest::qWait(200);
    QCOMPARE(notices(host), (QList<QPair<int, QString>>{{notice, line}}));
    QCOMPARE(service.requests.size(), requests);
    QCOMPARE(console.lines().filter(QStringLiteral("stats"), Qt::CaseInsensitive).size(), 1);
    QVERIFY(console.lines().contains(line));

    const QByteArray authcode =
        QCryptographicHash::hash(("123417" + playtime + "Ann B+o&x" + phrase).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex();
    const QByteArray target =
        "GET /svc/stats-report.php?score=1234&lines=17&playtime=" + playtime.toLatin1() +
        "&players=Ann%20B%2Bo%26x&authcode=" + authcode + " HTTP/1.1";
    for (const QByteArray &request : service.requests) {
        const QList<QByteArray> headers = request.split('\n');
        QCOMPARE(headers.first().trimmed(), target);
        QVERIFY(headers.contains("User-Agent: Brikwerk Beta 0.92\r"));
    }
}

void TestServerHosted::statsUnranked()
{
    FakeStats service;
    std::unique_ptr<Server> server(hostedServer(false, service.base()));
    QVERIFY(server);
    ServerInspector::seat(*server, 0, QStringLiteral("Ann"), GamePlayer::Playing);
    ServerInspector::uploadStats(*server, 10, 1, 1000);
    QTest::qWait(100);
    QVERIFY(service.requests.isEmpty());
}

void TestServerHosted::overlappingUploads()
{
    FakeStats service;
    service.holdFirst = 2;
    service.body = "false";
    StdoutCapture console;
    std::unique_ptr<Server> server(hostedServer(true, service.base()));
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    ServerInspector::seat(*server, 0, QStringLiteral("Ann"), GamePlayer::Playing);

    // The second game ends while the first one's upload still waits for
    // the service: each has its own answer, notice and console line.
    ServerInspector::uploadStats(*server, 100, 1, 1000);
    QVERIFY(waitFor([&] { return service.held.size() == 1; }));
    ServerInspector::uploadStats(*server, 200, 2, 2000);
    QVERIFY(waitFor([&] { return service.held.size() == 2; }));
    FakeStats::reply(service.held.at(0), "true");
    QVERIFY(waitFor([&] { return notices(host).size() == 1; }));
    FakeStats::reply(service.held.at(1), "false");
    QVERIFY(waitFor([&] { return notices(host).size() == 2; }));
    QTest::qWait(200);
    QCOMPARE(notices(host),
             (QList<QPair<int, QString>>{{-1, QStringLiteral("Stats successfully uploaded.")},
                                         {-2, QStringLiteral("The stats could not be sended.")}}));
    // The second game's own four requests, after the first game's one.
    QCOMPARE(service.requests.size(), 5);
    QVERIFY(service.requests.at(0).contains("score=100&"));
    for (int i = 1; i < 5; ++i)
        QVERIFY(service.requests.at(i).contains("score=200&"));
    const QStringList lines = console.lines();
    QCOMPARE(lines.count(QStringLiteral("Stats successfully uploaded.")), 1);
    QCOMPARE(lines.count(QStringLiteral("The stats could not be sended.")), 1);
}

void TestServerHosted::uploadsBeyondEightWaitInOrder()
{
    FakeStats service;
    service.holdFirst = 10;
    std::unique_ptr<Server> server(hostedServer(true, service.base()));
    QVERIFY(server);
    TestClient host;
    QVERIFY(host.join(server->getPort(), 1, QString(), hostId));
    ServerInspector::seat(*server, 0, QStringLiteral("Ann"), GamePlayer::Playing);
    for (int game = 1; game <= 10; ++game)
        ServerInspector::uploadStats(*server, game, 0, 1000);
    QCOMPARE(ServerInspector::runningUploads(*server), Server::maxRunningUploads);
    QCOMPARE(ServerInspector::waitingUploads(*server), 2);

    // Answered as they come (the network layer itself takes a few at a time
    // to one host): the waiting ones start as running ones finish, and every
    // game's request comes in the order of the games.
    qsizetype answered = 0;
    QVERIFY(waitFor(
        [&] {
            if (ServerInspector::runningUploads(*server) > Server::maxRunningUploads)
                return true;
            while (answered < service.held.size())
                FakeStats::reply(service.held.at(answered++), "true");
            return notices(host).size() == 10;
        },
        10000));
    QVERIFY(ServerInspector::runningUploads(*server) <= Server::maxRunningUploads);
    QCOMPARE(notices(host).size(), 10);
    QCOMPARE(service.requests.size(), 10);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(service.requests.at(i).contains(QStringLiteral("score=%1&").arg(i + 1).toLatin1()),
                 service.requests.at(i).constData());
}

void TestServerHosted::shutdownWaitsForUploads()
{
    FakeStats service;
    service.holdFirst = 10;
    StdoutCapture console;
    Timing timing = support::fastTiming();
    timing.shutdownGrace = 600;
    QPointer<Server> server = hostedServer(true, service.base(), timing);
    QVERIFY(server);
    ServerInspector::seat(*server, 0, QStringLiteral("Ann"), GamePlayer::Playing);
    for (int game = 1; game <= 9; ++game)
        ServerInspector::uploadStats(*server, game, 0, 1000);
    QVERIFY(waitFor([&] { return service.held.size() >= 2; }));

    // Ended with eight uploads running and one waiting: those that finish
    // within the grace time are told as usual, the others are named.
    QElapsedTimer clock;
    clock.start();
    server->processShutdown(0);
    QTest::qWait(timing.shutdownGrace / 6);
    QVERIFY(server);
    FakeStats::reply(service.held.at(0), "true");
    FakeStats::reply(service.held.at(1), "true");
    QVERIFY(waitFor([&] { return server.isNull(); }, timing.shutdownGrace + 3000));
    QVERIFY(clock.elapsed() >= timing.shutdownGrace * 19 / 20);
    const QStringList lines = console.lines();
    QCOMPARE(lines.count(QStringLiteral("Stats successfully uploaded.")), 2);
    const QStringList unfinished =
        lines.filter(QStringLiteral("The stats of a game could not be uploaded before shutdown"));
    QCOMPARE(unfinished.size(), 7);
    for (int game = 3; game <= 9; ++game)
        QVERIFY2(unfinished.contains(
                     QStringLiteral("The stats of a game could not be uploaded before shutdown: "
                                    "players 'Ann', score %1, lines 0, play time 00:00:01.")
                         .arg(game)),
                 qPrintable(unfinished.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestServerHosted)
#include "tst_serverhosted.moc"
