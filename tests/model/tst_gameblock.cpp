/*
 * Checks GameBlock against fixed tables: shape offsets for each kind and rotation, the
 * constructors' defaults, the order in which the random constructor draws rotation and kind,
 * copying a landed block's boxes into a ground block, removing a row, and deleting boxes along
 * with their block. Cells are compared in grid units by dividing coordinates by 50. The helpers
 * turn "(column,row)" strings into point lists, so expected layouts read as text. Box lifetimes
 * are followed with QPointer, which turns null once a box is deleted.
 */
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "support/CellBox.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

using Cells = QList<QPoint>;

// Parses "(1,2) (2,1)" into cells (column, row).
Cells cells(const QString &text)
{
    Cells result;
    // Matches each parenthesised signed pair and skips anything between the pairs, so an empty or
    // malformed string yields an empty list.
    static const QRegularExpression pair(QStringLiteral("\\((-?\\d+),(-?\\d+)\\)"));
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        result.append(QPoint(m.captured(1).toInt(), m.captured(2).toInt()));
    }
    return result;
}

// Absolute cells of a block's boxes at its rotation, in box order.
Cells boxCells(const GameBlock &block)
{
    Cells result;
    // boxX and boxY are absolute, so integer division by 50 gives the cell; a block at (100,250)
    // puts offset cell (1,1) at (3,6).
    for (const GameBox *box : block.boxes)
        result.append(QPoint(block.boxX(box) / 50, block.boxY(box) / 50));
    return result;
}

// A ground-block box at a cell relative to the block origin, the same in every rotation.
void addCell(GameBlock &ground, int column, int row)
{
    // The tests below never check this box's colour; they compare only positions, or the boxes
    // added after this one.
    ground.boxes.append(support::cellBox(3, column, row, ground.fieldsizeX));
}

} // namespace

class TestGameBlock : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("expected");
        // Rows are kinds 0 to 6 and columns are rotations 0 to 3. Each entry lists cells relative
        // to the block origin in box creation order, so the order is tested as well as the set.
        // Kind 0 is the same in all four rotations, and kinds 4 to 6 repeat rotations 0 and 1 as
        // rotations 2 and 3.
        const char *table[7][4] = {
            {"(1,1) (1,2) (2,1) (2,2)", "(1,1) (1,2) (2,1) (2,2)", "(1,1) (1,2) (2,1) (2,2)",
             "(1,1) (1,2) (2,1) (2,2)"},
            {"(0,1) (1,0) (1,1) (1,2)", "(1,0) (0,1) (1,1) (2,1)", "(2,1) (1,0) (1,1) (1,2)",
             "(1,2) (0,1) (1,1) (2,1)"},
            {"(0,2) (1,0) (1,1) (1,2)", "(0,0) (0,1) (1,1) (2,1)", "(2,0) (1,0) (1,1) (1,2)",
             "(2,2) (0,1) (1,1) (2,1)"},
            {"(2,2) (1,0) (1,1) (1,2)", "(0,2) (0,1) (1,1) (2,1)", "(0,0) (1,0) (1,1) (1,2)",
             "(2,0) (0,1) (1,1) (2,1)"},
            {"(0,0) (0,1) (1,1) (1,2)", "(0,2) (1,2) (1,1) (2,1)", "(0,0) (0,1) (1,1) (1,2)",
             "(0,2) (1,2) (1,1) (2,1)"},
            {"(1,2) (2,1) (1,1) (2,0)", "(0,1) (1,2) (1,1) (2,2)", "(1,2) (2,1) (1,1) (2,0)",
             "(0,1) (1,2) (1,1) (2,2)"},
            {"(0,2) (1,2) (2,2) (3,2)", "(1,0) (1,1) (1,2) (1,3)", "(0,2) (1,2) (2,2) (3,2)",
             "(1,0) (1,1) (1,2) (1,3)"},
        };
        for (int kind = 0; kind < 7; ++kind)
            for (int rotation = 0; rotation < 4; ++rotation)
                QTest::addRow("kind %d rotation %d", kind, rotation)
                    << kind << rotation << QString::fromLatin1(table[kind][rotation]);
    }

    // Offsets for every rotation are stored in each box, in creation order;
    // the block is built at another rotation so the stored arrays are tested,
    // not just the current one.
    void shapes()
    {
        QFETCH(int, kind);
        QFETCH(int, rotation);
        QFETCH(QString, expected);
        // The arguments are id 5, colour 4, kind, x 100, y 250, rotation and field width 24. The
        // origin is cell (100/50, 250/50) = (2,5), which is why the expected cells are shifted by
        // (2,5); kind 0's (1,1), for example, becomes (3,6).
        GameBlock block(5, 4, kind, 100, 250, (rotation + 1) % 4, 24);
        QCOMPARE(block.boxes.size(), 4);
        block.setPosition(100, 250, rotation);
        Cells shifted;
        for (const QPoint &cell : cells(expected))
            shifted.append(cell + QPoint(2, 5));
        QCOMPARE(boxCells(block), shifted);
        for (const GameBox *box : block.boxes) {
            // Every box takes the block's colour and field width.
            QCOMPARE(box->color, 4);
            QCOMPARE(box->fieldsizeX, 24);
        }
    }

    void noShape_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("-1") << -1;
        QTest::newRow("7") << 7;
        QTest::newRow("large") << 1000;
    }

    void noShape()
    {
        QFETCH(int, kind);
        // Kinds outside 0 to 6 build a block with no boxes rather than failing.
        GameBlock block(1, 0, kind, 0, 0, 0, 12);
        QVERIFY(block.boxes.isEmpty());
    }

    void plainConstructors()
    {
        // The default block marks every field unset with -1, except that rotation is 0 and the box
        // list is empty.
        const GameBlock none;
        QCOMPARE(none.id, -1);
        QCOMPARE(none.x, -1);
        QCOMPARE(none.y, -1);
        QCOMPARE(none.kind, -1);
        QCOMPARE(none.color, -1);
        QCOMPARE(none.rotation, 0);
        QCOMPARE(none.fieldsizeX, -1);
        QVERIFY(none.boxes.isEmpty());

        // The four-argument form (id, x, y, field width) makes an empty ground block with no kind
        // or colour.
        const GameBlock ground(0, 0, 0, 36);
        QCOMPARE(ground.id, 0);
        QCOMPARE(ground.kind, -1);
        QCOMPARE(ground.color, -1);
        QCOMPARE(ground.rotation, 0);
        QCOMPARE(ground.fieldsizeX, 36);
        QVERIFY(ground.boxes.isEmpty());

        // A default box has colour 6, which is the default box colour, and zero offsets in all
        // four rotations.
        const GameBox box;
        QCOMPARE(box.color, 6);
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(box.x[r], 0);
            QCOMPARE(box.y[r], 0);
        }
    }

    void randomDrawOrder_data()
    {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("second");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("kind");
        // The first draw sets the rotation (value mod 4) and the second sets the kind (value mod
        // 7). Here 6 % 4 = 2 and 9 % 7 = 2; the other order would give rotation 1 and kind 6.
        QTest::newRow("6 then 9") << 6u << 9u << 2 << 2;
        QTest::newRow("zeros") << 0u << 0u << 0 << 0;
        // Unsigned arithmetic: as signed ints these would give negative results.
        QTest::newRow("all bits") << 0xFFFFFFFFu << 0xFFFFFFFFu << 3 << 3;
        // 0x80000000 % 4 = 0 and 0x80000006 % 7 = 1; in the all-bits row, 2^32 - 1 leaves 3 both
        // modulo 4 and modulo 7.
        QTest::newRow("top bit") << 0x80000000u << 0x80000006u << 0 << 1;
    }

    void randomDrawOrder()
    {
        QFETCH(quint32, first);
        QFETCH(quint32, second);
        QFETCH(int, rotation);
        QFETCH(int, kind);
        QList<quint32> values{first, second};
        int draws = 0;
        const GameBlock block(7, 1, 300, 1850, 12, [&] {
            ++draws;
            // Returns 0 once the list is empty, so an extra draw shows up in the count below
            // rather than as a crash.
            return values.isEmpty() ? 0u : values.takeFirst();
        });
        QCOMPARE(draws, 2);
        QCOMPARE(block.rotation, rotation);
        QCOMPARE(block.kind, kind);
        QCOMPARE(block.id, 7);
        QCOMPARE(block.color, 1);
        QCOMPARE(block.x, 300);
        QCOMPARE(block.y, 1850);
        QCOMPARE(block.fieldsizeX, 12);
        QCOMPARE(block.boxes.size(), 4);
        // Boxes take the block's colour from the second argument.
        QCOMPARE(block.boxes.first()->color, 1);
    }

    void randomFromGenerator()
    {
        // Two generators with the same seed give the same sequence, so reference predicts what
        // each block drew from used: two values per block, rotation first.
        QRandomGenerator reference(1234);
        QRandomGenerator used(1234);
        for (int i = 0; i < 20; ++i) {
            const int rotation = int(reference.generate() % 4);
            const int kind = int(reference.generate() % 7);
            const GameBlock block(i, 0, 0, 0, 12, &used);
            QCOMPARE(block.rotation, rotation);
            QCOMPARE(block.kind, kind);
        }
        // Without a generator, only the ranges and the box count can be checked.
        for (int i = 0; i < 20; ++i) {
            const GameBlock block(i, 0, 0, 0, 12);
            QVERIFY(block.rotation >= 0 && block.rotation < 4);
            QVERIFY(block.kind >= 0 && block.kind < 7);
            QCOMPARE(block.boxes.size(), 4);
        }
    }

    void addBoxesOf_data()
    {
        QTest::addColumn<QPoint>("groundOrigin");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("expected");
        // The landed kind 6 sits at (250,600), which is cell (5,12), so rotation 3's cells (1,0)
        // to (1,3) land at (6,12) to (6,15). With the ground at (100,50), which is cell (2,1), the
        // stored cells are relative to it: (4,11) to (4,14).
        QTest::newRow("line at rotation 3") << QPoint(0, 0) << 3 << "(6,12) (6,13) (6,14) (6,15)";
        QTest::newRow("line at rotation 0") << QPoint(0, 0) << 0 << "(5,14) (6,14) (7,14) (8,14)";
        QTest::newRow("ground off origin") << QPoint(100, 50) << 3 << "(4,11) (4,12) (4,13) (4,14)";
        // A rotation out of range from a hostile peer must not read past the offsets.
        QTest::newRow("rotation 7 as 3") << QPoint(0, 0) << 7 << "(6,12) (6,13) (6,14) (6,15)";
    }

    void addBoxesOf()
    {
        QFETCH(QPoint, groundOrigin);
        QFETCH(int, rotation);
        QFETCH(QString, expected);
        GameBlock ground(0, groundOrigin.x(), groundOrigin.y(), 24);
        addCell(ground, 0, 0);
        // Id 3, colour 2, kind 6 (the four-in-a-row shape of the table), at (250,600) with field
        // width 12.
        const GameBlock landed(3, 2, 6, 250, 600, rotation, 12);

        // This copies rather than moves: the landed block keeps its four boxes, and the ground
        // gains one box per landed box, placed after its existing one.
        ground.addBoxesOf(&landed);

        QCOMPARE(landed.boxes.size(), 4);
        QCOMPARE(ground.boxes.size(), 5);
        const Cells want = cells(expected);
        for (int i = 0; i < 4; ++i) {
            const GameBox *box = ground.boxes.at(i + 1);
            // Added boxes keep the landed block's colour but take the ground's field width.
            QCOMPARE(box->color, 2);
            QCOMPARE(box->fieldsizeX, 24);
            // Each added box carries the same offset in all four rotations.
            for (int r = 0; r < 4; ++r) {
                QCOMPARE(box->x[r], want.at(i).x() * 50);
                QCOMPARE(box->y[r], want.at(i).y() * 50);
            }
        }
    }

    void removeRow_data()
    {
        QTest::addColumn<int>("groundY");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // Fixture cells, relative to the ground origin: (0,0) (1,0) (2,2) (3,2) (4,3).
        QTest::newRow("bottom row") << 0 << 0 << "(2,1) (3,1) (4,2)";
        QTest::newRow("empty row still lowers") << 0 << 1 << "(0,0) (1,0) (2,1) (3,1) (4,2)";
        // Cells above the removed row drop by one and cells below it stay: removing row 2 deletes
        // (2,2) and (3,2) and moves (4,3) to (4,2).
        QTest::newRow("middle row") << 0 << 2 << "(0,0) (1,0) (4,2)";
        QTest::newRow("top row") << 0 << 3 << "(0,0) (1,0) (2,2) (3,2)";
        // A row above every cell changes nothing.
        QTest::newRow("above everything") << 0 << 10 << "(0,0) (1,0) (2,2) (3,2) (4,3)";
        // The row is absolute: with the ground at y 50 (row 1), row 1 means fixture row 0.
        QTest::newRow("ground y counts") << 50 << 1 << "(2,1) (3,1) (4,2)";
        // -25 truncates to row 0 (floor would say -1); 75 is row 1.
        QTest::newRow("truncating division") << -25 << 0 << "(2,1) (3,1) (4,2)";
    }

    void removeRow()
    {
        QFETCH(int, groundY);
        QFETCH(int, row);
        QFETCH(QString, expected);
        GameBlock ground(0, 0, groundY, 12);
        for (const QPoint &cell : cells(QStringLiteral("(0,0) (1,0) (2,2) (3,2) (4,3)")))
            addCell(ground, cell.x(), cell.y());
        // These QPointers become null when a box is deleted, which shows whether removed boxes are
        // freed.
        QList<QPointer<GameBox>> tracked;
        for (GameBox *box : ground.boxes)
            tracked.append(box);

        ground.removeRow(row);

        const Cells want = cells(expected);
        // The remaining boxes keep their relative order.
        QCOMPARE(ground.boxes.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            const GameBox *box = ground.boxes.at(i);
            for (int r = 0; r < 4; ++r) {
                QCOMPARE(box->x[r], want.at(i).x() * 50);
                QCOMPARE(box->y[r], want.at(i).y() * 50);
            }
        }
        int alive = 0;
        for (const auto &box : tracked)
            alive += box.isNull() ? 0 : 1;
        // Only the boxes still listed may survive, so every removed box must have been deleted.
        QCOMPARE(alive, want.size());
    }

    void destroysBoxes()
    {
        // Kind 4 gives four boxes to track.
        auto block = std::make_unique<GameBlock>(1, 0, 4, 0, 0, 0, 12);
        QList<QPointer<GameBox>> tracked;
        for (GameBox *box : block->boxes)
            tracked.append(box);
        // Destroying the block must delete every box it owns.
        block.reset();
        for (const auto &box : tracked)
            QVERIFY(box.isNull());
    }
};

QTEST_APPLESS_MAIN(TestGameBlock)
#include "tst_gameblock.moc"
