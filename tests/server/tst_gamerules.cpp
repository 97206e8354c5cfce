// The game rules as data: players in slots, a laid-out stack and falling
// blocks, presses and ticks, and the field, blocks and score that result.

#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "server/GameRules.h"

#include <QTest>

#include <memory>

namespace {

using Rows = QStringList;

// Players in slots and the rules of their game; every new block is a square
// in rotation 0 (the draws are always 0) unless a test draws otherwise.
class Game
{
public:
    Game()
    {
        rules.setRandomSource([] { return 0u; });
    }
    ~Game()
    {
        for (GamePlayer *&player : players) {
            delete player;
            player = nullptr;
        }
    }
    Game(const Game &) = delete;
    Game &operator=(const Game &) = delete;

    GamePlayer *seat(int slot, int color, int status = GamePlayer::Playing)
    {
        delete players[slot];
        players[slot] = new GamePlayer(slot, QStringLiteral("p%1").arg(slot), color, false, status);
        return players[slot];
    }

    // n players (connection i in slot i) start to play.
    GameRules::Start start(int n)
    {
        for (int i = 0; i < n; ++i)
            seat(i, i);
        return rules.start(players);
    }

    // Replaces a player's falling block (keeping its id); it enters the grid
    // with its first move.
    void setBlock(int slot, int kind, int rotation, int x, int y)
    {
        GamePlayer *player = players[slot];
        const int id = player->currentBlock ? player->currentBlock->id : 100 + slot;
        if (player->currentBlock)
            rules.releaseCells(player->currentBlock);
        delete player->currentBlock;
        player->currentBlock =
            new GameBlock(id, player->color, kind, x, y, rotation, rules.getFieldsizeX());
    }

    // Landed boxes from rows of text, top row first, the last row being row 0:
    // '.' is free, a digit a box of that colour, '#' a box of colour 0.
    void setGround(const Rows &rows)
    {
        const int height = int(rows.size());
        for (int i = 0; i < height; ++i) {
            for (int column = 0; column < rows[i].size(); ++column) {
                const QChar c = rows[i][column];
                if (c != QLatin1Char('.'))
                    rules.placeBox(column, height - 1 - i, c.isDigit() ? c.digitValue() : 0);
            }
        }
    }

    // The lowest rows of the grid, top row first: '.' free, '#' the stack,
    // 'A' + slot a player's falling block, '?' any other block.
    Rows field(int rows) const
    {
        Rows result;
        for (int row = rows - 1; row >= 0; --row) {
            QString line;
            for (int column = 0; column < rules.getFieldsizeX(); ++column)
                line.append(cellChar(rules.cell(column, row)));
            result.append(line);
        }
        return result;
    }

    // One more press of an action, as a client's cumulative counter raises it.
    void press(int slot, int action) { ++players[slot]->input[action]; }

    GameRules::Tick tick() { return rules.tick(players); }
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            rules.tick(players);
    }

    GameBlock *current(int slot) const { return players[slot]->currentBlock; }

    GameRules rules;
    GameRules::Slots players{};

private:
    QChar cellChar(const GameBlock *block) const
    {
        if (!block)
            return QLatin1Char('.');
        if (block == rules.getGround())
            return QLatin1Char('#');
        for (int slot = 0; slot < GameRules::slotCount; ++slot) {
            if (players[slot] && players[slot]->currentBlock == block)
                return QChar(QLatin1Char('A').unicode() + slot);
        }
        return QLatin1Char('?');
    }
};

struct Press
{
    int tick;
    int slot;
    int action;
};

// "tick:slot:action ...", the action one of U (rotate), D (drop one row),
// R, L (move right, left) and G (drop to the ground).
QList<Press> parsePresses(const QString &text)
{
    static const QString actions = QStringLiteral("UDRLG");
    QList<Press> presses;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        presses.append({parts[0].toInt(), parts[1].toInt(), int(actions.indexOf(parts[2]))});
    }
    return presses;
}

// One "a b c ..." group per slot, groups joined by ';'.
QList<QList<int>> parseGroups(const QString &text)
{
    QList<QList<int>> groups;
    for (const QString &group : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QList<int> numbers;
        for (const QString &number : group.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            numbers.append(number.toInt());
        groups.append(numbers);
    }
    return groups;
}

QString blockText(const GameBlock *block)
{
    return QStringLiteral("%1 %2 %3").arg(block->x).arg(block->y).arg(block->rotation);
}

Rows empty(int rows, int width = 12)
{
    return Rows(rows, QString(width, QLatin1Char('.')));
}

QList<int> idsOf(const QList<GameBlock *> &blocks)
{
    QList<int> ids;
    for (const GameBlock *block : blocks)
        ids.append(block->id);
    return ids;
}

} // namespace

class TestGameRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void startOfAThreePlayerGame();
    void levelStepsAfterThreeThousandTicks();
    void gameOverAddsThePlayTime();
    void staleInputDoesNothing();
    void moveKeepsOtherBlocksCells();
    void playersWithoutBlocksAreLeftAlone();
    void landingsOfOneTick();
    void snapshotField();
    void playTimeText_data();
    void playTimeText();
};

void TestGameRules::rules_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<Rows>("ground");
    QTest::addColumn<QString>("blocks");  // per slot: kind rotation x y
    QTest::addColumn<QString>("presses"); // tick:slot:action
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("expectBlocks"); // per slot: x y rotation
    QTest::addColumn<Rows>("expectField");     // lowest rows, top first; empty: not checked
    QTest::addColumn<int>("expectScore");
    QTest::addColumn<int>("expectLines");
    QTest::addColumn<int>("expectStack");

    // Level 1 falls one unit a tick: from row 25 to row 24 at once, row 23 after 51.
    QTest::newRow("fall one tick") << 1 << Rows() << "0 0 200 1250"
                                   << "" << 1 << "200 1249 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("fall 51 ticks") << 1 << Rows() << "0 0 200 1250"
                                   << "" << 51 << "200 1199 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("drop one row") << 1 << Rows() << "0 0 200 500"
                                  << "1:0:D" << 1 << "200 450 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("move left wraps") << 1 << Rows() << "0 0 0 500"
                                     << "1:0:L" << 1 << "550 499 0" << Rows() << 0 << 0 << 0;

    // A box of the stack at column 5, row 8 stands in the way of a right
    // move while the square's right column overlaps row 8 (y 300..399).
    Rows ledge = empty(9);
    ledge[0] = QStringLiteral(".....#......");
    QTest::newRow("press against the stack pending")
        << 1 << ledge << "0 0 100 310"
        << "1:0:R" << 11 << "100 299 0" << Rows() << 0 << 0 << 9;
    QTest::newRow("pending press done once free")
        << 1 << ledge << "0 0 100 310"
        << "1:0:R" << 12 << "150 298 0" << Rows() << 0 << 0 << 9;

    // Player 1's square is in the way of player 0's right move at tick 2;
    // it drops away at tick 3 (its next block falls from 1300 on), yet the
    // dropped press is never tried again.
    QTest::newRow("press against another block dropped")
        << 2 << Rows() << "0 0 100 500;0 0 200 500"
        << "2:0:R 3:1:G" << 10 << "100 490 0;200 1293 0"
        << Rows{QStringLiteral(".....##................."),
                QStringLiteral(".....##.................")}
        << 0 << 0 << 2;

    // The upright line would need the cell (1, 13).
    Rows roof = empty(14);
    roof[0] = QStringLiteral(".#..........");
    QTest::newRow("refused rotation used up")
        << 1 << roof << "6 0 0 500"
        << "1:0:U" << 10 << "0 490 0" << Rows() << 0 << 0 << 14;
    QTest::newRow("rotation when free") << 1 << Rows() << "6 0 0 500"
                                        << "1:0:U" << 10 << "0 490 1" << Rows() << 0 << 0 << 0;

    // Player 1's square sits in player 0's columns; player 0's drop passes it.
    QTest::newRow("drop to the ground passes another block")
        << 2 << Rows() << "0 0 100 800;0 0 100 300"
        << "2:0:G" << 2 << "100 1300 0;100 298 0"
        << Rows{QStringLiteral("...BB..................."),
                QStringLiteral("...BB..................."),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("...##..................."),
                QStringLiteral("...##...................")}
        << 0 << 0 << 2;

    // Two full rows at once: 10 + 20 points; the box above falls two rows and
    // so does the block that has just entered (1300 -> 1200).
    QTest::newRow("two rows cleared together")
        << 1
        << Rows{QStringLiteral("#..........."), QStringLiteral("####..######"),
                QStringLiteral("####..######")}
        << "0 0 150 500"
        << "1:0:G" << 1 << "150 1200 0"
        << Rows{QStringLiteral("............"), QStringLiteral("............"),
                QStringLiteral("#...........")}
        << 30 << 2 << 1;

    // Landing at x = 550 on 12 columns: the next block enters at column 11,
    // row 37 and is lowered to y = 1300.
    QTest::newRow("respawn column")
        << 1 << Rows() << "0 0 550 500"
        << "1:0:G" << 1 << "550 1300 0"
        << Rows{QStringLiteral("##.........."), QStringLiteral("##..........")} << 0 << 0 << 2;
}

void TestGameRules::rules()
{
    QFETCH(int, players);
    QFETCH(Rows, ground);
    QFETCH(QString, blocks);
    QFETCH(QString, presses);
    QFETCH(int, ticks);
    QFETCH(QString, expectBlocks);
    QFETCH(Rows, expectField);
    QFETCH(int, expectScore);
    QFETCH(int, expectLines);
    QFETCH(int, expectStack);

    Game game;
    game.start(players);
    QCOMPARE(game.rules.getFieldsizeX(), 12 * players);
    game.setGround(ground);
    const QList<QList<int>> specs = parseGroups(blocks);
    for (int slot = 0; slot < specs.size(); ++slot) {
        const QList<int> &b = specs[slot];
        game.setBlock(slot, b[0], b[1], b[2], b[3]);
    }

    const QList<Press> pressList = parsePresses(presses);
    for (int t = 1; t <= ticks; ++t) {
        for (const Press &press : pressList) {
            if (press.tick == t)
                game.press(press.slot, press.action);
        }
        QVERIFY(!game.tick().gameOver);
    }

    QStringList actual;
    for (int slot = 0; slot < players; ++slot)
        actual.append(blockText(game.current(slot)));
    QCOMPARE(actual.join(QLatin1Char(';')), expectBlocks);
    if (!expectField.isEmpty())
        QCOMPARE(game.field(int(expectField.size())), expectField);
    QCOMPARE(game.rules.getScore(), expectScore);
    QCOMPARE(game.rules.getLines(), expectLines);
    QCOMPARE(game.rules.getStackHeight(), expectStack);
}

void TestGameRules::startOfAThreePlayerGame()
{
    Game game;
    // Slot 1 stays empty: start columns follow the order among those in the
    // game, not the slots.
    game.seat(0, 0);
    game.seat(2, 1);
    game.seat(3, 2);
    const GameRules::Start start = game.rules.start(game.players);

    QCOMPARE(game.rules.getFieldsizeX(), 36);
    QCOMPARE(game.rules.getGround()->id, 0);
    QCOMPARE(idsOf(start.announced), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(idsOf(start.falling), (QList<int>{1, 3, 5}));
    const int seatedSlots[] = {0, 2, 3};
    const int columns[] = {4, 16, 28};
    const int parked[] = {-500, -1500, -2000};
    for (int i = 0; i < 3; ++i) {
        GamePlayer *player = game.players[seatedSlots[i]];
        QCOMPARE(player->startColumn, columns[i]);
        QCOMPARE(player->startRow, 25);
        QCOMPARE(blockText(player->currentBlock), QStringLiteral("%1 1250 0").arg(columns[i] * 50));
        QCOMPARE(player->currentBlock->id, 2 * i + 1);
        QCOMPARE(player->nextBlock->id, 2 * i + 2);
        QCOMPARE(player->nextBlock->x, parked[i]);
        QCOMPARE(player->nextBlock->y, parked[i]);
        QCOMPARE(player->currentBlock->color, i);
    }
    QCOMPARE(game.rules.getLastBlockId(), 6);
    QCOMPARE(game.rules.getTicks(), 0);
}

void TestGameRules::levelStepsAfterThreeThousandTicks()
{
    Game game;
    game.start(1);
    game.tick(3000);
    QCOMPARE(game.rules.getLevel(), 1);
    const int y = game.current(0)->y;
    game.tick();
    QCOMPARE(game.rules.getLevel(), 2);
    QCOMPARE(game.current(0)->y, y - 2);
}

void TestGameRules::gameOverAddsThePlayTime()
{
    Game game;
    game.start(1);
    // A stack of 24 rows in column 0; a square landing on it reaches row 25.
    Rows tower = empty(24);
    for (QString &row : tower)
        row[0] = QLatin1Char('#');
    game.setGround(tower);
    game.setBlock(0, 0, 0, -50, 1500);
    game.press(0, GamePlayer::InputDropToGround);
    const GameRules::Tick tick = game.tick();

    QVERIFY(tick.gameOver);
    QCOMPARE(game.rules.getStackHeight(), 26);
    // The landing goes out, the new waiting block does not.
    QCOMPARE(tick.landed.size(), std::size_t(1));
    QVERIFY(tick.newBlocks.isEmpty());
    QCOMPARE(game.rules.getTicks(), 1);
    QCOMPARE(game.rules.addPlayTime(125400), 125);
    game.rules.end();
    QVERIFY(!game.rules.getGround());
    QVERIFY(!game.rules.cell(0, 0));
}

void TestGameRules::staleInputDoesNothing()
{
    Game game;
    game.start(1);
    game.setBlock(0, 2, 0, 200, 800);
    GamePlayer *player = game.players[0];
    auto rotateTo = [&](int rotate) {
        player->input[GamePlayer::InputRotate] = rotate;
        game.tick(3);
    };

    rotateTo(2);
    game.tick(3);
    QCOMPARE(game.current(0)->rotation, 2);

    // Reordered: an older datagram comes in late.
    rotateTo(1);
    QCOMPARE(game.current(0)->rotation, 2);
    // A restarted client starts counting from zero again.
    rotateTo(0);
    QCOMPARE(game.current(0)->rotation, 2);
    QCOMPARE(game.current(0)->y, 800 - 12);

    // The next press beyond what was applied counts again.
    rotateTo(3);
    QCOMPARE(game.current(0)->rotation, 3);
}

void TestGameRules::moveKeepsOtherBlocksCells()
{
    Game game;
    game.start(2);
    game.setBlock(0, 0, 0, 100, 800);
    game.setBlock(1, 0, 0, 600, 800);
    game.tick();
    GameBlock *theirs = game.current(1);
    QCOMPARE(game.rules.cell(13, 17), theirs);

    // A block that has not entered the grid (as an entering block that found
    // no free height) stands over the other block's cells and then moves.
    game.setBlock(0, 0, 0, 600, 799);
    GameBlock *mine = game.current(0);
    QVERIFY(!game.rules.moveBlock(mine, 300, 799, 0, 0));
    QCOMPARE(game.rules.cell(13, 17), theirs);
    QCOMPARE(game.rules.cell(14, 17), theirs);
    QCOMPARE(game.rules.cell(13, 16), theirs);
    QCOMPARE(game.rules.cell(14, 16), theirs);
    QCOMPARE(game.rules.cell(7, 17), mine);
    QCOMPARE(game.rules.cell(8, 16), mine);
}

void TestGameRules::playersWithoutBlocksAreLeftAlone()
{
    Game game;
    game.start(1);
    // Seated during the game and claiming to play: it holds no blocks.
    GamePlayer *claimer = game.seat(1, 3, GamePlayer::Playing);
    claimer->input[GamePlayer::InputDropToGround] = 4;
    QVERIFY(GameRules::isInGame(claimer));
    QVERIFY(!GameRules::hasBlocksInGame(claimer));
    game.tick(10);
    QCOMPARE(game.current(0)->y, 1240);
    QVERIFY(!claimer->currentBlock);
    QCOMPARE(claimer->processedInput[GamePlayer::InputDropToGround], 0);
    // A snapshot lists the others' blocks only.
    QCOMPARE(idsOf(GameRules::blocksInGame(game.players)), (QList<int>{1, 2}));
}

// Both first squares drop in the same tick. Each landing lists every
// player's falling block: the one listed for the first landing lands itself
// afterwards and goes out as landed only.
void TestGameRules::landingsOfOneTick()
{
    Game game;
    game.start(2);
    game.press(0, GamePlayer::InputDropToGround);
    game.press(1, GamePlayer::InputDropToGround);
    const GameRules::Tick tick = game.tick();
    QCOMPARE(idsOf(tick.landedBlocks()), (QList<int>{1, 3}));
    QCOMPARE(idsOf(tick.newBlocks), (QList<int>{5, 6}));
    QCOMPARE(idsOf(tick.moved), (QList<int>{2, 4}));
    QCOMPARE(blockText(tick.moved.at(0)), QStringLiteral("200 1300 0"));
    QCOMPARE(blockText(tick.moved.at(1)), QStringLiteral("800 1300 0"));
}

void TestGameRules::snapshotField()
{
    Game game;
    game.start(1);
    game.setGround({QStringLiteral("...01.......")});
    const QByteArray field = game.rules.fieldText();
    QCOMPARE(field.size(), 150);
    QCOMPARE(quint8(field[1]), quint8(0x71));
    QCOMPARE(quint8(field[2]), quint8(0x27));
    QByteArray rest = field;
    rest.remove(1, 2);
    QCOMPARE(rest, QByteArray(148, 'w'));

    // Row 1 starts at byte 6; column 11 is the low half of its byte 5.
    game.setGround({QStringLiteral("...........5"), QStringLiteral("............")});
    QCOMPARE(quint8(game.rules.fieldText()[11]), quint8(0x76));
}

void TestGameRules::playTimeText_data()
{
    QTest::addColumn<qint64>("millis");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("below a second") << qint64(999) << "00:00:00";
    QTest::newRow("minutes") << qint64(125400) << "00:02:05";
    QTest::newRow("last second of the day") << qint64(86399999) << "23:59:59";
    QTest::newRow("beyond a day") << qint64(90003000) << "25:00:03";
    QTest::newRow("beyond 99 hours") << qint64(360000000) << "100:00:00";
}

void TestGameRules::playTimeText()
{
    QFETCH(qint64, millis);
    QFETCH(QString, text);
    QCOMPARE(GameRules::formatPlayTime(millis), text);
}

QTEST_GUILESS_MAIN(TestGameRules)
#include "tst_gamerules.moc"
