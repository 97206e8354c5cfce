// A hosted server in this process with real clients over loopback: the
// host's restart, a game over and two landings in one tick. The countdown
// and the tick run shortened; everything else is the product's path.

#include "GameRecorder.h"

#include "model/GamePlayer.h"
#include "server/Server.h"

#include <QPointer>

#include <memory>

using namespace server_test;

namespace {

const QString tcp = QStringLiteral("tcp");
const QString udp = QStringLiteral("udp");
constexpr int hostServerId = 4711;

} // namespace

class GameHosted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restartByTheHostOnly();
    void gameOverOnBothLinks();
    void twoLandingsInOneTick();
    void cleanupTestCase();

private:
    // Both say Ready; the countdown is run through at once.
    void startGame()
    {
        for (TestClient *client : {host.get(), guest.get()})
            client->announce({QStringLiteral("p%1").arg(client->clientId), QString()}, {-1, -1},
                             {GamePlayer::Ready, 0});
        QVERIFY(rh->waitFor(udp, QStringLiteral("SSRT"),
                            [](const GameEvent &e) { return e.values[2] == 3; }));
        QVERIFY(rg->waitFor(udp, QStringLiteral("SSRT"),
                            [](const GameEvent &e) { return e.values[2] == 0; }));
    }

    QPointer<Server> server;
    std::unique_ptr<TestClient> host, guest;
    std::unique_ptr<GameRecorder> rh, rg;
};

void GameHosted::initTestCase()
{
    ServerConfig config;
    config.hosted = true;
    // Four ticks to the 20 ms of a real game; every new block is a square.
    config.timing = support::fastTiming();
    config.timing.tick = 5;
    config.blockRandom = [] { return 0u; };
    server = new Server(QStringLiteral("hosted"), 0, 4, false, false, hostServerId, false,
                        QStringLiteral("P"), config);
    QVERIFY(server->start());

    host = std::make_unique<TestClient>();
    guest = std::make_unique<TestClient>();
    rh = std::make_unique<GameRecorder>(*host);
    rg = std::make_unique<GameRecorder>(*guest);
    QVERIFY(host->join(server->getPort(), 1, QString(), hostServerId));
    QVERIFY(host->host);
    QVERIFY(guest->join(server->getPort()));
    QVERIFY(!guest->host);
    for (TestClient *client : {host.get(), guest.get()})
        client->announce({QStringLiteral("p%1").arg(client->clientId), QString()}, {-1, -1},
                         {GamePlayer::Connected, 0});
    QVERIFY(host->waitForList([](const PlayerList &list) { return list.ids.count(-1) == 2; }));
}

void GameHosted::restartByTheHostOnly()
{
    startGame();
    QVERIFY(rg->waitFor(udp, QStringLiteral("SMVE"),
                        [](const GameEvent &e) { return e.values.value(2) == 1249; }));

    // Only the host's link may restart.
    guest->tcp.sendRestartRequest(false);
    QTest::qWait(100);
    QCOMPARE(rg->count(tcp, QStringLiteral("SRST")), 0);
    QVERIFY(server->isRunning());

    host->tcp.sendRestartRequest(false);
    for (GameRecorder *recorder : {rh.get(), rg.get()}) {
        for (const QString &link : {tcp, udp}) {
            QVERIFY(recorder->waitFor(link, QStringLiteral("SRST")));
            QCOMPARE(recorder->of(link, QStringLiteral("SRST")).first().values,
                     QList<int>{host->clientId});
        }
    }
    QVERIFY(guest->waitForList([](const PlayerList &list) {
        return list.status.mid(0, 2) == QList<int>(2, GamePlayer::Connected);
    }));
    QVERIFY(!server->isRunning());

    // The moves stop with the game.
    const int moves = rg->count(udp, QStringLiteral("SMVE"));
    QTest::qWait(50);
    QCOMPARE(rg->count(udp, QStringLiteral("SMVE")), moves);
}

void GameHosted::gameOverOnBothLinks()
{
    rh->clear();
    rg->clear();
    startGame();

    // The host drops every block it is given at once: its squares pile up in
    // its columns until the stack is higher than 25 rows.
    QList<int> counters(10, 0);
    QVERIFY(waitFor(
        [&] {
            if (rg->count(tcp, QStringLiteral("SSTP")) > 0)
                return true;
            ++counters[GamePlayer::InputDropToGround];
            host->udp.sendInput(false, counters);
            support::pause(5);
            return false;
        },
        10000));
    for (GameRecorder *recorder : {rh.get(), rg.get()}) {
        for (const QString &link : {tcp, udp})
            QVERIFY(recorder->waitFor(link, QStringLiteral("SSTP")));
    }
    const GameEvent over = rg->of(tcp, QStringLiteral("SSTP")).first();
    // The score is the play time in whole seconds: no row was cleared.
    const QStringList hms = over.text.split(QLatin1Char(':'));
    QCOMPARE(hms.size(), 3);
    QCOMPARE(over.values[0], hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt());
    QCOMPARE(over.values[1], 0);
    QCOMPARE(rg->of(udp, QStringLiteral("SSTP")).first().values, over.values);
    QCOMPARE(rh->count(tcp, QStringLiteral("SSTP")), 1);
    QCOMPARE(rh->count(udp, QStringLiteral("SSTP")), 1);

    // Thirteen squares in the host's two columns; the last one's lower boxes
    // in row 24 (the ticks before each drop decide the units within the row).
    // Its landing went out before the end, in the same tick. The guest's
    // first square falls for seconds: only where a loaded machine made the
    // host's drops take that long did it land meanwhile, in its own columns.
    QList<GameEvent> merged;
    for (const GameEvent &landing : rg->of(udp, QStringLiteral("SMRG"))) {
        if (landing.values.value(1) == 200)
            merged.append(landing);
        else
            QCOMPARE(landing.values.value(1), 800);
    }
    QCOMPARE(merged.size(), 13);
    const int lastY = merged.last().values.value(2);
    QVERIFY2(lastY >= 1150 && lastY < 1200, QByteArray::number(lastY));
    QVERIFY(merged.last().at <= rg->of(udp, QStringLiteral("SSTP")).first().at);
    QVERIFY(!server->isRunning());
    QVERIFY(host->waitForList([](const PlayerList &list) {
        return list.status.mid(0, 2) == QList<int>(2, GamePlayer::Connected);
    }));
}

void GameHosted::twoLandingsInOneTick()
{
    rh->clear();
    rg->clear();
    startGame();

    // Both first squares drop in the same tick. Each landing lists every
    // player's current block: the one listed for the first landing lands
    // itself afterwards and must not go out with the moves.
    const QList<int> drop{0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    server->processPlayerInput(host->clientId, drop);
    server->processPlayerInput(guest->clientId, drop);
    QVERIFY(rg->waitFor(udp, QStringLiteral("SMRG")));
    const GameEvent merged = rg->of(udp, QStringLiteral("SMRG")).first();
    QCOMPARE(merged.values.size(), 8);
    QCOMPARE((QList<int>{merged.values[0], merged.values[4]}), (QList<int>{1, 3}));
    // The moves of that tick follow the landing message.
    auto movesAfterLanding = [this] {
        bool landed = false;
        for (const GameEvent &e : rg->events) {
            if (e.link != udp)
                continue;
            if (e.tag == QLatin1String("SMRG"))
                landed = true;
            else if (landed && e.tag == QLatin1String("SMVE"))
                return e.values.mid(0, e.values.size() - 2);
        }
        return QList<int>();
    };
    QVERIFY(waitFor([&] { return !movesAfterLanding().isEmpty(); }));
    // The new squares, each once, lowered to row 26.
    QCOMPARE(movesAfterLanding(), (QList<int>{2, 200, 1300, 0, 4, 800, 1300, 0}));

    host->tcp.sendRestartRequest(false);
    QVERIFY(rg->waitFor(tcp, QStringLiteral("SRST")));
}

void GameHosted::cleanupTestCase()
{
    if (guest)
        guest->leave();
    if (host)
        host->leave();
    // The host's leaving shuts the hosted server down.
    waitFor([this] { return server.isNull(); }, 3000);
    delete server.data();
    rg.reset();
    rh.reset();
    guest.reset();
    host.reset();
}

QTEST_GUILESS_MAIN(GameHosted)
#include "tst_gamehosted.moc"
