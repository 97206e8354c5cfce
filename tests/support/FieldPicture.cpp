/*
 * Keeps a client-side picture of one game: a table of blocks by id (id 0 is the ground block, all
 * owned here), a grid naming the block that fills each cell, and a count of ground boxes per row.
 * New blocks and movement lists release and retake grid cells. A merge hands a block's boxes and
 * cells to the ground block, counts them into rowFill, clears full rows and records an entry.
 * loadSnapshot rebuilds everything from a field text plus copies of the snapshot's blocks.
 * fieldText and groundFromField convert between a ground block and the packed text, two cells a
 * byte.
 */
#include "FieldPicture.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "model/GameMovement.h"

#include <algorithm>

namespace {

// Both nibbles hold emptyCell, so a freshly sized field text reads as all empty.
constexpr char emptyPair = 0x77;
constexpr int emptyCell = 7;
// More movement lists than this naming one unknown block mean a lost new block.
constexpr int unknownMoveLimit = 10;

// Exactly the fields that BlockState::operator== compares.
BlockState stateOf(const GameBlock *block)
{
    return {block->id, block->color, block->kind, block->x, block->y, block->rotation};
}

} // namespace

bool BlockState::isParked() const
{
    // The reverse of onField: one coordinate at or below the parking step is enough.
    return x <= parkedBlockStep || y <= parkedBlockStep;
}

FieldPicture::FieldPicture(std::function<void()> noticedPacketLoss)
    : noticedPacketLoss(std::move(noticedPacketLoss))
{}

FieldPicture::~FieldPicture()
{
    clear();
}

void FieldPicture::clear()
{
    // Every block here is owned, the ground block too, so all are deleted.
    qDeleteAll(blocks);
    blocks.clear();
    for (auto &column : grid)
        column.fill(nullptr);
    rowFill.fill(0);
    unknownMoveCounts.clear();
    activeIds = {-1, -1};
    merged.clear();
    entries.clear();
    skipped.clear();
    shifted.clear();
    fromSnapshot.clear();
    lines = 0;
    points = 0;
}

void FieldPicture::reset(int width)
{
    clear();
    // Clamped to 1..48, so columnOf's modulo never divides by zero and grid columns stay in range;
    // a width of 60 becomes 48, 0 becomes 1.
    fieldsizeX = std::clamp(width, 1, columns);
}

void FieldPicture::markStart()
{
    // Records only when the game has no entry yet; after a snapshot or a merge this adds nothing.
    if (entries.isEmpty() && merged.isEmpty())
        record(false);
}

void FieldPicture::loadSnapshot(int width, const QByteArray &field,
                                const QList<GameBlock *> &snapshotBlocks)
{
    reset(width);
    // The ground block goes in first as id 0, so its boxes are counted in rowFill.
    addBlock(groundFromField(field, fieldsizeX));
    int highest = 0;
    QSet<int> live;
    for (const GameBlock *block : snapshotBlocks) {
        highest = std::max(highest, block->id);
        live.insert(block->id);
        fromSnapshot.insert(block->id);
        // The snapshot's blocks are the link's: keep copies.
        addBlock(new GameBlock(block->id, block->color, block->kind, block->x, block->y,
                               block->rotation, block->fieldsizeX));
    }
    // Ids are handed out in order and every block that is neither falling
    // nor waiting has landed.
    for (int id = 1; id <= highest; ++id) {
        // The loop runs in id order, so merged comes out ascending; with snapshot blocks 4 and 6
        // it is 1, 2, 3, 5.
        if (!live.contains(id))
            merged.append(id);
    }
    record(true);
}

void FieldPicture::addBlock(GameBlock *block)
{
    // A repeated id keeps the block already held; the newcomer is deleted.
    if (blocks.contains(block->id)) {
        delete block;
        return;
    }
    blocks.insert(block->id, block);
    // Parked blocks are held but take no cells.
    if (!onField(block))
        return;
    for (const GameBox *box : block->boxes) {
        const int column = columnOf(block->boxX(box));
        const int row = GameGrid::toRow(block->boxY(box));
        if (row >= rows)
            continue;
        grid[column][row] = block;
        // Only ground boxes count toward a row being full.
        if (block->id == 0)
            ++rowFill[row];
    }
}

void FieldPicture::moveBlocks(const QList<GameMovement *> &movements, const QList<int> &active)
{
    // The active ids change only when the list has exactly two.
    if (active.size() == 2)
        activeIds = active;
    for (qsizetype i = 0; i < movements.size(); ++i) {
        const GameMovement *m = movements.at(i);
        // A ground movement is noted and skipped; the rest of the list still applies.
        if (m->getBlockId() == 0) {
            problems.append(QStringLiteral("a movement of the ground block"));
            continue;
        }
        GameBlock *block = blocks.value(m->getBlockId());
        if (!block) {
            // Counted per id across calls: from the eleventh list naming the same unknown id,
            // every further one counts as packet loss.
            const int count = ++unknownMoveCounts[m->getBlockId()];
            if (count > unknownMoveLimit) {
                ++lossNotices;
                if (noticedPacketLoss)
                    noticedPacketLoss();
            }
            // Movements before i stay applied; this one and all after it are only recorded as
            // skipped.
            for (qsizetype k = i; k < movements.size(); ++k)
                skipped.insert(movements.at(k)->getBlockId());
            return;
        }
        // Cells are freed at the old place before being taken at the new one; releaseCells leaves
        // alone cells another block now holds.
        releaseCells(block);
        block->setPosition(m->getX(), m->getY(), m->getRotation());
        takeCells(block);
        // A moved block no longer stands where a snapshot put it.
        fromSnapshot.remove(block->id);
    }
}

void FieldPicture::mergeBlocks(const QList<GameMovement *> &movements)
{
    GameBlock *ground = blocks.value(0);
    if (!ground) {
        problems.append(QStringLiteral("a merge came before the ground block"));
        return;
    }
    for (const GameMovement *m : movements) {
        // Id 0 cannot be merged into itself and counts as unknown.
        GameBlock *block = m->getBlockId() == 0 ? nullptr : blocks.value(m->getBlockId());
        if (!block) {
            problems.append(QStringLiteral("merge of unknown block %1").arg(m->getBlockId()));
            continue;
        }
        releaseCells(block);
        block->setPosition(m->getX(), m->getY(), m->getRotation());
        for (const GameBox *box : block->boxes) {
            const int column = columnOf(block->boxX(box));
            const int row = GameGrid::toRow(block->boxY(box));
            if (row >= rows)
                continue;
            // The cells go straight to the ground block and count in rowFill, with no takeCells.
            grid[column][row] = ground;
            ++rowFill[row];
        }
        ground->addBoxesOf(block);
        blocks.remove(block->id);
        unknownMoveCounts.remove(block->id);
        // lower_bound keeps merged ascending: 1, 2, 5 with 3 merged becomes 1, 2, 3, 5.
        merged.insert(std::lower_bound(merged.begin(), merged.end(), block->id), block->id);
        delete block;
    }
    // Rows are cleared once, after the whole list, and one entry is recorded for it.
    clearFullRows();
    record(false);
}

void FieldPicture::clearFullRows()
{
    GameBlock *ground = blocks.value(0);
    int cleared = 0;
    // Scanning from the top means rows that drop into a cleared row were already checked, and rows
    // still to check lie below and do not move.
    for (int row = fieldRows - 1; row >= 0; --row) {
        if (rowFill[row] != fieldsizeX)
            continue;
        // A landing that clears three rows scores 10 + 20 + 20 = 50.
        points += cleared == 0 ? 10 : 20;
        ++cleared;
        ++lines;
        ground->removeRow(row);
        // Every row above the cleared one, counts and cells alike, moves down one; the top row is
        // then emptied.
        for (int r = row; r < rows - 1; ++r) {
            rowFill[r] = rowFill[r + 1];
            for (int c = 0; c < fieldsizeX; ++c)
                grid[c][r] = grid[c][r + 1];
        }
        rowFill[rows - 1] = 0;
        for (int c = 0; c < fieldsizeX; ++c)
            grid[c][rows - 1] = nullptr;
        for (GameBlock *block : std::as_const(blocks)) {
            if (block->id == 0 || block->boxes.isEmpty())
                continue;
            // Only the first box decides; its cells already moved with the grid, so only y is
            // lowered.
            if (GameGrid::toRow(block->boxY(block->boxes.first())) > row) {
                block->y -= unitsPerCell;
                shifted.insert(block->id);
            }
        }
    }
}

QSet<FieldPicture::Cell> FieldPicture::cellsOf(const GameBlock &block) const
{
    QSet<Cell> cells;
    for (const GameBox *box : block.boxes)
        cells.insert({columnOf(block.boxX(box)), GameGrid::toRow(block.boxY(box))});
    return cells;
}

QSet<FieldPicture::Cell> FieldPicture::cellsAt(const GameBlock &block, int x, int y,
                                               int rotation) const
{
    // A throwaway block, never added to the picture.
    const GameBlock placed(block.id, block.color, block.kind, x, y, rotation, fieldsizeX);
    return cellsOf(placed);
}

QSet<FieldPicture::Cell> FieldPicture::groundCells() const
{
    const GameBlock *ground = blocks.value(0);
    return ground ? cellsOf(*ground) : QSet<Cell>();
}

QList<std::tuple<int, int, int>> FieldPicture::landedBoxes() const
{
    QList<std::tuple<int, int, int>> result;
    const GameBlock *ground = blocks.value(0);
    if (!ground)
        return result;
    for (const GameBox *box : ground->boxes)
        result.append(
            {columnOf(ground->boxX(box)), GameGrid::toRow(ground->boxY(box)), box->color});
    std::sort(result.begin(), result.end());
    return result;
}

int FieldPicture::stackHeight() const
{
    int height = 0;
    // The highest landed row plus one; 0 when there is no ground block or no box.
    for (const Cell &cell : groundCells())
        height = std::max(height, cell.second + 1);
    return height;
}

bool FieldPicture::onField(const GameBlock *block) const
{
    return block->x > parkedBlockStep && block->y > parkedBlockStep;
}

int FieldPicture::columnOf(int pos) const
{
    const int column = GameGrid::toColumn(fieldsizeX, pos);
    // Folds negative columns back into range: -1 with width 12 becomes 11.
    return ((column % fieldsizeX) + fieldsizeX) % fieldsizeX;
}

void FieldPicture::releaseCells(const GameBlock *block)
{
    if (!onField(block))
        return;
    for (const GameBox *box : block->boxes) {
        const int row = GameGrid::toRow(block->boxY(box));
        if (row >= rows)
            continue;
        GameBlock *&cell = grid[columnOf(block->boxX(box))][row];
        // Only cells this block still holds are freed.
        if (cell == block)
            cell = nullptr;
    }
}

void FieldPicture::takeCells(GameBlock *block)
{
    if (!onField(block))
        return;
    for (const GameBox *box : block->boxes) {
        const int row = GameGrid::toRow(block->boxY(box));
        if (row < rows)
            grid[columnOf(block->boxX(box))][row] = block;
    }
}

void FieldPicture::record(bool snapshot)
{
    PictureEntry entry = current();
    entry.snapshot = snapshot;
    entries.append(entry);
}

PictureEntry FieldPicture::current() const
{
    PictureEntry entry;
    entry.merged = merged;
    entry.field = fieldText(blocks.value(0), fieldsizeX);
    // Hash order is unspecified; sorting lists blocks by ascending id, the ground block left out.
    QList<int> ids = blocks.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        if (id != 0)
            entry.blocks.append(stateOf(blocks.value(id)));
    }
    return entry;
}

QByteArray FieldPicture::fieldText(const GameBlock *ground, int width)
{
    const int fieldColumns = std::clamp(width, 0, columns);
    // Two cells a byte: width 12 gives 12 * fieldRows / 2 bytes.
    QByteArray field(fieldColumns * fieldRows / 2, emptyPair);
    if (!ground || fieldColumns == 0)
        return field;
    for (const GameBox *box : ground->boxes) {
        const int column = GameGrid::toColumn(fieldColumns, ground->boxX(box));
        const int row = GameGrid::toRow(ground->boxY(box));
        // Boxes outside the columns or at fieldRows and above are left out of the text.
        if (column < 0 || column >= fieldColumns || row >= fieldRows)
            continue;
        const int code =
            box->color >= 0 && box->color < playerColorCount ? box->color + 1 : emptyCell;
        char &pair = field[(row * fieldColumns + column) / 2];
        // An even column goes in the high nibble, an odd one in the low; row 1, column 3 at width
        // 12 is cell 15, the low nibble of byte 7.
        pair = column % 2 == 0 ? char((code << 4) | (pair & 0x0f)) : char((pair & 0xf0) | code);
    }
    return field;
}

GameBlock *FieldPicture::groundFromField(const QByteArray &field, int width)
{
    // A new ground block, id 0, owned by the caller.
    auto *ground = new GameBlock(0, 0, 0, width);
    const int fieldColumns = std::clamp(width, 1, columns);
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto byte = quint8(field.at(i));
        for (int half = 0; half < 2; ++half) {
            const int code = half == 0 ? byte >> 4 : byte & 0x0f;
            // Code 0, emptyCell and codes above playerColorCount stand for no box.
            if (code == emptyCell || code < 1 || code > playerColorCount)
                continue;
            const int cell = int(i) * 2 + half;
            const int x = (cell % fieldColumns) * unitsPerCell;
            const int y = (cell / fieldColumns) * unitsPerCell;
            // The same corner in every rotation, so the box stays in its cell whatever the ground
            // block's rotation.
            const int xs[rotationCount] = {x, x, x, x};
            const int ys[rotationCount] = {y, y, y, y};
            ground->boxes.append(new GameBox(code - 1, xs, ys, width));
        }
    }
    return ground;
}
