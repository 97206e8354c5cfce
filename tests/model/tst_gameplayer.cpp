/*
 * Checks GamePlayer: the values a new player starts with, how resetInput treats its five input
 * counters and its movement flags, and that deleting a player deletes the current and next blocks
 * it points to, even when both point at one block. Counters wraps the C arrays in std::array, so
 * whole arrays compare in one step and can serve as a data column.
 */
#include "model/GameBlock.h"
#include "model/GamePlayer.h"

#include <QPointer>
#include <QTest>

#include <array>

using Counters = std::array<int, 5>;
// Registers Counters so that QTest can hold it in a data column.
Q_DECLARE_METATYPE(Counters)

namespace {

// The array-reference parameter makes the compiler enforce a length of five.
Counters counters(const int (&values)[5])
{
    return {values[0], values[1], values[2], values[3], values[4]};
}

} // namespace

class TestGamePlayer : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        // The arguments are connection id, name, colour, auto-colour flag and status. Start
        // position and input delay start at -1 and ping at 999, with no blocks and zero counters.
        const GamePlayer player(3, QStringLiteral("Ann"), 2, true, GamePlayer::Ready);
        QCOMPARE(player.connId, 3);
        QCOMPARE(player.name, QStringLiteral("Ann"));
        QCOMPARE(player.color, 2);
        QCOMPARE(player.autoColor, true);
        QCOMPARE(player.status, int(GamePlayer::Ready));
        QCOMPARE(player.startColumn, -1);
        QCOMPARE(player.startRow, -1);
        QCOMPARE(player.ping, 999);
        QCOMPARE(player.inputDelay, -1);
        QCOMPARE(player.currentBlock, nullptr);
        QCOMPARE(player.nextBlock, nullptr);
        QCOMPARE(counters(player.input), Counters{});
        QCOMPARE(counters(player.processedInput), Counters{});
        QVERIFY(!player.isMovingLeft());
        QVERIFY(!player.isMovingRight());
        QCOMPARE(int(GamePlayer::NotConnected), 0);
        QCOMPARE(int(GamePlayer::Paused), 6);
    }

    void resetInput_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<Counters>("input");
        QTest::addColumn<Counters>("processed");
        // Without clear, input stays as it is and processedInput is set equal to it, so pending
        // presses count as handled: processed 2 and 5 become 3 and 7.
        QTest::newRow("drop pending")
            << false << Counters{3, 1, 7, 2, 0} << Counters{3, 1, 7, 2, 0};
        // With clear, both arrays are zeroed.
        QTest::newRow("clear") << true << Counters{} << Counters{};
    }

    void resetInput()
    {
        QFETCH(bool, clear);
        QFETCH(Counters, input);
        QFETCH(Counters, processed);
        GamePlayer player(0, QStringLiteral("Bo"), -1, true, GamePlayer::Playing);
        const Counters in{3, 1, 7, 2, 0};
        const Counters done{2, 1, 5, 2, 0};
        std::copy(in.begin(), in.end(), player.input);
        std::copy(done.begin(), done.end(), player.processedInput);
        player.setMovingLeft(true);
        player.setMovingRight(true);

        player.resetInput(clear);

        QCOMPARE(counters(player.input), input);
        QCOMPARE(counters(player.processedInput), processed);
        // The movement flags are cleared in both cases.
        QVERIFY(!player.isMovingLeft());
        QVERIFY(!player.isMovingRight());
    }

    void destroysItsBlocks()
    {
        auto *player = new GamePlayer(1, QStringLiteral("Cy"), 0, false, GamePlayer::Playing);
        player->currentBlock = new GameBlock(1, 0, 6, 250, 1850, 0, 12);
        player->nextBlock = new GameBlock(2, 0, 2, -500, -500, 1, 12);
        // The QPointer turns null when the block is deleted, which shows that the player freed it.
        const QPointer<GameBlock> current = player->currentBlock;
        const QPointer<GameBlock> next = player->nextBlock;
        delete player;
        QVERIFY(current.isNull());
        QVERIFY(next.isNull());

        // Both fields naming one block (mid-swap) must not delete it twice.
        player = new GamePlayer(1, QStringLiteral("Cy"), 0, false, GamePlayer::Playing);
        player->currentBlock = player->nextBlock = new GameBlock(3, 0, 1, 0, 0, 0, 12);
        const QPointer<GameBlock> shared = player->currentBlock;
        delete player;
        // The shared block must still be deleted.
        QVERIFY(shared.isNull());
    }
};

QTEST_APPLESS_MAIN(TestGamePlayer)
#include "tst_gameplayer.moc"
