/*
 * Checks the conversions from coordinates to grid cells at 50 units per cell. Columns wrap around
 * a field of fieldsizeX columns, toRow stays at 0 for negative positions, and toRowBelow keeps
 * them negative. toColumn and wrapColumn must agree on each table row and across a sweep of widths
 * and positions.
 */
#include "model/GameGrid.h"

#include <QTest>

class TestGameGrid : public QObject
{
    Q_OBJECT

private slots:
    void toColumn_data()
    {
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("column");
        QTest::newRow("origin") << 12 << 0 << 0;
        QTest::newRow("inside a cell") << 12 << 49 << 0;
        QTest::newRow("last column") << 12 << 550 << 11;
        // 600 / 50 = 12 equals the width, so it wraps to 0; 700 gives 14, which wraps to 2.
        QTest::newRow("right edge wraps") << 12 << 600 << 0;
        QTest::newRow("two past the edge") << 12 << 700 << 2;
        QTest::newRow("one left of 0") << 12 << -50 << 11;
        QTest::newRow("two left of 0") << 24 << -100 << 22;
        // Truncation, not floor: -1 .. -49 land on column fieldsizeX itself.
        QTest::newRow("truncates -1") << 12 << -1 << 12;
        QTest::newRow("truncates -99") << 12 << -99 << 11;
        QTest::newRow("widest field") << 48 << 2399 << 47;
        // Widths of zero or below give column 0.
        QTest::newRow("zero width") << 0 << 600 << 0;
        QTest::newRow("zero width negative") << 0 << -50 << 0;
        QTest::newRow("negative width") << -12 << 600 << 0;
    }

    void toColumn()
    {
        QFETCH(int, fieldsizeX);
        QFETCH(int, pos);
        QFETCH(int, column);
        QCOMPARE(GameGrid::toColumn(fieldsizeX, pos), column);
        QCOMPARE(GameGrid::wrapColumn(fieldsizeX, pos), column);
    }

    void wrapColumnEqualsToColumn()
    {
        for (int fieldsizeX : {-1, 0, 1, 12, 24, 36, 48}) {
            // Tries every integer from -300 to 3000 for each width and reports the first mismatch.
            for (int pos = -300; pos <= 3000; ++pos) {
                if (GameGrid::wrapColumn(fieldsizeX, pos) != GameGrid::toColumn(fieldsizeX, pos))
                    QFAIL(qPrintable(
                        QStringLiteral("differs at width %1, pos %2").arg(fieldsizeX).arg(pos)));
            }
        }
    }

    void rows_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowBelow");
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("49") << 49 << 0 << 0;
        QTest::newRow("50") << 50 << 1 << 1;
        QTest::newRow("1249") << 1249 << 24 << 24;
        // Here toRow gives 0 for negative positions, while toRowBelow truncates and then subtracts
        // one: -50 gives -1 - 1 = -2, and -200 gives -4 - 1 = -5.
        QTest::newRow("-1") << -1 << 0 << -1;
        QTest::newRow("-49") << -49 << 0 << -1;
        QTest::newRow("-50 is not floor") << -50 << 0 << -2;
        QTest::newRow("-51") << -51 << 0 << -2;
        QTest::newRow("-99") << -99 << 0 << -2;
        QTest::newRow("-100") << -100 << 0 << -3;
        QTest::newRow("-200") << -200 << 0 << -5;
    }

    void rows()
    {
        QFETCH(int, pos);
        QFETCH(int, row);
        QFETCH(int, rowBelow);
        QCOMPARE(GameGrid::toRow(pos), row);
        QCOMPARE(GameGrid::toRowBelow(pos), rowBelow);
    }
};

QTEST_APPLESS_MAIN(TestGameGrid)
#include "tst_gamegrid.moc"
