// A hosted server in this process with real clients over loopback: the
// host's restart, and a game over. ServerInspector fast-forwards the start
// countdown and lays out the stack; everything else is the product's path.

#include "GameInspector.h"
#include "GameRecorder.h"

#include "model/GamePlayer.h"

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
        ServerInspector game(*server);
        for (int i = 0; i < 3; ++i)
            game.updateCountDown();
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
    server = new Server(QStringLiteral("hosted"), 0, 4, false, false, hostServerId, false,
                        QStringLiteral("P"), config);
    QVERIFY(server->start());
    ServerInspector(*server).fixRandom();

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
    QTest::qWait(200);
    QCOMPARE(rg->count(tcp, QStringLiteral("SRST")), 0);
    QVERIFY(ServerInspector(*server).running());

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
    QVERIFY(!ServerInspector(*server).running());

    // The moves stop with the game.
    const int moves = rg->count(udp, QStringLiteral("SMVE"));
    QTest::qWait(100);
    QCOMPARE(rg->count(udp, QStringLiteral("SMVE")), moves);
}

void GameHosted::gameOverOnBothLinks()
{
    rh->clear();
    rg->clear();
    startGame();

    // A tower of 24 rows in column 0: the host's square lands on it and
    // reaches row 25.
    ServerInspector game(*server);
    QStringList tower(24, QString(24, QLatin1Char('.')));
    for (QString &row : tower)
        row[0] = QLatin1Char('#');
    game.setGround(tower);
    game.setBlock(0, 0, 0, -50, 1500);
    game.setPlayMillis(125000);
    host->udp.sendInput(false, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0});

    for (GameRecorder *recorder : {rh.get(), rg.get()}) {
        for (const QString &link : {tcp, udp})
            QVERIFY(recorder->waitFor(link, QStringLiteral("SSTP")));
    }
    const GameEvent over = rg->of(tcp, QStringLiteral("SSTP")).first();
    // The score is the play time in whole seconds: nothing else scored.
    const QStringList hms = over.text.split(QLatin1Char(':'));
    QCOMPARE(hms.size(), 3);
    QVERIFY(over.text.startsWith(QLatin1String("00:02:0")));
    QCOMPARE(over.values[0], hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt());
    QCOMPARE(over.values[1], 0);
    QCOMPARE(rg->of(udp, QStringLiteral("SSTP")).first().values, over.values);
    QCOMPARE(rh->count(tcp, QStringLiteral("SSTP")), 1);
    QCOMPARE(rh->count(udp, QStringLiteral("SSTP")), 1);

    // The landing went out before the end, in the same tick.
    const QList<GameEvent> merged = rg->of(udp, QStringLiteral("SMRG"));
    QCOMPARE(merged.size(), 1);
    // It landed on the tower: its lower boxes in row 24 (the tick count
    // before the drop arrived decides the units within the row). A free tick
    // wraps x = -50 into the field: the same column, 1150.
    const QList<int> landing = merged.first().values;
    QCOMPARE(landing.mid(0, 2), (QList<int>{1, 1150}));
    QVERIFY(landing[2] >= 1150 && landing[2] < 1200);
    QVERIFY(merged.first().at <= rg->of(udp, QStringLiteral("SSTP")).first().at);
    QVERIFY(!game.running());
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
    ServerInspector game(*server);
    game.press(0, GamePlayer::InputDropToGround);
    game.press(1, GamePlayer::InputDropToGround);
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
