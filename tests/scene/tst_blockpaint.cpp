// The flat next-block preview: where parked blocks land in their slots, cell
// sizes by scale, colours, and that blocks on the field paint nothing.

#include "model/GameBlock.h"
#include "model/GameBox.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTest>

namespace {

// The bounding rectangle of everything painted, and the colour inside its
// first cell (the centre of a 2x2 block is an outline).
struct Painted
{
    QRect bounds;
    QColor centre;
};

Painted paintBlock(GameBlock &block, float scale, bool oneRow, int overrideColor = -1)
{
    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        block.paint(&painter, scale, 100, 200, overrideColor, oneRow);
    }
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    Painted result{bounds, QColor()};
    if (!bounds.isEmpty())
        result.centre = image.pixelColor(bounds.topLeft() + QPoint(4, 4));
    return result;
}

} // namespace

class TestBlockPaint : public QObject
{
    Q_OBJECT

private slots:
    void parkedSlots_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("oneRow");
        QTest::addColumn<QRect>("bounds");
        // The square (kind 0) fills cells (1,1)-(2,2): two cells wide and high,
        // one cell right of the slot's left edge and one above its baseline.
        // The outline adds one pixel to the right and bottom.
        QTest::newRow("slot 0, scale 1") << 0 << 1.0f << false << QRect(112, 164, 25, 25);
        QTest::newRow("slot 1, scale 1") << 1 << 1.0f << false << QRect(172, 164, 25, 25);
        QTest::newRow("slot 2 below slot 0") << 2 << 1.0f << false << QRect(112, 224, 25, 25);
        QTest::newRow("slot 3 below slot 1") << 3 << 1.0f << false << QRect(172, 224, 25, 25);
        QTest::newRow("slot 3 in one row") << 3 << 1.0f << true << QRect(292, 164, 25, 25);
        QTest::newRow("slot 1, scale 1.5") << 1 << 1.5f << true << QRect(208, 146, 37, 37);
    }
    void parkedSlots()
    {
        QFETCH(int, slot);
        QFETCH(float, scale);
        QFETCH(bool, oneRow);
        QFETCH(QRect, bounds);
        const int parked = -500 * (slot + 1);
        GameBlock block(5, 0, 0, parked, parked, 0, 48);
        QCOMPARE(paintBlock(block, scale, oneRow).bounds, bounds);
    }

    void colours()
    {
        GameBlock block(5, 0, 0, -500, -500, 0, 48);
        QCOMPARE(paintBlock(block, 2.0f, true).centre, QColor(255, 0, 0));
        QCOMPARE(paintBlock(block, 2.0f, true, 2).centre, QColor(0, 255, 0));
        // A colour index from a hostile server paints the colourless box.
        GameBlock hostile(5, 99, 0, -500, -500, 0, 48);
        QCOMPARE(paintBlock(hostile, 2.0f, true).centre, QColor(0, 0, 0));
    }

    // Only a parked block paints, in the slot its x names (the line, turned
    // upright, in column 1 of slot 0), whichever coordinate parks it. An
    // absurd x from a hostile server still counts as parked by its y: it is
    // painted far left of the preview, so nothing lands in the image.
    void onlyParkedBlocksPaint_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<QRect>("bounds"); // within the image; empty when nothing lands there
        const QRect slot0(112, 152, 13, 49);
        QTest::newRow("on the field") << 100 << 100 << false << QRect();
        QTest::newRow("just above the parking row") << -499 << -499 << false << QRect();
        QTest::newRow("parked") << -500 << -500 << true << slot0;
        QTest::newRow("x parked only") << -500 << 200 << true << slot0;
        QTest::newRow("far off") << -5000 << -500 << false << QRect();
        QTest::newRow("absurd x") << 2000000000 << -600 << true << QRect();
    }
    void onlyParkedBlocksPaint()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, painted);
        QFETCH(QRect, bounds);
        GameBlock block(5, 1, 6, x, y, 1, 48);
        QCOMPARE(paintBlock(block, 1.0f, false).bounds, bounds);
        // Whether anything was painted at all, wherever it went.
        QPicture recording;
        QPainter painter(&recording);
        block.paint(&painter, 1.0f, 100, 200, -1, false);
        painter.end();
        QCOMPARE(!recording.boundingRect().isEmpty(), painted);
    }
};

QTEST_MAIN(TestBlockPaint)
#include "tst_blockpaint.moc"
