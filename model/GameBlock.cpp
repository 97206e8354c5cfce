/*
 * Builds each block's four boxes from a table of cell offsets per kind and rotation. A box holds
 * its offset in units for all four rotations, so rotating a block only changes which index is
 * read. A box's absolute position is the block's x and y plus that offset, summed in 64 bits and
 * saturated to int. The shapeless ground block gathers landed boxes through addBoxesOf and loses
 * cleared rows through removeRow.
 */
#include "model/GameBlock.h"

#include "model/GameBox.h"
#include "model/GameConstants.h"

#include <QRandomGenerator>

#include <limits>
#include <utility>

namespace {

// A cell offset in the shape table; createBoxes turns column into a box's x offset and row into
// its y offset, each times unitsPerCell.
struct Cell
{
    int column;
    int row;
};

// Box offsets in cells per kind and rotation; the i-th cell of each rotation
// belongs to the i-th box.
constexpr Cell shapes[blockKindCount][rotationCount][boxesPerBlock] = {
    // 0 square
    {{{1, 1}, {1, 2}, {2, 1}, {2, 2}},
     {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
     {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
     {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
    // 1 T
    {{{0, 1}, {1, 0}, {1, 1}, {1, 2}},
     {{1, 0}, {0, 1}, {1, 1}, {2, 1}},
     {{2, 1}, {1, 0}, {1, 1}, {1, 2}},
     {{1, 2}, {0, 1}, {1, 1}, {2, 1}}},
    // 2 L
    {{{0, 2}, {1, 0}, {1, 1}, {1, 2}},
     {{0, 0}, {0, 1}, {1, 1}, {2, 1}},
     {{2, 0}, {1, 0}, {1, 1}, {1, 2}},
     {{2, 2}, {0, 1}, {1, 1}, {2, 1}}},
    // 3 mirrored L
    {{{2, 2}, {1, 0}, {1, 1}, {1, 2}},
     {{0, 2}, {0, 1}, {1, 1}, {2, 1}},
     {{0, 0}, {1, 0}, {1, 1}, {1, 2}},
     {{2, 0}, {0, 1}, {1, 1}, {2, 1}}},
    // 4 S
    {{{0, 0}, {0, 1}, {1, 1}, {1, 2}},
     {{0, 2}, {1, 2}, {1, 1}, {2, 1}},
     {{0, 0}, {0, 1}, {1, 1}, {1, 2}},
     {{0, 2}, {1, 2}, {1, 1}, {2, 1}}},
    // 5 mirrored S
    {{{1, 2}, {2, 1}, {1, 1}, {2, 0}},
     {{0, 1}, {1, 2}, {1, 1}, {2, 2}},
     {{1, 2}, {2, 1}, {1, 1}, {2, 0}},
     {{0, 1}, {1, 2}, {1, 1}, {2, 2}}},
    // 6 line
    {{{0, 2}, {1, 2}, {2, 2}, {3, 2}},
     {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
     {{0, 2}, {1, 2}, {2, 2}, {3, 2}},
     {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
};

// Positions may come off the network; keep the sums defined.
int saturate(qint64 value)
{
    // Clamps a 64-bit sum to the int range, so that adding two ints cannot overflow; for example,
    // INT_MAX plus 1 gives INT_MAX.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

GameBlock::GameBlock(int id, int x, int y, int fieldsizeX)
    : id(id), x(x), y(y), kind(-1), rotation(0), color(-1), fieldsizeX(fieldsizeX)
{}

GameBlock::GameBlock() : GameBlock(-1, -1, -1, -1) {}

GameBlock::GameBlock(int id, int color, int kind, int x, int y, int rotation, int fieldsizeX)
    : id(id), x(x), y(y), kind(kind), rotation(rotation), color(color), fieldsizeX(fieldsizeX)
{
    createBoxes();
}

GameBlock::GameBlock(int id, int color, int x, int y, int fieldsizeX, QRandomGenerator *random)
    : GameBlock(id, color, x, y, fieldsizeX, RandomSource([random] {
                    // The pointer is tested at each draw, so a null generator falls back to the
                    // global one. The lambda is called only while the delegated constructor runs.
                    return (random ? random : QRandomGenerator::global())->generate();
                }))
{}

GameBlock::GameBlock(int id, int color, int x, int y, int fieldsizeX, const RandomSource &random)
    : id(id), x(x), y(y), kind(-1), rotation(0), color(color), fieldsizeX(fieldsizeX)
{
    // The draw order is part of the game: rotation first, then kind.
    rotation = static_cast<int>(random() % quint32(rotationCount));
    // Example: draws of 9 and then 10 give rotation 9 % 4 = 1 and kind 10 % 7 = 3, the mirrored L.
    kind = static_cast<int>(random() % quint32(blockKindCount));
    createBoxes();
}

GameBlock::~GameBlock()
{
    qDeleteAll(boxes);
}

void GameBlock::createBoxes()
{
    if (kind < 0 || kind >= blockKindCount)
        return;
    // Box b gathers its offsets for all four rotations, so one box object stands for one cell of
    // the shape in every rotation. For example, box 0 of the T at rotation 0 is column 0, row 1,
    // which gives x 0 and y 50.
    for (int b = 0; b < boxesPerBlock; ++b) {
        int bx[rotationCount];
        int by[rotationCount];
        for (int r = 0; r < rotationCount; ++r) {
            bx[r] = shapes[kind][r][b].column * unitsPerCell;
            by[r] = shapes[kind][r][b].row * unitsPerCell;
        }
        boxes.append(new GameBox(color, bx, by, fieldsizeX));
    }
}

void GameBlock::setPosition(int x, int y, int rotation)
{
    this->x = x;
    this->y = y;
    this->rotation = rotation;
}

void GameBlock::removeRow(int row)
{
    // Only the current rotation's offset decides which row a box is in.
    const int r = rotationIndex();
    QList<GameBox *> kept;
    kept.reserve(boxes.size());
    for (GameBox *box : std::as_const(boxes)) {
        // Truncating division, as the grid helpers' rows of non-negative positions.
        const qint64 boxRow = (qint64(box->y[r]) + y) / unitsPerCell;
        if (boxRow == row) {
            delete box;
            continue;
        }
        if (boxRow > row) {
            // All four rotation offsets drop by one cell, so the box stays at its new place
            // whatever rotation is read later.
            for (int &offset : box->y)
                offset = saturate(qint64(offset) - unitsPerCell);
        }
        kept.append(box);
    }
    boxes = kept;
}

void GameBlock::addBoxesOf(const GameBlock *other)
{
    // Adding a block to itself would append to the list that is being walked.
    if (!other || other == this)
        return;
    const int r = other->rotationIndex();
    for (const GameBox *box : other->boxes) {
        // Example: other at x 100 with a box offset of 50, and this block at x 0, gives dx 150.
        const int dx = saturate(qint64(box->x[r]) + other->x - x);
        const int dy = saturate(qint64(box->y[r]) + other->y - y);
        const int ox[rotationCount] = {dx, dx, dx, dx};
        const int oy[rotationCount] = {dy, dy, dy, dy};
        boxes.append(new GameBox(box->color, ox, oy, fieldsizeX));
    }
}

int GameBlock::boxX(const GameBox *box) const
{
    return saturate(qint64(x) + box->x[rotationIndex()]);
}

int GameBlock::boxY(const GameBox *box) const
{
    return saturate(qint64(y) + box->y[rotationIndex()]);
}

int GameBlock::rotationIndex() const
{
    // Negative values are normalised too: -1 gives ((-1 % 4) + 4) % 4 = 3, and 5 gives 1.
    return ((rotation % rotationCount) + rotationCount) % rotationCount;
}
