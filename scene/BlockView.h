#ifndef BRIKWERK_SCENE_BLOCKVIEW_H
#define BRIKWERK_SCENE_BLOCKVIEW_H

#include "model/GameConstants.h"

#include <QHash>
#include <QList>
#include <QPoint>

class GameBlock;
class GameBox;
class GameMovement;

// What one merge call did, for the widget's sounds, score and popup.
struct MergeOutcome
{
    int landedBlocks = 0; // one land sound each
    int clearedRows = 0;  // one point sound each
    int points = 0;       // 10 for the first cleared row, 20 for each further one
    int popupRow = -1;    // the lowest cleared row, -1 when none
};

// The client's own copy of every block of the running game: the blocks by id
// (0 is the ground block holding every landed box), the occupancy grid and
// the per-row count of landed boxes, so that rows clear in step with the
// server. Fed from the network: positions outside the grid never enter it, a
// merge of an unknown block or without a ground block is skipped, and the
// ground block itself never merges.
class BlockView
{
public:
    BlockView() = default;
    ~BlockView();
    BlockView(const BlockView &) = delete;
    BlockView &operator=(const BlockView &) = delete;

    // Field width used for columns and full rows. Re-enters the grid from the
    // blocks so that no cell keeps a block under the old width's columns.
    void setFieldsizeX(int fieldsizeX);
    int fieldsizeX() const { return width; }

    // Takes the block; a block whose id is already known is deleted at once
    // and the known one keeps its place.
    void addBlock(GameBlock *block);
    // Applies one tick's movements (deleting them) until the first unknown
    // block. Returns true when the resend of lost messages is to be asked for.
    bool moveBlocks(const QList<GameMovement *> &movements, const QList<int> &activeBlockIds);
    // Lands blocks into the ground block (deleting them and the movements),
    // then clears full rows from the top down.
    MergeOutcome mergeBlocks(const QList<GameMovement *> &movements);
    // Empties everything for a new game.
    void reset();

    // Whole rows the block can still fall: 0 when it rests, -1 when its own
    // place is taken. Ends after at most gridRows + 1 steps whatever the block.
    int landingDistance(const GameBlock *block) const;

    const QHash<int, GameBlock *> &blocks() const { return byId; }
    bool isEmpty() const { return byId.isEmpty(); }
    GameBlock *cell(int column, int row) const;
    int rowFill(int row) const;
    // Last position of the active block of local player 0 or 1.
    QPoint trackedPosition(int player) const;
    int unknownMoveCount(int blockId) const { return unknownMoves.value(blockId); }

    // A block with x or y at -500 or below is parked off the field.
    static bool isOnField(const GameBlock *block);

private:
    // The grid cell of one box, false when it lies outside the grid or the
    // columns of the field width.
    bool cellOf(const GameBlock *block, const GameBox *box, int &column, int &row) const;
    void enterCells(GameBlock *block);
    void leaveCells(const GameBlock *block);
    void forgetCellsOf(const GameBlock *block);
    void rebuildGrid();
    void clearFullRows(GameBlock *ground, MergeOutcome &outcome);

    int width = columnsPerPlayer;
    QHash<int, GameBlock *> byId;
    GameBlock *grid[gridColumns][gridRows] = {};
    int fill[gridRows] = {};
    QHash<int, int> unknownMoves;
    QPoint tracked[2];
};

#endif
