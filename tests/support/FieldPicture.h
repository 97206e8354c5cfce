#pragma once

// A client's own picture of a running game, kept from the server's messages
// the way the game client's block view keeps it: new blocks (SBLC), the
// movements of a tick (SMVE), landed blocks merged into the ground block
// (SMRG) with full rows cleared on this side, or a snapshot (SCST) for a
// client that joins late. It records the landed stack after every merge, so
// that pictures taken by different clients can be lined up by what had
// landed at the time.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <tuple>

class GameBlock;
class GameMovement;

struct BlockState
{
    int id = -1;
    int color = -1;
    int kind = -1;
    int x = 0;
    int y = 0;
    int rotation = 0;

    bool operator==(const BlockState &other) const
    {
        return id == other.id && color == other.color && kind == other.kind && x == other.x &&
               y == other.y && rotation == other.rotation;
    }
    // A block parked outside the field (a next block); x or y at or below -500.
    bool isParked() const;
};

// The picture at one moment.
struct PictureEntry
{
    QList<int> merged;        // ids of every block landed so far, ascending
    QByteArray field;         // the landed stack as a snapshot's field text encodes it
    QList<BlockState> blocks; // blocks not landed, ascending by id
    bool snapshot = false;    // taken straight from a snapshot
};

class FieldPicture
{
public:
    // noticedPacketLoss: called when movement lists keep naming a block that
    // this side does not know (the client then asks for a resend).
    explicit FieldPicture(std::function<void()> noticedPacketLoss = {});
    ~FieldPicture();
    FieldPicture(const FieldPicture &) = delete;
    FieldPicture &operator=(const FieldPicture &) = delete;

    // A new game: nothing known, not even the ground block.
    void reset(int fieldsizeX);
    // Play begins: records the picture with nothing landed.
    void markStart();
    // Copies the blocks. Records the snapshot as the first entry.
    void loadSnapshot(int fieldsizeX, const QByteArray &field, const QList<GameBlock *> &blocks);
    // Takes the block over; a known id keeps the block it had.
    void addBlock(GameBlock *block);
    // The caller keeps the movements.
    void moveBlocks(const QList<GameMovement *> &movements, const QList<int> &activeIds);
    void mergeBlocks(const QList<GameMovement *> &movements);

    PictureEntry current() const;
    const QList<PictureEntry> &history() const { return entries; }
    int getFieldsizeX() const { return fieldsizeX; }
    bool knows(int blockId) const { return blocks.contains(blockId); }
    // A known block (0: the ground block); null if unknown.
    const GameBlock *block(int blockId) const { return blocks.value(blockId); }

    // The cells (column, row) of a block's boxes where it stands, or where
    // it would stand at another place.
    using Cell = QPair<int, int>;
    QSet<Cell> cellsOf(const GameBlock &block) const;
    QSet<Cell> cellsAt(const GameBlock &block, int x, int y, int rotation) const;
    QSet<Cell> groundCells() const;
    // Every landed box as (column, row, colour), sorted.
    QList<std::tuple<int, int, int>> landedBoxes() const;
    // Rows from the floor up to and including the highest landed box.
    int stackHeight() const;
    // Rows cleared so far, and their points as the server scores them: 10
    // for the first row of a landing, 20 for each further one.
    int clearedRows() const { return lines; }
    int rowScore() const { return points; }
    QList<int> lastActiveIds() const { return activeIds; }
    int mergedCount() const { return int(merged.size()); }
    int packetLossNotices() const { return lossNotices; }
    // Ids of movements left unapplied because their list named an unknown block first.
    const QSet<int> &skippedMoves() const { return skipped; }
    // Ids of falling blocks moved down here because rows below them were cleared.
    const QSet<int> &shiftedBlocks() const { return shifted; }
    // Ids of blocks still where a snapshot put them. A snapshot gives a
    // falling block's exact place; movement lists only come when it enters
    // another cell, so a place from a snapshot is finer than any other
    // client's until the block moves on.
    const QSet<int> &placedBySnapshot() const { return fromSnapshot; }
    // Anything a correct server should never make this side see.
    const QStringList &anomalies() const { return problems; }

    // The field text of a ground block: two cells a byte, rows 0-24, 7 for
    // an empty cell and colour + 1 for a landed box.
    static QByteArray fieldText(const GameBlock *ground, int fieldsizeX);
    // The ground block a snapshot's field text stands for.
    static GameBlock *groundFromField(const QByteArray &field, int fieldsizeX);

private:
    static constexpr int columns = 48;
    static constexpr int rows = 41;

    void clear();
    bool onField(const GameBlock *block) const;
    void releaseCells(const GameBlock *block);
    void takeCells(GameBlock *block);
    int columnOf(int pos) const;
    void clearFullRows();
    void record(bool snapshot);

    std::function<void()> noticedPacketLoss;
    int fieldsizeX = 12;
    QHash<int, GameBlock *> blocks; // id 0 is the ground block
    std::array<std::array<GameBlock *, rows>, columns> grid{};
    std::array<int, rows> rowFill{};
    QHash<int, int> unknownMoveCounts;
    QList<int> activeIds{-1, -1};
    QList<int> merged;
    QList<PictureEntry> entries;
    QSet<int> skipped;
    QSet<int> shifted;
    QSet<int> fromSnapshot;
    QStringList problems;
    int lossNotices = 0;
    int lines = 0;
    int points = 0;
};
