// The room's layout: the outline tracer, the tops rule, and the grooves of
// every surface against the rules they must keep (shapes, counts, rows,
// spacing, the lettering's metrics, the outline convention).

#include "RoomTestSupport.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "scene/GameRoomLayout.h"

#include <QTest>

#include <algorithm>

using namespace RoomTest;
using GameRoomLayout::Outline;

namespace {

// Shifts the cells so that the smallest u and v become 0, then sorts them by u and then v. Two
// cell sets of the same shape then compare equal wherever they lie and in any order; for example,
// {(6,7),(5,7)} becomes {(0,0),(1,0)}. The list must not be empty, since its first cell seeds the
// minima.
QList<QPoint> normalised(QList<QPoint> cells)
{
    int minU = cells.first().x(), minV = cells.first().y();
    for (const QPoint &c : cells) {
        minU = std::min(minU, c.x());
        minV = std::min(minV, c.y());
    }
    for (QPoint &c : cells)
        c -= QPoint(minU, minV);
    std::sort(cells.begin(), cells.end(),
              [](QPoint a, QPoint b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    return cells;
}

// The kind of the game's block (in any rotation) that has these cells, seen
// with rows upwards as on the field; -1 when none has.
int blockKind(const QSet<QPoint> &cells)
{
    // Tries all 7 kinds in 4 rotations and returns the first whose box positions, divided by 50
    // into cells, match the target.
    const QList<QPoint> target = normalised(QList<QPoint>(cells.cbegin(), cells.cend()));
    for (int kind = 0; kind < 7; ++kind) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            GameBlock block(1, 0, kind, 0, 0, rotation, 48);
            QList<QPoint> shape;
            for (const GameBox *box : block.boxes)
                shape.append(QPoint(box->x[rotation] / 50, -box->y[rotation] / 50));
            if (normalised(shape) == target)
                return kind;
        }
    }
    return -1;
}

// Checks the same cell and all eight neighbours, so even a diagonal contact at one corner counts
// as touching.
bool touches(const QSet<QPoint> &a, const QSet<QPoint> &b)
{
    for (const QPoint &c : a) {
        for (int du = -1; du <= 1; ++du) {
            for (int dv = -1; dv <= 1; ++dv) {
                if (b.contains(c + QPoint(du, dv)))
                    return true;
            }
        }
    }
    return false;
}

bool isGroove(const QList<QSet<QPoint>> &grooves, int u, int v)
{
    for (const QSet<QPoint> &g : grooves) {
        if (g.contains(QPoint(u, v)))
            return true;
    }
    return false;
}

} // namespace

class TestRoomLayout : public QObject
{
    Q_OBJECT

private slots:
    void traceOutline_data()
    {
        QTest::addColumn<QList<QPoint>>("cells");
        QTest::addColumn<Outline>("outline");
        // Each outline begins at the corner with the smallest u and then v, walks first along +v,
        // and ends on the starting row. For example, cell (5,7) yields (5,7), (5,8), (6,8), (6,7).
        QTest::newRow("no cell") << QList<QPoint>{} << Outline{};
        QTest::newRow("one cell") << QList<QPoint>{{5, 7}}
                                  << Outline{{5, 7}, {5, 8}, {6, 8}, {6, 7}};
        QTest::newRow("L, three rows tall")
            << QList<QPoint>{{1, 30}, {0, 32}, {0, 30}, {0, 31}}
            << Outline{{0, 30}, {0, 33}, {1, 33}, {1, 31}, {2, 31}, {2, 30}};
        QTest::newRow("skew, cells in any order")
            << QList<QPoint>{{13, 43}, {12, 42}, {11, 42}, {12, 43}}
            << Outline{{11, 42}, {11, 43}, {12, 43}, {12, 44},
                       {14, 44}, {14, 43}, {13, 43}, {13, 42}};
        // A notch opening upwards: the walk turns right at its bottom corners.
        QTest::newRow("U") << QList<QPoint>{{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}}
                           << Outline{{0, 0}, {0, 2}, {3, 2}, {3, 0},
                                      {2, 0}, {2, 1}, {1, 1}, {1, 0}};
        QTest::newRow("straight, four rows")
            << QList<QPoint>{{14, 32}, {14, 33}, {14, 34}, {14, 35}}
            << Outline{{14, 32}, {14, 36}, {15, 36}, {15, 32}};
    }
    void traceOutline()
    {
        QFETCH(QList<QPoint>, cells);
        QFETCH(Outline, outline);
        QCOMPARE(GameRoomLayout::traceOutline(cells), outline);
    }

    void tops_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<QPoint>>("grooves");
        QTest::addColumn<QList<QRect>>("tops");

        QTest::newRow("no groove") << 70 << 50 << QList<QPoint>{} << QList<QRect>{{0, 0, 70, 50}};
        // Runs of non-groove cells per column, merged across neighbouring columns with identical
        // runs. Columns 2 and 3 split at the square into v 0–43 and 46–49, while columns 4 to 69
        // merge into one 66-wide rectangle.
        QTest::newRow("square on a wall")
            << 70 << 50 << QList<QPoint>{{2, 44}, {3, 44}, {2, 45}, {3, 45}}
            << QList<QRect>{{0, 0, 2, 50}, {2, 0, 2, 44}, {2, 46, 2, 4}, {4, 0, 66, 50}};
        // Equal runs in columns that are not neighbours are not merged; a
        // run covered from an earlier column is skipped.
        QTest::newRow("two dots, a column between")
            << 6 << 5 << QList<QPoint>{{1, 2}, {3, 2}}
            << QList<QRect>{{0, 0, 1, 5}, {1, 0, 1, 2}, {1, 3, 1, 2}, {2, 0, 1, 5},
                            {3, 0, 1, 2}, {3, 3, 1, 2}, {4, 0, 2, 5}};
        // In column 0 the run is v 1–3 and in column 1 it is v 2–3. The runs differ, so each
        // column gets its own rectangle.
        QTest::newRow("step: a longer run ends the rectangle")
            << 3 << 4 << QList<QPoint>{{0, 0}, {1, 0}, {1, 1}}
            << QList<QRect>{{0, 1, 1, 3}, {1, 2, 1, 2}, {2, 0, 1, 4}};
        QTest::newRow("groove at the top row, runs below merge")
            << 4 << 3 << QList<QPoint>{{1, 0}, {2, 0}}
            << QList<QRect>{{0, 0, 1, 3}, {1, 1, 2, 2}, {3, 0, 1, 3}};
        QTest::newRow("all groove")
            << 2 << 2 << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}} << QList<QRect>{};
    }
    void tops()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<QPoint>, grooves);
        QFETCH(QList<QRect>, tops);
        const QSet<QPoint> set(grooves.cbegin(), grooves.cend());
        QCOMPARE(GameRoomLayout::tops(width, height,
                                      [&set](int u, int v) { return set.contains(QPoint(u, v)); }),
                 tops);
    }

    void grooves_data()
    {
        QTest::addColumn<int>("surface");
        QTest::addColumn<int>("perShape");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("rows");
        // The floor has 70 rows with 5 of each shape (35 grooves). The walls have 50 rows with
        // grooves from row 29, 2 of each shape, except z = +35, which has 1 of each and the
        // lettering.
        QTest::newRow("floor") << 0 << 5 << 0 << 70;
        QTest::newRow("wall x = +35") << 1 << 2 << 29 << 50;
        QTest::newRow("wall x = -35") << 2 << 2 << 29 << 50;
        QTest::newRow("wall z = +35") << 3 << 1 << 29 << 50;
        QTest::newRow("wall z = -35") << 4 << 2 << 29 << 50;
    }
    void grooves()
    {
        QFETCH(int, surface);
        QFETCH(int, perShape);
        QFETCH(int, firstRow);
        QFETCH(int, rows);

        QCOMPARE(GameRoomLayout::rows(surface), rows);
        const QList<Outline> decorative = GameRoomLayout::decorativeGrooves(surface);
        QList<Outline> all = decorative;
        if (surface == 3)
            all += GameRoomLayout::lettering();
        // The surface's grooves are the decorative ones followed by the lettering, in that order.
        QCOMPARE(GameRoomLayout::surface(surface).grooves, all);

        QList<QSet<QPoint>> cells;
        for (const Outline &outline : all) {
            // The outline convention.
            QVERIFY(outline.size() >= 4);
            for (int i = 0; i < outline.size(); ++i) {
                const QPoint d = outline[(i + 1) % outline.size()] - outline[i];
                // Exactly one coordinate may change, which rules out both diagonal and zero-length
                // edges.
                QVERIFY2((d.x() == 0) != (d.y() == 0), "an edge not along u or v");
            }
            // No corner comes before outline[0] in u-then-v order.
            for (const QPoint &p : outline) {
                QVERIFY(p.x() > outline[0].x() ||
                        (p.x() == outline[0].x() && p.y() >= outline[0].y()));
            }
            QVERIFY(outline[1].x() == outline[0].x() && outline[1].y() > outline[0].y());
            QVERIFY(outline.last().y() == outline[0].y() && outline.last().x() > outline[0].x());
            cells.append(cellsInside(outline));
            // The groove lies on the left of the walk, and has no hole.
            QCOMPARE(twiceSignedArea(outline), -2 * int(cells.last().size()));
            for (const QPoint &c : cells.last()) {
                QVERIFY(c.x() >= 0 && c.x() < 70);
                QVERIFY(c.y() >= firstRow && c.y() < rows);
            }
        }

        // The seven shapes of the game's blocks, each perShape times.
        QList<int> kinds(7, 0);
        // Only the decorative grooves are checked here: each must have 4 cells and a block's
        // shape, and each kind must appear exactly perShape times.
        for (int g = 0; g < decorative.size(); ++g) {
            QCOMPARE(int(cells[g].size()), 4);
            const int kind = blockKind(cells[g]);
            QVERIFY2(kind >= 0, qPrintable(QStringLiteral("groove %1 is no block's shape").arg(g)));
            ++kinds[kind];
        }
        QCOMPARE(kinds, QList<int>(7, perShape));

        // Decorative grooves touch nothing, not even at a corner.
        for (int g = 0; g < decorative.size(); ++g) {
            // Lettering outlines appear only as h here, so letters are not checked against one
            // another for touching. The shared-cell check below still covers them.
            for (int h = 0; h < cells.size(); ++h) {
                if (h != g)
                    QVERIFY2(!touches(cells[g], cells[h]),
                             qPrintable(QStringLiteral("groove %1 touches %2").arg(g).arg(h)));
            }
        }
        // No two grooves share a cell.
        QSet<QPoint> seen;
        for (const QSet<QPoint> &g : cells) {
            QVERIFY(!seen.intersects(g));
            seen += g;
        }
    }

    void tellingOutlines_data()
    {
        QTest::addColumn<int>("surface");
        QTest::addColumn<Outline>("outline");
        // The L on the floor, the skew on x = +35 and the straight on x = -35 are the outlines
        // traceOutline is tested with. The square on x = +35 covers the cells used in the tops
        // test.
        QTest::newRow("floor, L") << 0
                                  << Outline{{0, 30}, {0, 33}, {1, 33}, {1, 31}, {2, 31}, {2, 30}};
        QTest::newRow("floor, straight") << 0 << Outline{{8, 24}, {8, 25}, {12, 25}, {12, 24}};
        QTest::newRow("x = +35, square") << 1 << Outline{{2, 44}, {2, 46}, {4, 46}, {4, 44}};
        QTest::newRow("x = +35, skew") << 1 << Outline{{11, 42}, {11, 43}, {12, 43}, {12, 44},
                                                       {14, 44}, {14, 43}, {13, 43}, {13, 42}};
        QTest::newRow("x = -35, straight") << 2 << Outline{{14, 32}, {14, 36}, {15, 36}, {15, 32}};
        QTest::newRow("x = -35, L")
            << 2 << Outline{{5, 45}, {5, 46}, {6, 46}, {6, 48}, {7, 48}, {7, 45}};
        QTest::newRow("z = +35, straight") << 3 << Outline{{0, 41}, {0, 42}, {4, 42}, {4, 41}};
        QTest::newRow("z = +35, L")
            << 3 << Outline{{30, 29}, {30, 32}, {31, 32}, {31, 30}, {32, 30}, {32, 29}};
        QTest::newRow("z = -35, square") << 4 << Outline{{16, 32}, {16, 34}, {18, 34}, {18, 32}};
        QTest::newRow("z = -35, straight") << 4 << Outline{{20, 43}, {20, 44}, {24, 44}, {24, 43}};
    }
    void tellingOutlines()
    {
        QFETCH(int, surface);
        QFETCH(Outline, outline);
        QVERIFY(GameRoomLayout::decorativeGrooves(surface).contains(outline));
    }

    void lettering()
    {
        const QList<Outline> letters = GameRoomLayout::lettering();
        QSet<QPoint> cells;
        for (const Outline &outline : letters) {
            const QSet<QPoint> part = cellsInside(outline);
            QVERIFY(!cells.intersects(part));
            cells += part;
        }
        // The bounds run one past the last cell, so the word spans u 18–51 and v 33–41.
        int minU = 70, maxU = 0, minV = 50, maxV = 0;
        for (const QPoint &c : cells) {
            minU = std::min(minU, c.x());
            maxU = std::max(maxU, c.x() + 1);
            minV = std::min(minV, c.y());
            maxV = std::max(maxV, c.y() + 1);
        }
        QCOMPARE(minU, 18);
        QCOMPARE(maxU, 52);
        QCOMPARE(minV, 33); // the capital and the ascenders
        QCOMPARE(maxV, 42); // the baseline
        // Eight letters: the columns free of strokes split the word into
        // runs, separated by single empty columns. Lower-case bodies start at
        // row 37; the capital and the ascenders of the two k at row 33, the
        // dot of the i in between.
        QList<int> letterTops;
        bool inLetter = false;
        for (int u = minU; u < maxU; ++u) {
            // 50 means the column has no stroke, since every v is below 50.
            int top = 50;
            for (int v = minV; v < maxV; ++v) {
                if (cells.contains(QPoint(u, v)))
                    top = std::min(top, v);
            }
            if (top == 50) {
                // Reaching an empty column while not inside a letter means two empty columns in a
                // row. The first column, minU, always holds a cell.
                QVERIFY2(inLetter, "two empty columns between letters");
                inLetter = false;
                continue;
            }
            if (!inLetter)
                letterTops.append(top);
            else
                letterTops.last() = std::min(letterTops.last(), top);
            inLetter = true;
        }
        QCOMPARE(letterTops, (QList<int>{33, 37, 35, 33, 37, 37, 37, 33}));
    }

    void vertexCounts_data() { grooves_data(); }
    void vertexCounts()
    {
        QFETCH(int, surface);
        const GameRoomLayout::Surface layout = GameRoomLayout::surface(surface);
        // Four vertices per quad: one quad, each top rectangle, and each side face.
        QCOMPARE(layout.vertexCount(), 4 * (1 + int(layout.tops.size()) + layout.sideFaces));
        // A four-cell groove has 4, 6 or 8 edges; on a wall the upper
        // borders yield no face.
        int faces = 0;
        for (const Outline &outline : layout.grooves) {
            int count = 0;
            for (int i = 0; i < outline.size(); ++i) {
                const QPoint d = outline[(i + 1) % outline.size()] - outline[i];
                // On the floor every edge gives a face; on a wall only edges with du ≥ 0 do. For
                // the straight outline (14,32), (14,36), (15,36), (15,32), the steps are (0,4),
                // (1,0), (0,-4), (-1,0), so a wall counts 3 and the floor 4.
                if (surface == 0 || d.x() >= 0)
                    ++count;
            }
            QCOMPARE(GameRoomLayout::sideFaceCount(surface, outline), count);
            faces += count;
        }
        QCOMPARE(layout.sideFaces, faces);
        // The tops are the tops rule applied to the groove cells.
        QList<QSet<QPoint>> grooves;
        for (const Outline &outline : layout.grooves)
            grooves.append(cellsInside(outline));
        // The tops are computed over the full 70 columns and the surface's rows, with the groove
        // cells as the predicate.
        QCOMPARE(layout.tops, GameRoomLayout::tops(70, layout.rows, [&grooves](int u, int v) {
                     return isGroove(grooves, u, v);
                 }));
    }
};

QTEST_GUILESS_MAIN(TestRoomLayout)
#include "tst_roomlayout.moc"
