// The game rules: input counters, the 20 ms tick and the collision test.
#include "server/Server.h"

#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr int inputCounterCount = 2 * GamePlayer::inputActionCount;
constexpr int inputDelayTicks = 3;
constexpr int ticksPerLevel = 3000;
constexpr int maxLevel = 50;
// The game ends when the stack is higher than this many rows.
constexpr int maxStackHeight = 25;
constexpr int firstRowScore = 10;
constexpr int furtherRowScore = 20;
// A tick that is due later than this many ticks is dropped rather than run:
// after a stall the game slows down instead of racing to catch up.
constexpr qint64 maxCatchUpTicks = 5;

// A press is pending only while the received counter is ahead of the applied
// one. A stale or reordered datagram (or a restarted client) carries lower
// counters and so never makes a block move by itself.
bool isPending(const GamePlayer *player, int action)
{
    return player->input[action] > player->processedInput[action];
}

} // namespace

bool Server::hasBlocksInGame(const GamePlayer *player)
{
    // A client may claim Playing or Paused for a player who never got blocks.
    return player &&
           (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused) &&
           player->currentBlock && player->nextBlock;
}

void Server::processPlayerInput(int connId, QList<int> input)
{
    if (!running || paused)
        return;
    // A client always sends ten counters; anything else is not ours.
    if (input.size() != inputCounterCount)
        return;
    for (int j = 0; j < 2; ++j) {
        const int slot = playerSlot(connId, j);
        if (slot < 0 || slot >= slotCount || !players[slot])
            continue;
        GamePlayer *player = players[slot];
        for (int k = 0; k < GamePlayer::inputActionCount; ++k)
            player->input[k] = input[GamePlayer::inputActionCount * j + k];
    }
}

int Server::gridColumn(int pos) const
{
    int column = GameGrid::toColumn(fieldsizeX, pos);
    // The helper covers a couple of cells beyond either edge; the grid must
    // never be indexed outside the field whatever a position holds.
    if (column < 0 || column >= fieldsizeX)
        column = ((column % fieldsizeX) + fieldsizeX) % fieldsizeX;
    return column;
}

void Server::clearGrid()
{
    for (auto &column : grid)
        std::fill(std::begin(column), std::end(column), nullptr);
}

bool Server::moveBlock(GameBlock *block, int x, int y, int rotation, int slot)
{
    const int r = ((rotation % rotationCount) + rotationCount) % rotationCount;
    const int boxCount = int(std::min<qsizetype>(block->boxes.size(), boxesPerBlock));

    bool touched = false;
    bool blocked = false;
    bool landing = false;
    int newColumn[boxesPerBlock] = {};
    int newRow[boxesPerBlock] = {};
    for (int i = 0; i < boxCount; ++i) {
        const GameBox *box = block->boxes[i];
        const qint64 bx = qint64(x) + box->x[r];
        const qint64 by = qint64(y) + box->y[r];
        bool touches = false;
        if (by < 0) {
            touches = true; // the floor
        } else {
            newColumn[i] = gridColumn(int(bx));
            newRow[i] = GameGrid::toRow(int(by));
            if (newRow[i] < gridRows) {
                const GameBlock *holder = grid[newColumn[i]][newRow[i]];
                if (holder == groundBlock)
                    touches = true;
                else if (holder && holder != block)
                    blocked = true; // another player's falling block
            }
        }
        if (!touches)
            continue;
        touched = true;
        if (y == block->y)
            continue; // a sideways move or a rotation is refused
        landing = true;
        break;
    }

    if (touched || blocked) {
        if (landing) {
            landed[slot] = true;
            for (const GameBox *box : block->boxes) {
                const int column = gridColumn(block->boxX(box));
                const int row = GameGrid::toRow(block->boxY(box));
                if (row >= gridRows)
                    continue;
                GameBlock *&cell = grid[column][row];
                if (cell != groundBlock) {
                    cell = groundBlock;
                    ++rowFill[row];
                }
                stackHeight = std::max(stackHeight, row + 1);
            }
            groundBlock->addBoxesOf(block);
        }
        return touched;
    }

    // Free: the block moves. Only the block's own cells are cleared: a cell
    // it has not entered yet may belong to another block.
    bool cellsChanged = rotation != block->rotation;
    for (int i = 0; i < boxCount; ++i) {
        const GameBox *box = block->boxes[i];
        const int column = gridColumn(block->boxX(box));
        const int row = GameGrid::toRow(block->boxY(box));
        if (column != newColumn[i] || row != newRow[i])
            cellsChanged = true;
        if (row < gridRows && grid[column][row] == block)
            grid[column][row] = nullptr;
    }
    if (cellsChanged)
        moved[slot] = true;
    block->setPosition(x, y, rotation);
    for (int i = 0; i < boxCount; ++i) {
        if (newRow[i] < gridRows)
            grid[newColumn[i]][newRow[i]] = block;
    }
    return false;
}

void Server::enterBlock(GameBlock *block)
{
    for (const GameBox *box : block->boxes) {
        const int column = gridColumn(block->boxX(box));
        const int row = GameGrid::toRow(block->boxY(box));
        if (row < gridRows && !grid[column][row])
            grid[column][row] = block;
    }
}

void Server::mainLoop()
{
    QMutexLocker locker(&mutex);

    moved.fill(false);
    landed.fill(false);
    if (paused || !running || !groundBlock)
        return;

    runMillis = gameClock.isValid() ? gameClock.elapsed() : 0;

    if (ticks > ticksPerLevel - 1) {
        ticks = 0;
        if (level < maxLevel)
            ++level;
    }

    for (int s = 0; s < slotCount; ++s) {
        GamePlayer *player = players[s];
        if (!hasBlocksInGame(player))
            continue;
        GameBlock *block = player->currentBlock;
        const int y0 = block->y;
        int step = level;
        int targetX = block->x;
        int targetRotation = block->rotation;
        bool dropToGround = false;

        if (player->inputDelay > 0)
            --player->inputDelay;
        if (player->inputDelay < 1) {
            player->movingLeft = false;
            player->movingRight = false;
            if (isPending(player, GamePlayer::InputRotate)) {
                ++player->processedInput[GamePlayer::InputRotate];
                targetRotation = (block->rotation + 1) % rotationCount;
                player->inputDelay = inputDelayTicks;
            }
            if (isPending(player, GamePlayer::InputDropRow)) {
                ++player->processedInput[GamePlayer::InputDropRow];
                if (level < maxLevel)
                    step = unitsPerCell;
                player->inputDelay = inputDelayTicks;
            }
            if (isPending(player, GamePlayer::InputMoveRight)) {
                player->movingRight = true;
                targetX += unitsPerCell;
                player->inputDelay = inputDelayTicks;
            }
            if (isPending(player, GamePlayer::InputMoveLeft)) {
                player->movingLeft = true;
                targetX -= unitsPerCell;
                player->inputDelay = inputDelayTicks;
            }
            if (isPending(player, GamePlayer::InputDropToGround)) {
                ++player->processedInput[GamePlayer::InputDropToGround];
                player->inputDelay = inputDelayTicks;
                dropToGround = true;
            }
            const int span = unitsPerCell * fieldsizeX;
            if (targetX < 0)
                targetX += span;
            else
                targetX %= span;
        } else {
            if (player->movingRight)
                targetX += unitsPerCell;
            if (player->movingLeft)
                targetX -= unitsPerCell;
        }

        // A refused rotation is simply not made; its press is used up.
        moveBlock(block, block->x, block->y, targetRotation, s);

        if (!moveBlock(block, targetX, block->y, block->rotation, s)) {
            if (player->movingRight)
                ++player->processedInput[GamePlayer::InputMoveRight];
            if (player->movingLeft)
                ++player->processedInput[GamePlayer::InputMoveLeft];
            player->movingLeft = false;
            player->movingRight = false;
        }
        // Otherwise the stack is in the way: the press stays pending and the
        // move is tried again every tick until it is done or the block lands.

        if (dropToGround) {
            // Heights where another player's block is in the way are skipped;
            // the floor ends the loop at the latest (the bound only guards
            // against a block without boxes).
            qint64 targetY = qint64(y0) - step;
            while (targetY >= -boxesPerBlock * unitsPerCell &&
                   !moveBlock(block, block->x, int(targetY), block->rotation, s))
                targetY -= unitsPerCell;
        } else {
            moveBlock(block, block->x, y0 - step, block->rotation, s);
        }
    }

    QList<GameBlock *> mergedBlocks;
    QList<GameBlock *> movedBlocks;
    // Each block goes out once, however often it is listed in the tick.
    auto listMoved = [&movedBlocks](GameBlock *block) {
        if (!movedBlocks.contains(block))
            movedBlocks.append(block);
    };
    for (int s = 0; s < slotCount; ++s) {
        GamePlayer *player = players[s];
        if (!hasBlocksInGame(player))
            continue;
        const int park = parkedBlockStep * (s + 1);
        if (landed[s]) {
            player->resetInput(false);
            mergedBlocks.append(player->currentBlock);
            player->currentBlock = player->nextBlock;
            if (stackHeight > maxStackHeight) {
                // The game ends in this tick: nothing is sent for the new block.
                player->nextBlock = makeRandomBlock(++lastBlockId, player->color, park, park);
                continue;
            }
            const GameBlock *landedBlock = mergedBlocks.last();
            player->startColumn = GameGrid::wrapColumn(fieldsizeX, landedBlock->x);
            player->startRow = blockEntryRow;
            GameBlock *entering = player->currentBlock;
            const int entryY = blockEntryRow * unitsPerCell;
            entering->setPosition(player->startColumn * unitsPerCell, entryY, entering->rotation);
            moved[s] = false;
            landed[s] = false;
            for (int y = entryY; y >= blockLowestEntryRow * unitsPerCell; y -= unitsPerCell) {
                if (moveBlock(entering, entering->x, y, entering->rotation, s))
                    break;
            }
            if (!landed[s])
                enterBlock(entering);
            player->nextBlock = makeRandomBlock(++lastBlockId, player->color, park, park);
            for (GamePlayer *other : players) {
                if (hasBlocksInGame(other))
                    listMoved(other->currentBlock);
            }
            udpLink->sendNewBlock(true, player->nextBlock);
        } else if (moved[s]) {
            listMoved(player->currentBlock);
        }
    }

    if (!mergedBlocks.isEmpty()) {
        // A landing lists every current block, also that of a later slot
        // which lands in this tick too: that one is destroyed here, unsent.
        movedBlocks.removeIf([&](const GameBlock *block) { return mergedBlocks.contains(block); });
        udpLink->sendMergeBlocks(true, mergedBlocks);
        qDeleteAll(mergedBlocks);
    }
    if (!movedBlocks.isEmpty())
        udpLink->sendMoveBlocks(false, movedBlocks, activeBlockIds());

    if (stackHeight > maxStackHeight) {
        const qint64 playTime = playMillis + runMillis;
        score += int(playTime / 1000);
        const QString playTimeText = formatPlayTime(playTime);
        tcpLink->sendGameOver(true, score, lines, playTimeText);
        udpLink->sendGameOver(true, score, lines, playTimeText);
        if (ranked)
            uploadStats(score, lines, playTime);
        endGame();
    } else {
        clearFullRows();
    }

    ++ticks;
}

void Server::clearFullRows()
{
    int cleared = 0;
    // Downwards, so that a cleared row never hides a full row above it.
    for (int row = fieldRows - 1; row >= 0; --row) {
        if (rowFill[row] != fieldsizeX)
            continue;
        groundBlock->removeRow(row);
        for (int r = row; r < gridRows - 1; ++r) {
            rowFill[r] = rowFill[r + 1];
            for (int c = 0; c < fieldsizeX; ++c)
                grid[c][r] = grid[c][r + 1];
        }
        rowFill[gridRows - 1] = 0;
        for (int c = 0; c < fieldsizeX; ++c)
            grid[c][gridRows - 1] = nullptr;

        --stackHeight;
        ++lines;
        score += cleared == 0 ? firstRowScore : furtherRowScore;
        ++cleared;

        for (GamePlayer *player : players) {
            if (!hasBlocksInGame(player) || player->currentBlock->boxes.isEmpty())
                continue;
            GameBlock *block = player->currentBlock;
            if (GameGrid::toRow(block->boxY(block->boxes.first())) <= row)
                continue;
            // Its cells already moved down with the grid.
            block->y -= unitsPerCell;
            udpLink->sendMoveBlocks(false, {block}, activeBlockIds());
        }
    }
}

// The schedule: tick n is due n ticks (20 ms each) after the loop started, measured on a
// monotonic clock. A single-shot precise timer is armed for the next due time
// after every run, so a late tick does not push the later ones back as a
// repeating timer would. Ticks that fell due while one ran late are run at
// once, up to maxCatchUpTicks; beyond that the schedule restarts from now.
void Server::startMainLoop()
{
    // The timer is driven from here only: whatever it was wired to before,
    // its timeout runs the schedule, which runs mainLoop.
    mainLoopTimer.disconnect(this);
    connect(&mainLoopTimer, &QTimer::timeout, this, &Server::runDueTicks);
    mainLoopTimer.setTimerType(Qt::PreciseTimer);
    mainLoopTimer.setSingleShot(true);

    loopActive = true;
    loopTicks = 0;
    loopClock.start();
    mainLoopTimer.start(config.timing.tick);
}

void Server::stopMainLoop()
{
    loopActive = false;
    mainLoopTimer.stop();
}

void Server::runDueTicks()
{
    if (!loopActive)
        return;
    const qint64 interval = qint64(config.timing.tick) * 1000000;
    qint64 due = loopClock.nsecsElapsed() / interval - loopTicks;
    // A timer that fires a hair early still runs its tick.
    due = std::max<qint64>(due, 1);
    if (due > maxCatchUpTicks) {
        loopTicks += due - maxCatchUpTicks;
        due = maxCatchUpTicks;
    }
    for (qint64 i = 0; i < due && loopActive; ++i) {
        ++loopTicks;
        mainLoop();
    }
    if (!loopActive)
        return;
    const qint64 wait = (loopTicks + 1) * interval - loopClock.nsecsElapsed();
    // Rounded to the nearest millisecond: the schedule, not this timer,
    // decides which tick runs next.
    mainLoopTimer.start(int(std::max<qint64>(0, (wait + 500000) / 1000000)));
}
