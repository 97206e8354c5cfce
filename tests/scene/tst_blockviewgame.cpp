// The block view fed by a real game: a server in this process, a client of
// the project's own links over loopback steering its blocks onto the lowest
// columns until rows clear and then stacking them up to the game's end. The
// view must hold the server's stack cell for cell and have cleared as many
// rows as the server counts.

#include "server/ServerTestSupport.h"
#include "support/BlockPlanner.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameGrid.h"
#include "model/GameMovement.h"
#include "model/GamePlayer.h"
#include "scene/BlockView.h"
#include "server/Server.h"

#include <QMap>
#include <QPointer>
#include <QRandomGenerator>

#include <limits>

using namespace server_test;

namespace {

constexpr int hostServerId = 4711;

QList<GameMovement *> copies(const QList<GameMovement *> &movements)
{
    QList<GameMovement *> result;
    for (const GameMovement *m : movements)
        result.append(new GameMovement(m->getBlockId(), m->getX(), m->getY(), m->getRotation()));
    return result;
}

// The client's side of the game: the view, fed from the UDP link, and a
// player that moves each new block over the lowest columns and drops it.
class ViewedPlayer : public QObject
{
public:
    explicit ViewedPlayer(TestClient &client) : client(client)
    {
        ConnectionInterface *udp = &client.udp;
        connect(udp, &ConnectionInterface::changedCGameStart, this,
                [this](int, int fieldsizeX, int countDown) {
                    if (countDown == 0) {
                        width = fieldsizeX;
                        view.setFieldsizeX(fieldsizeX);
                    }
                });
        connect(udp, &ConnectionInterface::changedCNewBlock, this,
                [this](int id, int color, int kind, int x, int y, int rotation) {
                    view.addBlock(new GameBlock(id, color, kind, x, y, rotation, width));
                });
        connect(udp, &ConnectionInterface::changedCMoveBlocks, this,
                [this](QList<GameMovement *> movements, QList<int> active) {
                    if (view.moveBlocks(copies(movements), active))
                        ++resendsAsked;
                    steer(active.value(0, -1));
                });
        connect(udp, &ConnectionInterface::changedCMergeBlocks, this,
                [this](QList<GameMovement *> movements) {
                    const MergeOutcome outcome = view.mergeBlocks(copies(movements));
                    landed += outcome.landedBlocks;
                    clearedRows += outcome.clearedRows;
                    points += outcome.points;
                });
        connect(&client.tcp, &ConnectionInterface::changedCPause, this,
                [this](int, int countDown) { paused = countDown == -1; });
        connect(udp, &ConnectionInterface::changedCGameOver, this,
                [this](int, int serverLines, QString) {
                    lines = serverLines;
                    over = true;
                });
    }

    BlockView view;
    int width = 12;
    int landed = 0;
    int clearedRows = 0;
    int points = 0;
    int resendsAsked = 0;
    int lines = -1;
    bool over = false;
    bool paused = false;
    // Blocks placed with care; then the player holds still until told to
    // stack the rest up to the end.
    int carefulBlocks = 40;
    bool holding() const { return placed >= carefulBlocks && !stackUp; }
    bool stackUp = false;

private:
    void steer(int activeId)
    {
        if (holding())
            return;
        const GameBlock *block = view.blocks().value(activeId);
        if (!block || block->boxes.isEmpty() || !BlockView::isOnField(block))
            return;
        if (activeId != planned) {
            planned = activeId;
            dropped = false;
            waited = 0;
            shift = placedCarefully() ? BlockPlanner::bestShift(view, width, block) : 0;
            if (shift > width / 2)
                counters[GamePlayer::InputMoveLeft] += width - shift;
            else
                counters[GamePlayer::InputMoveRight] += shift;
            targetColumn =
                (GameGrid::toColumn(width, block->boxX(block->boxes.first())) + shift) % width;
            client.udp.sendInput(false, counters);
            return;
        }
        if (dropped)
            return;
        const int column = GameGrid::toColumn(width, block->boxX(block->boxes.first()));
        if (column == targetColumn || ++waited > 40) {
            dropped = true;
            ++counters[GamePlayer::InputDropToGround];
            ++placed;
            client.udp.sendInput(false, counters);
        }
    }

    bool placedCarefully() const { return !stackUp; }

    TestClient &client;
    QList<int> counters = QList<int>(10, 0);
    int planned = -1;
    int shift = 0;
    int targetColumn = 0;
    int waited = 0;
    int placed = 0;
    bool dropped = false;
};

} // namespace

class TestBlockViewGame : public QObject
{
    Q_OBJECT

private slots:
    void viewHoldsTheServersStack()
    {
        QRandomGenerator random(20261214);
        ServerConfig config;
        config.hosted = true;
        config.blockRandom = [&random] { return random.generate(); };
        // The countdowns run through at once.
        config.timing.countdownStep = 1;
        QPointer<Server> server = new Server(QStringLiteral("hosted"), 0, 1, false, false,
                                             hostServerId, false, QStringLiteral("P"), config);
        QVERIFY(server->start());

        TestClient client;
        ViewedPlayer player(client);
        QVERIFY(client.join(server->getPort(), 1, QString(), hostServerId));
        client.announce({QStringLiteral("p0"), QString()}, {-1, -1}, {GamePlayer::Ready, 0});

        // Once the careful blocks have landed, hold the game and compare.
        QVERIFY2(waitFor([&] { return player.landed >= player.carefulBlocks; }, 60000),
                 "the careful blocks did not land");
        client.tcp.sendPauseRequest(true);
        QVERIFY(waitFor([&] { return player.paused; }));
        QTest::qWait(200); // messages of the last ticks

        // Cell for cell: the server's stack and the view's ground block.
        const GameRules &rules = server->getRules();
        QStringList field;
        for (int row = fieldRows - 1; row >= 0; --row) {
            QString line;
            for (int column = 0; column < rules.getFieldsizeX(); ++column)
                line.append(rules.cell(column, row) == rules.getGround() ? QLatin1Char('#')
                                                                         : QLatin1Char('.'));
            field.append(line);
        }
        const GameBlock *ground = player.view.blocks().value(0);
        QVERIFY(ground);
        for (int i = 0; i < field.size(); ++i) {
            const int row = fieldRows - 1 - i;
            QString viewRow;
            for (int column = 0; column < player.width; ++column)
                viewRow.append(player.view.cell(column, row) == ground ? QLatin1Char('#')
                                                                       : QLatin1Char('.'));
            QString serverRow = field[i];
            for (QChar &c : serverRow)
                c = c == QLatin1Char('#') ? c : QLatin1Char('.');
            QCOMPARE(viewRow, serverRow);
        }

        // Resume and stack the rest up: at the end the server's count of
        // cleared rows is the view's, and some were cleared.
        client.tcp.sendPauseRequest(true);
        QVERIFY(waitFor([&] { return !server->isPaused(); }));
        player.stackUp = true;
        QVERIFY2(waitFor([&] { return player.over; }, 60000), "the game did not end");
        QCOMPARE(player.clearedRows, player.lines);
        QVERIFY2(player.clearedRows > 0, "no row was cleared: the test lost its point");
        QVERIFY(player.points >= 10 * player.clearedRows);
        QCOMPARE(player.resendsAsked, 0);
        delete server;
    }
};

QTEST_MAIN(TestBlockViewGame)
#include "tst_blockviewgame.moc"
