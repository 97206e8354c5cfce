#include "server/GameRules.h"

#include "model/GameBox.h"
#include "model/GameGrid.h"
#include "network/MessageContent.h"

#include <algorithm>

namespace {

constexpr int startRow = 25;
constexpr int startColumnOffset = 4;

// Snapshot cell codes: 7 is an empty cell, colour + 1 a landed box.
constexpr char emptyCellPair = 0x77;
constexpr int emptyCell = 7;

// A press is pending only while the received counter is ahead of the applied
// one. A stale or reordered datagram (or a restarted client) carries lower
// counters and so never makes a block move by itself.
bool isPending(const GamePlayer *player, int action)
{
    return player->input[action] > player->processedInput[action];
}

} // namespace

GameRules::GameRules() = default;
GameRules::~GameRules() = default;

bool GameRules::isInGame(const GamePlayer *player)
{
    return player &&
           (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused);
}

bool GameRules::hasBlocksInGame(const GamePlayer *player)
{
    return isInGame(player) && player->currentBlock && player->nextBlock;
}

QList<GameBlock *> GameRules::Tick::landedBlocks() const
{
    QList<GameBlock *> blocks;
    for (const auto &block : landed)
        blocks.append(block.get());
    return blocks;
}

GameBlock *GameRules::makeRandomBlock(int id, int color, int x, int y) const
{
    if (random)
        return new GameBlock(id, color, x, y, fieldsizeX, random);
    return new GameBlock(id, color, x, y, fieldsizeX);
}

int GameRules::gridColumn(int pos) const
{
    int column = GameGrid::toColumn(fieldsizeX, pos);
    // The helper covers a couple of cells beyond either edge; the grid must
    // never be indexed outside the field whatever a position holds.
    if (column < 0 || column >= fieldsizeX)
        column = ((column % fieldsizeX) + fieldsizeX) % fieldsizeX;
    return column;
}

void GameRules::clearGrid()
{
    for (auto &column : grid)
        std::fill(std::begin(column), std::end(column), nullptr);
}

GameRules::Start GameRules::start(Slots &players)
{
    // Start columns follow the order among the players, not the slots.
    int inGame = 0;
    for (GamePlayer *player : players) {
        if (!isInGame(player))
            continue;
        player->setStartPosition(columnsPerPlayer * inGame + startColumnOffset, startRow);
        ++inGame;
    }
    fieldsizeX = columnsPerPlayer * std::max(1, inGame);
    ticks = 0;
    level = 1;
    score = 0;
    lines = 0;
    stackHeight = 0;
    clearGrid();
    rowFill.fill(0);
    lastBlockId = 0;

    Start result;
    ground = std::make_unique<GameBlock>(0, 0, 0, fieldsizeX);
    result.announced.append(ground.get());
    for (int s = 0; s < slotCount; ++s) {
        GamePlayer *player = players[s];
        if (!isInGame(player))
            continue;
        player->resetInput(true);
        player->inputDelay = -1;

        if (player->nextBlock != player->currentBlock)
            delete player->nextBlock;
        player->nextBlock = nullptr;
        delete player->currentBlock;
        const int id = ++lastBlockId;
        player->currentBlock = makeRandomBlock(
            id, player->color, player->startColumn * unitsPerCell, player->startRow * unitsPerCell);
        const int park = parkedBlockStep * (s + 1);
        const int nextId = ++lastBlockId;
        player->nextBlock = makeRandomBlock(nextId, player->color, park, park);

        result.announced.append(player->currentBlock);
        result.announced.append(player->nextBlock);
        result.falling.append(player->currentBlock);
    }
    return result;
}

void GameRules::end()
{
    ground.reset();
    // The grid must not keep pointing at the ground block just destroyed.
    clearGrid();
}

bool GameRules::moveBlock(GameBlock *block, int x, int y, int rotation, int slot)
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
                if (holder == ground.get())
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
                if (cell != ground.get()) {
                    cell = ground.get();
                    ++rowFill[row];
                }
                stackHeight = std::max(stackHeight, row + 1);
            }
            ground->addBoxesOf(block);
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

void GameRules::enterBlock(GameBlock *block)
{
    for (const GameBox *box : block->boxes) {
        const int column = gridColumn(block->boxX(box));
        const int row = GameGrid::toRow(block->boxY(box));
        if (row < gridRows && !grid[column][row])
            grid[column][row] = block;
    }
}

void GameRules::releaseCells(const GameBlock *block)
{
    for (auto &column : grid) {
        for (GameBlock *&cell : column) {
            if (cell == block)
                cell = nullptr;
        }
    }
}

void GameRules::placeBox(int column, int row, int color)
{
    if (!ground || column < 0 || column >= fieldsizeX || row < 0 || row >= gridRows)
        return;
    const int x = column * unitsPerCell;
    const int y = row * unitsPerCell;
    const int xs[4] = {x, x, x, x};
    const int ys[4] = {y, y, y, y};
    ground->boxes.append(new GameBox(color, xs, ys, fieldsizeX));
    if (grid[column][row] != ground.get()) {
        grid[column][row] = ground.get();
        ++rowFill[row];
    }
    stackHeight = std::max(stackHeight, row + 1);
}

// The presses of one player's free tick, or its held sideways move, and the
// fall of its block.
void GameRules::steer(GamePlayer *player, int slot)
{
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
    moveBlock(block, block->x, block->y, targetRotation, slot);

    if (!moveBlock(block, targetX, block->y, block->rotation, slot)) {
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
               !moveBlock(block, block->x, int(targetY), block->rotation, slot))
            targetY -= unitsPerCell;
    } else {
        moveBlock(block, block->x, y0 - step, block->rotation, slot);
    }
}

// The waiting block of a slot whose block landed comes in above the column
// where it landed and is lowered as far as it may go; a new waiting block is
// made.
void GameRules::bringNext(Slots &players, int slot, Tick &tick)
{
    GamePlayer *player = players[slot];
    const int park = parkedBlockStep * (slot + 1);
    player->resetInput(false);
    tick.landed.emplace_back(player->currentBlock);
    player->currentBlock = player->nextBlock;
    if (stackHeight > maxStackHeight) {
        // The game ends in this tick: nothing is sent for the new block.
        player->nextBlock = makeRandomBlock(++lastBlockId, player->color, park, park);
        return;
    }
    const GameBlock *landedBlock = tick.landed.back().get();
    player->startColumn = GameGrid::wrapColumn(fieldsizeX, landedBlock->x);
    player->startRow = blockEntryRow;
    GameBlock *entering = player->currentBlock;
    const int entryY = blockEntryRow * unitsPerCell;
    entering->setPosition(player->startColumn * unitsPerCell, entryY, entering->rotation);
    moved[slot] = false;
    landed[slot] = false;
    for (int y = entryY; y >= blockLowestEntryRow * unitsPerCell; y -= unitsPerCell) {
        if (moveBlock(entering, entering->x, y, entering->rotation, slot))
            break;
    }
    if (!landed[slot])
        enterBlock(entering);
    player->nextBlock = makeRandomBlock(++lastBlockId, player->color, park, park);
    tick.newBlocks.append(player->nextBlock);
}

GameRules::Tick GameRules::tick(Slots &players)
{
    Tick result;
    moved.fill(false);
    landed.fill(false);
    if (!ground)
        return result;

    if (ticks > ticksPerLevel - 1) {
        ticks = 0;
        if (level < maxLevel)
            ++level;
    }

    for (int s = 0; s < slotCount; ++s) {
        if (hasBlocksInGame(players[s]))
            steer(players[s], s);
    }

    // Each block goes out once, however often it is listed in the tick.
    auto listMoved = [&result](GameBlock *block) {
        if (!result.moved.contains(block))
            result.moved.append(block);
    };
    for (int s = 0; s < slotCount; ++s) {
        GamePlayer *player = players[s];
        if (!hasBlocksInGame(player))
            continue;
        if (landed[s]) {
            const bool gameGoesOn = stackHeight <= maxStackHeight;
            bringNext(players, s, result);
            if (!gameGoesOn)
                continue;
            for (GamePlayer *other : players) {
                if (hasBlocksInGame(other))
                    listMoved(other->currentBlock);
            }
        } else if (moved[s]) {
            listMoved(player->currentBlock);
        }
    }
    // A landing lists every current block, also that of a later slot which
    // lands in this tick too: that one goes out as landed only.
    if (!result.landed.empty()) {
        const QList<GameBlock *> landedBlocks = result.landedBlocks();
        result.moved.removeIf([&](const GameBlock *block) { return landedBlocks.contains(block); });
    }

    result.gameOver = stackHeight > maxStackHeight;
    if (!result.gameOver)
        clearFullRows(players, result);
    ++ticks;
    return result;
}

void GameRules::clearFullRows(Slots &players, Tick &tick)
{
    int cleared = 0;
    // Downwards, so that a cleared row never hides a full row above it.
    for (int row = fieldRows - 1; row >= 0; --row) {
        if (rowFill[row] != fieldsizeX)
            continue;
        ground->removeRow(row);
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
            tick.shifted.append({block->id, block->x, block->y, block->rotation});
        }
    }
}

QList<GameBlock *> GameRules::blocksInGame(const Slots &players)
{
    QList<GameBlock *> blocks;
    for (GamePlayer *player : players) {
        if (!hasBlocksInGame(player))
            continue;
        blocks.append(player->currentBlock);
        blocks.append(player->nextBlock);
    }
    return blocks;
}

int GameRules::addPlayTime(qint64 millis)
{
    score += int(millis / 1000);
    return score;
}

QString GameRules::formatPlayTime(qint64 millis)
{
    // The one form of the wire, the highscore file and the game's clock.
    return MessageContent::writePlayTime(millis);
}

QByteArray GameRules::fieldText() const
{
    const int columns = qBound(0, fieldsizeX, int(gridColumns));
    QByteArray field(columns * fieldRows / 2, emptyCellPair);
    if (!ground || columns == 0)
        return field;
    for (const GameBox *box : ground->boxes) {
        const int column = GameGrid::toColumn(columns, ground->boxX(box));
        const int row = GameGrid::toRow(ground->boxY(box));
        if (column < 0 || column >= columns || row >= fieldRows)
            continue;
        // Only bytes from 0x11 to 0x77: never zero, never a space.
        const int code =
            box->color >= 0 && box->color < playerColorCount ? box->color + 1 : emptyCell;
        char &pair = field[(row * columns + column) / 2];
        if (column % 2 == 0)
            pair = char((code << 4) | (pair & 0x0f));
        else
            pair = char((pair & 0xf0) | code);
    }
    return field;
}
