// Players who leave a running game, on a server in this process with real
// clients on loopback: their blocks leave the field for parking places and
// the others are told; the last player in the game ends it; a player who held
// the game paused lets it go on the way out. The main loop ticks when the
// test says; the countdowns' step is an hour, so they run when the test runs
// them (runCountdown()) and never by themselves.

#include "FlowGame.h"

using namespace server_test;

namespace {

const QString tcp = QStringLiteral("tcp");
const QString udp = QStringLiteral("udp");
const QString smve = QStringLiteral("SMVE");
const QString spse = QStringLiteral("SPSE");
const QString srst = QStringLiteral("SRST");
constexpr int hour = 3600 * 1000;

// A departed slot's parking place, on both axes.
int parkOf(int slot)
{
    return -(slot + 1) * 5000;
}

// The movements that take the players of these slots off the field: each
// one's falling block, then its waiting block, at the slot's parking place.
QList<int> parkedBlocks(const FlowGame &game, const QList<int> &seats)
{
    QList<int> values;
    for (const int slot : seats) {
        const GamePlayer *player = game.player(slot);
        for (const GameBlock *block : {player->currentBlock, player->nextBlock})
            values << block->id << parkOf(slot) << parkOf(slot) << block->rotation;
    }
    return values;
}

// The active block ids that a connection's move messages carry.
QList<int> activeIdsOf(const FlowGame &game, int connId)
{
    QList<int> ids;
    for (int j = 0; j < Lobby::localPlayers; ++j) {
        const GamePlayer *player = game.player(game.server->getLobby().playerSlot(connId, j));
        ids << (player && player->currentBlock ? player->currentBlock->id : -1);
    }
    return ids;
}

// A move message that begins with these movements; moves of earlier ticks
// may still be on their way.
auto parking(const QList<int> &parked)
{
    return [parked](const GameEvent &e) { return e.values.mid(0, parked.size()) == parked; };
}

QList<int> parkingMove(const GameRecorder &recorder, const QList<int> &parked)
{
    for (const GameEvent &e : recorder.of(udp, smve)) {
        if (parking(parked)(e))
            return e.values;
    }
    return {};
}

auto pauseOf(int connId, int count)
{
    return [=](const GameEvent &e) { return e.values == QList<int>{connId, count}; };
}

} // namespace

class ServerLeaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leaverBlocksAreParked_data();
    void leaverBlocksAreParked();
    void lastPlayerLeavingEndsTheGame_data();
    void lastPlayerLeavingEndsTheGame();
    void pausedPlayerLeaving_data();
    void pausedPlayerLeaving();
};

void ServerLeaving::leaverBlocksAreParked_data()
{
    QTest::addColumn<QList<int>>("players"); // local players of each connection
    QTest::addColumn<int>("leaver");         // the connection that leaves
    QTest::addColumn<QList<int>>("seats");   // its players' slots
    QTest::newRow("slot 0 of two") << QList<int>{1, 1} << 0 << QList<int>{0};
    QTest::newRow("slot 1 of three") << QList<int>{1, 1, 1} << 1 << QList<int>{1};
    QTest::newRow("two local players, slots 1 and 2") << QList<int>{1, 2} << 1 << QList<int>{1, 2};
}

// The leaver's blocks go to parking places of their own, off the field, in
// one move message to every client that stays; their cells are free and the
// game goes on for the others.
void ServerLeaving::leaverBlocksAreParked()
{
    QFETCH(QList<int>, players);
    QFETCH(int, leaver);
    QFETCH(QList<int>, seats);

    FlowGame game(hour);
    QVERIFY(game.started);
    for (const int count : players)
        QVERIFY(game.join(count));
    QVERIFY(game.play());
    // Every falling block has entered the grid.
    game.tick(2);
    const QList<int> parked = parkedBlocks(game, seats);
    for (const auto &recorder : game.recorders)
        recorder->clear();

    game.clients[leaver]->leave();

    QList<int> staying;
    for (int slot = 0; slot < Server::slotCount; ++slot) {
        if (game.player(slot) && !seats.contains(slot))
            staying.append(slot);
    }
    for (int c = 0; c < int(game.clients.size()); ++c) {
        if (c == leaver)
            continue;
        const QList<int> expected = parked + activeIdsOf(game, c);
        GameRecorder &recorder = *game.recorders[c];
        QVERIFY2(recorder.waitFor(udp, smve, parking(parked)),
                 qPrintable(QStringLiteral("client %1").arg(c)));
        QCOMPARE(parkingMove(recorder, parked), expected);
        QVERIFY(game.clients[c]->waitForList([&](const PlayerList &list) {
            for (int slot = 0; slot < Server::slotCount; ++slot) {
                const bool stays = staying.contains(slot);
                if (list.ids[slot] == -1 ? stays : !stays)
                    return false;
                if (stays && list.status[slot] != GamePlayer::Playing)
                    return false;
            }
            return true;
        }));
    }
    // The leaver's blocks have left the grid (their pointers are only
    // compared here, never followed: the blocks are gone).
    QList<const GameBlock *> onField{game.server->getRules().getGround()};
    for (const int slot : staying)
        onField.append(game.player(slot)->currentBlock);
    for (int c = 0; c < gridColumns; ++c) {
        for (int r = 0; r < gridRows; ++r) {
            const GameBlock *held = game.server->getRules().cell(c, r);
            QVERIFY2(!held || onField.contains(held),
                     qPrintable(QStringLiteral("cell %1, %2").arg(c).arg(r)));
        }
    }

    QVERIFY(game.server->isRunning());
    QVERIFY(game.server->isLoopRunning());
    QList<int> ys;
    for (const int slot : staying)
        ys.append(game.y(slot));
    game.tick();
    for (int i = 0; i < staying.size(); ++i)
        QCOMPARE(game.y(staying[i]), ys[i] - 1);
}

void ServerLeaving::lastPlayerLeavingEndsTheGame_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

// With the last player in the game gone, the game ends: the restart message
// with -1 on both links to whoever watched, who is back in the lobby and may
// start a game of its own. A pause of the leaver ends with it, with no
// resume countdown.
void ServerLeaving::lastPlayerLeavingEndsTheGame()
{
    QFETCH(bool, paused);

    FlowGame game(hour);
    QVERIFY(game.started);
    QVERIFY(game.join());
    QVERIFY(game.play());
    game.tick();
    QVERIFY(game.join(1, GamePlayer::Ready));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Spectating));
    GameRecorder &watcher = *game.recorders[1];
    // The snapshot puts both of the spectator's links in the game.
    QVERIFY(watcher.waitFor(tcp, QStringLiteral("SCST")));
    QVERIFY(watcher.waitFor(udp, QStringLiteral("SCST")));
    if (paused) {
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(watcher.waitFor(tcp, spse, pauseOf(0, -1)));
        QVERIFY(game.server->isPaused());
    }
    const QList<int> parked = parkedBlocks(game, {0});
    watcher.clear();

    game.clients[0]->leave();

    for (const QString &link : {tcp, udp}) {
        QVERIFY2(watcher.waitFor(link, srst), qPrintable(link));
        QCOMPARE(watcher.of(link, srst).first().values, QList<int>{-1});
    }
    // The pause ends with the game: no resume countdown comes before the
    // restart message, which would have the watcher read that a start was
    // called off.
    QCOMPARE(watcher.count(tcp, spse), 0);
    QVERIFY(watcher.waitFor(udp, smve, parking(parked)));
    QCOMPARE(parkingMove(watcher, parked), parked + QList<int>({-1, -1}));
    QVERIFY(game.clients[1]->waitForList([](const PlayerList &list) {
        return list.ids[0] == -1 && list.status[1] == GamePlayer::Connected;
    }));
    Server &server = *game.server;
    QVERIFY(!server.isRunning());
    QVERIFY(!server.isPaused());
    QVERIFY(!server.isCountingDown());
    QVERIFY(!server.isLoopRunning());

    // The spectator starts a game of its own.
    watcher.clear();
    game.announce(*game.clients[1], GamePlayer::Ready);
    QVERIFY(watcher.waitFor(tcp, QStringLiteral("SSRT")));
    QCOMPARE(watcher.of(tcp, QStringLiteral("SSRT")).first().values,
             (QList<int>{game.clients[1]->clientId, 12, 3}));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Playing));
}

void ServerLeaving::pausedPlayerLeaving_data()
{
    QTest::addColumn<bool>("otherPauses");
    QTest::newRow("the only connection that paused") << false;
    QTest::newRow("another connection pauses too") << true;
}

// A player who holds the game paused lifts its pause on the way out: when
// nobody else holds it, the resume countdown starts (in its name) and play
// goes on; otherwise the game stays paused for the other.
void ServerLeaving::pausedPlayerLeaving()
{
    QFETCH(bool, otherPauses);

    FlowGame game(hour);
    QVERIFY(game.started);
    QVERIFY(game.join() && game.join());
    QVERIFY(game.play());
    game.tick();
    Server &server = *game.server;
    GameRecorder &other = *game.recorders[1];
    game.clients[0]->tcp.sendPauseRequest(false);
    QVERIFY(other.waitFor(tcp, spse, pauseOf(0, -1)));
    if (otherPauses) {
        game.clients[1]->tcp.sendPauseRequest(false);
        QVERIFY(other.waitFor(tcp, spse, pauseOf(1, -1)));
    }
    const QList<int> parked = parkedBlocks(game, {0});
    other.clear();

    game.clients[0]->leave();

    QVERIFY(other.waitFor(tcp, spse));
    QVERIFY(other.waitFor(udp, smve, parking(parked)));
    QCOMPARE(parkingMove(other, parked), parked + activeIdsOf(game, 1));
    const int playerStatus = otherPauses ? GamePlayer::Paused : GamePlayer::Playing;
    QVERIFY(game.clients[1]->waitForList([=](const PlayerList &list) {
        return list.ids[0] == -1 && list.status[1] == playerStatus;
    }));
    QVERIFY(server.isRunning());
    QVERIFY(server.isPaused());
    if (otherPauses) {
        // The leaver let go of its pause; the notice names nobody, as the
        // one still holding the game is paused already.
        QCOMPARE(other.of(tcp, spse).first().values, (QList<int>{-1, -1}));
        QVERIFY(!server.isCountingDown());
        // The one still pausing lets the game go.
        game.clients[1]->tcp.sendPauseRequest(false);
        QVERIFY(other.waitFor(tcp, spse, pauseOf(1, 3)));
    } else {
        QCOMPARE(other.of(tcp, spse).first().values, (QList<int>{0, 3}));
        QVERIFY(server.isResumeCountdown());
    }
    QVERIFY(server.isCountingDown());
    const int resumer = otherPauses ? 1 : 0;
    game.runCountdown();
    QVERIFY(other.waitFor(tcp, spse, pauseOf(resumer, 0)));
    QList<int> counts;
    for (const GameEvent &e : other.of(tcp, spse)) {
        if (e.values.value(0) == resumer && e.values.value(1) >= 0)
            counts.append(e.values.value(1));
    }
    QCOMPARE(counts, (QList<int>{3, 2, 1, 0}));
    QCOMPARE(other.count(udp, spse), 0);
    QVERIFY(!server.isPaused());
    QVERIFY(server.isLoopRunning());
    const int y = game.y(1);
    game.tick();
    QCOMPARE(game.y(1), y - 1);
}

QTEST_GUILESS_MAIN(ServerLeaving)
#include "tst_leaving.moc"
