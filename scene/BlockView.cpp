#include "scene/BlockView.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameGrid.h"
#include "model/GameMovement.h"
#include "scene/FieldGeometry.h"

#include <algorithm>

namespace {

constexpr int groundBlockId = 0;
// Only the visible rows are tested for completion; rows above hold entering blocks.
constexpr int highestClearableRow = fieldRows - 1;
// Movement lists naming one unknown block that pass before a resend is asked for.
constexpr int unknownMovesTolerated = 10;
constexpr int firstRowPoints = 10;
constexpr int furtherRowPoints = 20;

} // namespace

BlockView::~BlockView()
{
    qDeleteAll(byId);
}

bool BlockView::isOnField(const GameBlock *block)
{
    return block->x > parkedBlockStep && block->y > parkedBlockStep;
}

void BlockView::setFieldsizeX(int fieldsizeX)
{
    if (!isValidFieldWidth(fieldsizeX) || fieldsizeX == width)
        return;
    width = fieldsizeX;
    rebuildGrid();
}

bool BlockView::cellOf(const GameBlock *block, const GameBox *box, int &column, int &row) const
{
    column = GameGrid::toColumn(width, block->boxX(box));
    row = GameGrid::toRow(block->boxY(box));
    return column >= 0 && column < std::min(width, gridColumns) && row >= 0 && row < gridRows;
}

GameBlock *BlockView::cell(int column, int row) const
{
    if (column < 0 || column >= gridColumns || row < 0 || row >= gridRows)
        return nullptr;
    return grid[column][row];
}

int BlockView::rowFill(int row) const
{
    return row >= 0 && row < gridRows ? fill[row] : 0;
}

QPoint BlockView::trackedPosition(int player) const
{
    return player == 0 || player == 1 ? tracked[player] : QPoint();
}

void BlockView::enterCells(GameBlock *block)
{
    for (const GameBox *box : std::as_const(block->boxes)) {
        int column, row;
        if (cellOf(block, box, column, row))
            grid[column][row] = block;
    }
}

void BlockView::leaveCells(const GameBlock *block)
{
    for (const GameBox *box : std::as_const(block->boxes)) {
        int column, row;
        // A cell taken over by another block meanwhile keeps that block.
        if (cellOf(block, box, column, row) && grid[column][row] == block)
            grid[column][row] = nullptr;
    }
}

void BlockView::forgetCellsOf(const GameBlock *block)
{
    for (auto &column : grid)
        std::replace(std::begin(column), std::end(column), const_cast<GameBlock *>(block),
                     static_cast<GameBlock *>(nullptr));
}

void BlockView::rebuildGrid()
{
    for (auto &column : grid)
        std::fill(std::begin(column), std::end(column), nullptr);
    std::fill(std::begin(fill), std::end(fill), 0);
    QList<int> ids = byId.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : std::as_const(ids)) {
        GameBlock *block = byId.value(id);
        if (!isOnField(block))
            continue;
        for (const GameBox *box : std::as_const(block->boxes)) {
            int column, row;
            if (!cellOf(block, box, column, row))
                continue;
            if (id == groundBlockId && grid[column][row] != block)
                ++fill[row];
            grid[column][row] = block;
        }
    }
}

void BlockView::addBlock(GameBlock *block)
{
    if (!block)
        return;
    if (byId.contains(block->id)) {
        delete block;
        return;
    }
    byId.insert(block->id, block);
    if (!isOnField(block))
        return;
    for (const GameBox *box : std::as_const(block->boxes)) {
        int column, row;
        if (!cellOf(block, box, column, row))
            continue;
        // A ground block from a game-state snapshot fills the counters box by
        // box; two boxes in one cell count once, so a counter never exceeds
        // the cells it stands for.
        if (block->id == groundBlockId && grid[column][row] != block)
            ++fill[row];
        grid[column][row] = block;
    }
}

bool BlockView::moveBlocks(const QList<GameMovement *> &movements, const QList<int> &activeBlockIds)
{
    const bool hasActive0 = activeBlockIds.size() > 0;
    const bool hasActive1 = activeBlockIds.size() > 1;
    const int active0 = hasActive0 ? activeBlockIds.at(0) : 0;
    const int active1 = hasActive1 ? activeBlockIds.at(1) : 0;
    bool packetLoss = false;
    for (const GameMovement *movement : movements) {
        if (!movement)
            continue;
        const int id = movement->getBlockId();
        GameBlock *block = byId.value(id);
        if (!block) {
            // A lost new-block message: the rest of the list waits for the resend.
            const int count = ++unknownMoves[id];
            if (count > unknownMovesTolerated)
                packetLoss = true;
            break;
        }
        if (hasActive0 && id == active0)
            tracked[0] = QPoint(movement->getX(), movement->getY());
        else if (hasActive1 && id == active1)
            tracked[1] = QPoint(movement->getX(), movement->getY());
        // The ground block stays at its origin; only row clearing changes it.
        if (id == groundBlockId)
            continue;
        if (isOnField(block))
            leaveCells(block);
        block->setPosition(movement->getX(), movement->getY(), movement->getRotation());
        if (isOnField(block))
            enterCells(block);
    }
    qDeleteAll(movements);
    return packetLoss;
}

MergeOutcome BlockView::mergeBlocks(const QList<GameMovement *> &movements)
{
    MergeOutcome outcome;
    GameBlock *ground = byId.value(groundBlockId);
    for (const GameMovement *movement : movements) {
        if (!ground || !movement)
            continue;
        const int id = movement->getBlockId();
        GameBlock *block = byId.value(id);
        if (!block || id == groundBlockId)
            continue;
        if (isOnField(block))
            leaveCells(block);
        block->setPosition(movement->getX(), movement->getY(), movement->getRotation());
        for (const GameBox *box : std::as_const(block->boxes)) {
            int column, row;
            if (!cellOf(block, box, column, row))
                continue;
            if (grid[column][row] != ground)
                ++fill[row];
            grid[column][row] = ground;
        }
        ground->addBoxesOf(block);
        forgetCellsOf(block);
        byId.remove(id);
        unknownMoves.remove(id);
        delete block;
        ++outcome.landedBlocks;
    }
    qDeleteAll(movements);
    if (ground)
        clearFullRows(ground, outcome);
    return outcome;
}

void BlockView::clearFullRows(GameBlock *ground, MergeOutcome &outcome)
{
    const int columns = std::min(width, gridColumns);
    // Downwards, so that several full rows in one call clear: the rows above
    // were tested already and the shift only moves rows that were not full.
    for (int r = highestClearableRow; r >= 0; --r) {
        if (fill[r] != width)
            continue;
        ground->removeRow(r);
        for (int k = r; k < gridRows - 1; ++k) {
            fill[k] = fill[k + 1];
            for (int c = 0; c < columns; ++c)
                grid[c][k] = grid[c][k + 1];
        }
        fill[gridRows - 1] = 0;
        for (int c = 0; c < columns; ++c)
            grid[c][gridRows - 1] = nullptr;

        outcome.points += outcome.clearedRows == 0 ? firstRowPoints : furtherRowPoints;
        ++outcome.clearedRows;
        outcome.popupRow = r;

        // Falling blocks above the row come down with it (their cells moved
        // with the grid). Parked blocks never qualify: their rows clamp to 0.
        for (GameBlock *block : std::as_const(byId)) {
            if (block == ground || block->id == groundBlockId || block->boxes.isEmpty())
                continue;
            if (GameGrid::toRow(block->boxY(block->boxes.first())) > r)
                block->y -= unitsPerCell;
        }
    }
}

int BlockView::landingDistance(const GameBlock *block) const
{
    if (!block || block->boxes.isEmpty())
        return 0;
    // A block in the grid is blocked below row 0 after at most gridRows steps;
    // the bound also ends the test for boxes placed far above the grid.
    for (int k = 0; k <= gridRows; ++k) {
        for (const GameBox *box : std::as_const(block->boxes)) {
            const qint64 y = qint64(block->boxY(box)) - qint64(k) * unitsPerCell;
            if (y < 0)
                return k - 1;
            const int column = GameGrid::toColumn(width, block->boxX(box));
            const int row = GameGrid::toRow(int(y));
            if (column < std::min(width, gridColumns) && row < gridRows) {
                const GameBlock *holder = cell(column, row);
                if (holder && holder != block)
                    return k - 1;
            }
        }
    }
    return 0;
}

void BlockView::reset()
{
    qDeleteAll(byId);
    byId.clear();
    unknownMoves.clear();
    for (auto &column : grid)
        std::fill(std::begin(column), std::end(column), nullptr);
    std::fill(std::begin(fill), std::end(fill), 0);
    tracked[0] = tracked[1] = QPoint();
}
