#ifndef BRIKWERK_TESTS_SUPPORT_BLOCKPLANNER_H
#define BRIKWERK_TESTS_SUPPORT_BLOCKPLANNER_H

// Where a test player drops its block so that rows fill up and clear: over
// the client's own block view, the shift (in columns) at which the dropped
// block leaves the fewest holes under it and lies lowest. Header only: the
// tests that steer a game link the block view already.

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "scene/BlockView.h"

#include <QMap>

#include <algorithm>
#include <limits>

namespace BlockPlanner {

// Height of the landed stack in a column.
inline int columnHeight(const BlockView &view, int column)
{
    const GameBlock *ground = view.blocks().value(0);
    for (int row = fieldRows - 1; row >= 0; --row) {
        if (ground && view.cell(column, row) == ground)
            return row + 1;
    }
    return 0;
}

// Holes left under the block dropped shift columns further, weighed
// heavily, plus the row it comes to rest on.
inline int placementCost(const BlockView &view, int width, const GameBlock *block, int shift)
{
    QMap<int, int> lowest; // column -> lowest box row relative to the block
    for (const GameBox *box : block->boxes) {
        const int column = (GameGrid::toColumn(width, block->boxX(box)) + shift) % width;
        const int row = block->boxY(box) / unitsPerCell;
        lowest[column] = lowest.contains(column) ? std::min(lowest[column], row) : row;
    }
    int base = std::numeric_limits<int>::max();
    for (int row : std::as_const(lowest))
        base = std::min(base, row);
    int rest = 0; // the row the block's lowest box comes to rest on
    for (auto it = lowest.cbegin(); it != lowest.cend(); ++it)
        rest = std::max(rest, columnHeight(view, it.key()) - (it.value() - base));
    int holes = 0;
    for (auto it = lowest.cbegin(); it != lowest.cend(); ++it)
        holes += rest + (it.value() - base) - columnHeight(view, it.key());
    return holes * 100 + rest;
}

// The cheapest shift, 0 to width - 1 columns to the right.
inline int bestShift(const BlockView &view, int width, const GameBlock *block)
{
    int shift = 0;
    int best = std::numeric_limits<int>::max();
    for (int s = 0; s < width; ++s) {
        const int cost = placementCost(view, width, block, s);
        if (cost < best) {
            best = cost;
            shift = s;
        }
    }
    return shift;
}

// A drop: rotations (each a quarter turn on), then a shift to the right
// (0 to width - 1 columns), and the column the block's first box then stands in.
struct Placement
{
    int rotations = 0;
    int shift = 0;
    int column = 0;
};

// The cheapest drop over the four rotations and every shift.
inline Placement bestPlacement(const BlockView &view, int width, const GameBlock *block)
{
    Placement best;
    int bestCost = std::numeric_limits<int>::max();
    for (int r = 0; r < rotationCount; ++r) {
        const GameBlock probe(block->id, block->color, block->kind, block->x, block->y,
                              (block->rotation + r) % rotationCount, width);
        if (probe.boxes.isEmpty())
            continue;
        const int column = GameGrid::toColumn(width, probe.boxX(probe.boxes.first()));
        for (int s = 0; s < width; ++s) {
            const int cost = placementCost(view, width, &probe, s);
            if (cost < bestCost) {
                bestCost = cost;
                best = {r, s, (column + s) % width};
            }
        }
    }
    return best;
}

} // namespace BlockPlanner

#endif
