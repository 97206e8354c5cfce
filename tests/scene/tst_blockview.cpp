// The client's own copy of the blocks: new blocks, movements with the
// packet-loss counter and tracking, merges with row clearing and points,
// landing distances, and what hostile positions and ids do to it.

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameMovement.h"
#include "scene/BlockView.h"
#include "support/CellBox.h"

#include <QPointer>
#include <QTest>

#include <climits>

namespace {

// Kind 0 is the square at cells (1,1)-(2,2) of its origin; kind 6 at
// rotation 1 the upright line at column 1, rows 0-3.
constexpr int square = 0;
constexpr int line = 6;

GameBlock *makeBlock(int id, int kind, int x, int y, int fieldsizeX, int rotation = 0)
{
    return new GameBlock(id, 1, kind, x, y, rotation, fieldsizeX);
}

// The ground block with one box in every listed row and column, except the
// gap column.
GameBlock *makeGround(int fieldsizeX, const QList<int> &fullRows, int gapColumn = -1)
{
    auto *ground = new GameBlock(0, 0, 0, fieldsizeX);
    for (int row : fullRows) {
        for (int column = 0; column < fieldsizeX; ++column) {
            if (column != gapColumn)
                ground->boxes.append(support::cellBox(2, column, row, fieldsizeX));
        }
    }
    return ground;
}

GameBlock *addGroundBox(GameBlock *ground, int column, int row)
{
    ground->boxes.append(support::cellBox(2, column, row, ground->fieldsizeX));
    return ground;
}

QList<GameMovement *> moves(std::initializer_list<std::array<int, 4>> list)
{
    QList<GameMovement *> result;
    for (const auto &m : list)
        result.append(new GameMovement(m[0], m[1], m[2], m[3]));
    return result;
}

int cellsHolding(const BlockView &view, const GameBlock *block)
{
    int count = 0;
    for (int c = 0; c < 48; ++c)
        for (int r = 0; r < 41; ++r)
            count += view.cell(c, r) == block ? 1 : 0;
    return count;
}

// The grid holds the ground block exactly where its boxes are, and the row
// counters agree with it.
void checkGroundConsistent(const BlockView &view)
{
    const GameBlock *ground = view.blocks().value(0);
    QVERIFY(ground);
    for (int r = 0; r < 41; ++r) {
        int inRow = 0;
        for (int c = 0; c < view.fieldsizeX(); ++c)
            inRow += view.cell(c, r) == ground ? 1 : 0;
        QCOMPARE(view.rowFill(r), inRow);
    }
}

} // namespace

class TestBlockView : public QObject
{
    Q_OBJECT

private slots:
    void knownIdKeepsFirstBlock()
    {
        BlockView view;
        view.addBlock(makeBlock(5, square, 100, 500, 12));
        QPointer<GameBlock> second = makeBlock(5, square, 300, 800, 12);
        view.addBlock(second);
        QVERIFY(second.isNull());
        QCOMPARE(view.blocks().value(5)->x, 100);
        QCOMPARE(view.cell(3, 11), view.blocks().value(5));
        QCOMPARE(cellsHolding(view, view.blocks().value(5)), 4);
    }

    void groundBlockFillsCounters()
    {
        BlockView view;
        view.addBlock(makeGround(12, {0, 1}, 4));
        QCOMPARE(view.rowFill(0), 11);
        QCOMPARE(view.rowFill(1), 11);
        QCOMPARE(view.rowFill(2), 0);
        checkGroundConsistent(view);
    }

    void parkedBlocksStayOutOfTheGrid()
    {
        BlockView view;
        view.addBlock(makeBlock(3, square, -500, -500, 12));
        GameBlock *block = view.blocks().value(3);
        QCOMPARE(cellsHolding(view, block), 0);
        QVERIFY(!view.moveBlocks(moves({{3, -1000, -1000, 1}}), {}));
        QCOMPARE(block->x, -1000);
        QCOMPARE(block->rotation, 1);
        QCOMPARE(cellsHolding(view, block), 0);
        // Onto the field: its cells enter; back off the field: they leave.
        view.moveBlocks(moves({{3, 200, 1000, 0}}), {});
        QCOMPARE(cellsHolding(view, block), 4);
        QCOMPARE(view.cell(5, 21), block);
        view.moveBlocks(moves({{3, -500, -500, 0}}), {});
        QCOMPARE(cellsHolding(view, block), 0);
    }

    void movedBlockLeavesCellsTakenByOthers()
    {
        BlockView view;
        view.addBlock(makeBlock(1, square, 0, 0, 12));
        view.addBlock(makeBlock(2, square, 0, 0, 12)); // same cells: the later one holds them
        GameBlock *first = view.blocks().value(1);
        GameBlock *second = view.blocks().value(2);
        view.moveBlocks(moves({{1, 0, 500, 0}}), {});
        QCOMPARE(cellsHolding(view, second), 4);
        QCOMPARE(cellsHolding(view, first), 4);
    }

    void tracksActiveBlocks()
    {
        BlockView view;
        view.addBlock(makeBlock(1, square, 0, 1000, 24));
        view.addBlock(makeBlock(2, square, 600, 1000, 24));
        view.moveBlocks(moves({{1, 50, 950, 0}, {2, 650, 950, 0}}), {2, 1});
        QCOMPARE(view.trackedPosition(0), QPoint(650, 950));
        QCOMPARE(view.trackedPosition(1), QPoint(50, 950));
        // A list without active ids tracks nothing.
        view.moveBlocks(moves({{1, 100, 900, 0}}), {});
        QCOMPARE(view.trackedPosition(1), QPoint(50, 950));
        view.reset();
        QCOMPARE(view.trackedPosition(0), QPoint());
    }

    void packetLossCounter()
    {
        BlockView view;
        view.addBlock(makeBlock(1, square, 0, 1000, 12));
        for (int list = 1; list <= 12; ++list) {
            QList<GameMovement *> movements = moves({{1, 0, 1000 - list, 0}, {9, 0, 0, 0}});
            QPointer<GameMovement> last = movements.last();
            QCOMPARE(view.moveBlocks(movements, {1, -1}), list > 10);
            QVERIFY(last.isNull()); // handled or not, every movement is released
        }
        QCOMPARE(view.unknownMoveCount(9), 12);
        // Receiving the block does not reset the count; its merge does.
        view.addBlock(new GameBlock(0, 0, 0, 12));
        view.addBlock(makeBlock(9, square, 300, 1000, 12));
        QCOMPARE(view.unknownMoveCount(9), 12);
        view.mergeBlocks(moves({{9, 300, 0, 0}}));
        QCOMPARE(view.unknownMoveCount(9), 0);
    }

    void movementsAfterAnUnknownBlockWait()
    {
        BlockView view;
        view.addBlock(makeBlock(1, square, 0, 1000, 12));
        view.addBlock(makeBlock(2, square, 300, 1000, 12));
        view.moveBlocks(moves({{1, 0, 950, 0}, {7, 0, 0, 0}, {2, 300, 950, 0}}), {});
        QCOMPARE(view.blocks().value(1)->y, 950);
        QCOMPARE(view.blocks().value(2)->y, 1000);
    }

    void clearingRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("gapRows"); // full but for column 0
        QTest::addColumn<int>("lineRow");        // the upright line fills column 0 from here
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("popupRow");
        QTest::addColumn<QList<int>>("fillAfter"); // rowFill of rows 0..5 afterwards
        QTest::newRow("one row") << 12 << QList<int>{0} << 0 << 1 << 10 << 0
                                 << QList<int>{1, 1, 1, 0, 0, 0};
        QTest::newRow("two rows, one popup at the lower")
            << 12 << QList<int>{3, 4} << 3 << 2 << 30 << 3 << QList<int>{0, 0, 0, 1, 1, 0};
        QTest::newRow("four rows on the widest field")
            << 48 << QList<int>{0, 1, 2, 3} << 0 << 4 << 70 << 0 << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("rows with a gap between")
            << 24 << QList<int>{1, 3} << 1 << 2 << 30 << 1 << QList<int>{0, 1, 1, 0, 0, 0};
        QTest::newRow("no full row")
            << 12 << QList<int>{} << 0 << 0 << 0 << -1 << QList<int>{1, 1, 1, 1, 0, 0};
        QTest::newRow("row 25 is above the field")
            << 12 << QList<int>{25} << 25 << 0 << 0 << -1 << QList<int>{0, 0, 0, 0, 0, 0};
    }
    void clearingRows()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, gapRows);
        QFETCH(int, lineRow);
        QFETCH(int, rows);
        QFETCH(int, points);
        QFETCH(int, popupRow);
        QFETCH(QList<int>, fillAfter);
        BlockView view;
        view.setFieldsizeX(width);
        view.addBlock(makeGround(width, gapRows, 0));
        // The upright line's boxes sit at column offset 1: x = -50 puts them in column 0.
        view.addBlock(makeBlock(4, line, 0, 2000, width, 1));
        // Falling blocks away from the gap: one high above, one low down.
        view.addBlock(makeBlock(7, square, 200, 1500, width));
        if (lineRow >= 3)
            view.addBlock(makeBlock(8, square, 400, -50, width));
        QPointer<GameBlock> landing = view.blocks().value(4);

        const MergeOutcome outcome = view.mergeBlocks(moves({{4, -50, lineRow * 50, 1}}));
        QVERIFY(landing.isNull());
        QVERIFY(!view.blocks().contains(4));
        QCOMPARE(outcome.landedBlocks, 1);
        QCOMPARE(outcome.clearedRows, rows);
        QCOMPARE(outcome.points, points);
        QCOMPARE(outcome.popupRow, popupRow);
        for (int r = 0; r < fillAfter.size(); ++r)
            QCOMPARE(view.rowFill(r), fillAfter[r]);
        checkGroundConsistent(view);

        // A falling block above the cleared rows comes down with them, and
        // the grid holds it where it now is; the block below stays put.
        GameBlock *high = view.blocks().value(7);
        QCOMPARE(high->y, 1500 - 50 * rows);
        QCOMPARE(view.cell(5, high->y / 50 + 1), high);
        QCOMPARE(cellsHolding(view, high), 4);
        if (view.blocks().contains(8)) {
            QCOMPARE(view.blocks().value(8)->y, -50);
            QCOMPARE(view.cell(9, 0), view.blocks().value(8));
        }
    }

    void eachMergedBlockLands()
    {
        BlockView view;
        view.addBlock(new GameBlock(0, 0, 0, 12));
        view.addBlock(makeBlock(1, square, 0, 1000, 12));
        view.addBlock(makeBlock(2, square, 300, 1000, 12));
        const MergeOutcome outcome = view.mergeBlocks(moves({{1, 0, -50, 0}, {2, 300, -50, 2}}));
        QCOMPARE(outcome.landedBlocks, 2);
        QCOMPARE(view.blocks().size(), 1);
        QCOMPARE(view.blocks().value(0)->boxes.size(), 8);
        QCOMPARE(view.rowFill(0), 4);
        QCOMPARE(view.rowFill(1), 4);
        checkGroundConsistent(view);
    }

    // A hostile server may name blocks that do not exist, the ground block
    // itself, or merge before any ground block arrived.
    void mergesThatAreSkipped()
    {
        BlockView view;
        view.addBlock(makeBlock(1, square, 0, 1000, 12));
        QList<GameMovement *> list = moves({{1, 0, 0, 0}});
        QPointer<GameMovement> movement = list.first();
        QCOMPARE(view.mergeBlocks(list).landedBlocks, 0);
        QVERIFY(movement.isNull());
        QCOMPARE(view.blocks().value(1)->y, 1000); // no ground block: nothing lands

        QPointer<GameBlock> ground = new GameBlock(0, 0, 0, 12);
        view.addBlock(addGroundBox(ground, 5, 0));
        const MergeOutcome outcome =
            view.mergeBlocks(moves({{42, 0, 0, 0}, {0, 500, 500, 0}, {1, 0, 100, 0}}));
        QCOMPARE(outcome.landedBlocks, 1);
        QVERIFY(!ground.isNull());
        QCOMPARE(ground->x, 0);
        QCOMPARE(ground->boxes.size(), 5);
        QCOMPARE(view.blocks().keys(), QList<int>{0});
        checkGroundConsistent(view);
        // A movement of the ground block is ignored too.
        view.moveBlocks(moves({{0, 650, 650, 3}}), {});
        QCOMPARE(ground->x, 0);
        checkGroundConsistent(view);
    }

    void hostilePositions_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("cells");  // cells the square enters on a 48-column field
        QTest::addColumn<int>("landed"); // cells it fills when it lands there
        QTest::newRow("plain") << 500 << 500 << 0 << 4 << 4;
        QTest::newRow("rows above the grid") << 500 << 41 * 50 << 0 << 0 << 0;
        QTest::newRow("top row of the grid") << 500 << 39 * 50 << 0 << 2 << 2;
        QTest::newRow("largest y") << 500 << INT_MAX << 0 << 0 << 0;
        QTest::newRow("largest x wraps onto the field") << INT_MAX << 500 << 0 << 2 << 2;
        QTest::newRow("smallest x is parked") << INT_MIN << 500 << 0 << 0 << 0;
        // A landing takes no notice of parking; the rows clamp to 0.
        QTest::newRow("smallest y is parked") << 500 << INT_MIN << 0 << 0 << 2;
        // -49 .. -1 give column 48 on a 48-column field: outside the grid.
        QTest::newRow("just left of column 0") << -99 << 500 << 0 << 2 << 2;
        QTest::newRow("below the floor clamps to row 0") << 500 << -499 << 0 << 2 << 2;
        QTest::newRow("rotation out of range") << 500 << 500 << 99 << 4 << 4;
        QTest::newRow("negative rotation") << 500 << 500 << -7 << 4 << 4;
    }
    void hostilePositions()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, rotation);
        QFETCH(int, cells);
        QFETCH(int, landed);
        BlockView view;
        view.setFieldsizeX(48);
        view.addBlock(new GameBlock(0, 0, 0, 48));
        view.addBlock(makeBlock(3, square, -500, -500, 48));
        GameBlock *block = view.blocks().value(3);
        view.moveBlocks(moves({{3, x, y, rotation}}), {});
        QCOMPARE(cellsHolding(view, block), cells);
        QVERIFY(view.landingDistance(block) >= -1);
        // Landing there keeps the grid and the counters in step.
        view.mergeBlocks(moves({{3, x, y, rotation}}));
        QCOMPARE(cellsHolding(view, view.blocks().value(0)), landed);
        checkGroundConsistent(view);
    }

    void landingDistance_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QList<QPoint>>("groundCells");
        QTest::addColumn<int>("distance");
        QTest::newRow("resting on the floor") << 100 << -50 << QList<QPoint>{} << 0;
        QTest::newRow("over an empty column") << 100 << 200 << QList<QPoint>{} << 5;
        QTest::newRow("resting on the stack") << 100 << 100 << QList<QPoint>{{3, 2}} << 0;
        QTest::newRow("above the stack") << 100 << 400 << QList<QPoint>{{3, 3}} << 5;
        QTest::newRow("overlapping") << 100 << 100 << QList<QPoint>{{3, 4}} << -1;
        // The square at x = 500 covers column 11 and, wrapped, column 0.
        QTest::newRow("wrapping past the last column") << 500 << 200 << QList<QPoint>{{0, 2}} << 2;
        QTest::newRow("parked") << -500 << -500 << QList<QPoint>{} << -1;
        QTest::newRow("far above the grid") << 100 << 100000 << QList<QPoint>{} << 0;
    }
    void landingDistance()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QList<QPoint>, groundCells);
        QFETCH(int, distance);
        BlockView view;
        // The block first, so that a ground box on its own cell takes that cell.
        view.addBlock(makeBlock(6, square, x, y, 12));
        auto *ground = new GameBlock(0, 0, 0, 12);
        for (const QPoint &cell : groundCells)
            addGroundBox(ground, cell.x(), cell.y());
        view.addBlock(ground);
        QCOMPARE(view.landingDistance(view.blocks().value(6)), distance);
    }

    void landingTestEndsForBlocksWithoutBoxes()
    {
        BlockView view;
        view.addBlock(makeBlock(6, 99, 100, 500, 12)); // unknown kind: no boxes
        QVERIFY(view.blocks().value(6)->boxes.isEmpty());
        QCOMPARE(view.landingDistance(view.blocks().value(6)), 0);
    }

    void fieldWidth()
    {
        BlockView view;
        view.setFieldsizeX(24);
        auto *ground = new GameBlock(0, 0, 0, 24);
        view.addBlock(addGroundBox(ground, 13, 0));
        view.addBlock(makeBlock(1, square, 600, 500, 24));
        QCOMPARE(view.cell(13, 0), ground);
        for (int refused : {0, -12, 13, 60, 96}) {
            view.setFieldsizeX(refused);
            QCOMPARE(view.fieldsizeX(), 24);
        }
        // A new width re-enters every block under its columns.
        view.setFieldsizeX(12);
        QCOMPARE(view.cell(13, 0), nullptr);
        QCOMPARE(view.cell(1, 0), ground);
        QCOMPARE(view.cell(1, 11), view.blocks().value(1));
        QCOMPARE(cellsHolding(view, view.blocks().value(1)), 4);
        checkGroundConsistent(view);
    }

    void resetReleasesEverything()
    {
        BlockView view;
        QPointer<GameBlock> block = makeBlock(1, square, 0, 500, 12);
        view.addBlock(block);
        view.addBlock(makeGround(12, {0}, 3));
        view.moveBlocks(moves({{5, 0, 0, 0}}), {});
        view.reset();
        QVERIFY(block.isNull());
        QVERIFY(view.isEmpty());
        QCOMPARE(view.unknownMoveCount(5), 0);
        QCOMPARE(view.rowFill(0), 0);
        QCOMPARE(view.cell(1, 10), nullptr);
    }
};

QTEST_MAIN(TestBlockView)
#include "tst_blockview.moc"
