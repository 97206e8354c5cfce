#pragma once

#include "model/GameBlock.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <memory>
#include <vector>

// The rules of one game on the shared field: the occupancy grid, moving and
// landing the players' blocks, bringing in the next ones, clearing full rows,
// scoring and the speed levels. Plain logic over the players of the four
// slots; no links, no timers: the server starts a game, runs a tick every
// 20 ms and sends what the tick reports, in the order given.
//
// A player is in the game when its status is Playing or Paused; the loop
// moves only the blocks of a player in the game that holds its blocks (a
// client may claim Playing for a player who never got any).
class GameRules
{
public:
    static constexpr int slotCount = 4;
    using Slots = std::array<GamePlayer *, slotCount>;

    // Ticks of unplayed input between two presses; ticks per level; levels.
    static constexpr int inputDelayTicks = 3;
    static constexpr int ticksPerLevel = 3000;
    static constexpr int maxLevel = 50;
    // The game ends when the stack is higher than this many rows.
    static constexpr int maxStackHeight = 25;
    static constexpr int firstRowScore = 10;
    static constexpr int furtherRowScore = 20;

    GameRules();
    ~GameRules();
    GameRules(const GameRules &) = delete;
    GameRules &operator=(const GameRules &) = delete;

    // Draws for new blocks; empty means QRandomGenerator::global().
    void setRandomSource(GameBlock::RandomSource source) { random = std::move(source); }

    static bool isInGame(const GamePlayer *player);
    static bool hasBlocksInGame(const GamePlayer *player);

    // A new game for the players in the game: the field is 12 columns per
    // player, each player starts over the columns of its place among them
    // (not its slot) with a falling block and a waiting one, parked by slot.
    struct Start
    {
        QList<GameBlock *> announced; // the ground block, then each player's two
        QList<GameBlock *> falling;   // each player's falling block
    };
    Start start(Slots &players);
    // The game is over: the ground block goes, the grid is empty.
    void end();

    // One tick: the level steps, every block in the game takes its player's
    // pending presses and falls, landed blocks join the stack and the next
    // blocks come in; full rows are cleared unless the stack has overflowed.
    struct Shift
    {
        int blockId;
        int x;
        int y;
        int rotation;
    };
    struct Tick
    {
        QList<GameBlock *> newBlocks;                   // each landing's new waiting block
        std::vector<std::unique_ptr<GameBlock>> landed; // merged into the stack; gone with this
        QList<GameBlock *> moved; // blocks that entered another cell or turned
        bool gameOver = false;    // the stack is higher than 25 rows
        QList<Shift> shifted;     // falling blocks a cleared row moved down, as they were then
        QList<GameBlock *> landedBlocks() const;
    };
    Tick tick(Slots &players);

    // The collision test and move: whether the block touched the stack or the
    // floor. A fall that touches lands the block (it joins the stack where it
    // is); a sideways move or a turn that touches is refused; another
    // player's block in the way only stops the move.
    bool moveBlock(GameBlock *block, int x, int y, int rotation, int slot);
    // A block that leaves the field (its player left): its cells are free.
    void releaseCells(const GameBlock *block);
    // A landed box at a cell, as a landing leaves it (a position laid out).
    void placeBox(int column, int row, int color);

    // The landed boxes of rows 0-24, two cells a byte, as a snapshot sends them.
    QByteArray fieldText() const;
    // The falling and waiting block of each player in the game that holds
    // blocks, in slot order, as a snapshot sends them.
    static QList<GameBlock *> blocksInGame(const Slots &players);
    // The final score: the play time in whole seconds is added.
    int addPlayTime(qint64 millis);
    // "hh:mm:ss"; the hours go on past 23.
    static QString formatPlayTime(qint64 millis);

    int getFieldsizeX() const { return fieldsizeX; }
    int getLevel() const { return level; }
    int getTicks() const { return ticks; }
    int getScore() const { return score; }
    int getLines() const { return lines; }
    int getStackHeight() const { return stackHeight; }
    int getLastBlockId() const { return lastBlockId; }
    const GameBlock *getGround() const { return ground.get(); }
    const GameBlock *cell(int column, int row) const { return grid[column][row]; }

private:
    GameBlock *makeRandomBlock(int id, int color, int x, int y) const;
    void steer(GamePlayer *player, int slot);
    void bringNext(Slots &players, int slot, Tick &tick);
    void clearFullRows(Slots &players, Tick &tick);
    // Enters a block's cells where they are free (an entering block that
    // found no free height).
    void enterBlock(GameBlock *block);
    void clearGrid();
    // Grid column of a position, always within 0 .. fieldsizeX - 1.
    int gridColumn(int pos) const;

    GameBlock::RandomSource random;
    int fieldsizeX = columnsPerPlayer;
    int lastBlockId = 0;
    int ticks = 0;
    int level = 1;
    int score = 0;
    int lines = 0;
    int stackHeight = 0;
    std::array<int, gridRows> rowFill{};
    std::array<bool, slotCount> moved{};
    std::array<bool, slotCount> landed{};
    std::unique_ptr<GameBlock> ground; // every landed box (block id 0)
    GameBlock *grid[gridColumns][gridRows] = {};
};
