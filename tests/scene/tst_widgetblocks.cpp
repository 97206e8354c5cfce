// The widget's block slots over the block view: the field width refused
// unless a game can have it, the resend asked for after lost blocks, and the
// sounds, points and points popup of a landing.

#include "WidgetRig.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameMovement.h"
#include "support/CellBox.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The ground block with rows 0 .. rows - 1 full but for column 0.
GameBlock *groundWithGap(int width, int rows)
{
    auto *ground = new GameBlock(0, 0, 0, width);
    for (int row = 0; row < rows; ++row) {
        for (int column = 1; column < width; ++column)
            ground->boxes.append(support::cellBox(2, column, row, width));
    }
    return ground;
}

} // namespace

class TestWidgetBlocks : public QObject
{
    Q_OBJECT

private slots:
    void fieldWidths()
    {
        WidgetRig rig;
        GLWidget &w = *rig.widget;
        w.setFieldsizeX(36);
        QCOMPARE(w.fieldsizeX, 36);
        QCOMPARE(w.blockView.fieldsizeX(), 36);
        QCOMPARE(w.scene.getFieldsizeX(), 36);
        for (int hostile : {0, 13, 60, 1000000, -48}) {
            w.setFieldsizeX(hostile);
            QCOMPARE(w.fieldsizeX, 36);
            QCOMPARE(w.blockView.fieldsizeX(), 36);
            QCOMPARE(w.scene.getFieldsizeX(), 36);
        }
        w.setQuality(0);
        QCOMPARE(w.quality, 0);
        QCOMPARE(w.scene.getQuality(), 0);
    }

    void lostBlocksAskForAResend()
    {
        WidgetRig rig;
        GLWidget &w = *rig.widget;
        QSignalSpy resend(&w, &GLWidget::noticedPacketLoss);
        for (int list = 1; list <= 12; ++list)
            w.processMoveBlocks({new GameMovement(9, 0, 0, 0)}, {9, -1});
        QCOMPARE(resend.count(), 2);
    }

    void landingSoundsAndPoints_data()
    {
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<int>("fullRows");
        QTest::addColumn<int>("points");
        QTest::newRow("one row") << true << 1 << 10;
        QTest::newRow("three rows") << true << 3 << 50;
        QTest::newRow("no row") << true << 0 << 0;
        QTest::newRow("three rows, sounds off") << false << 3 << 50;
    }
    void landingSoundsAndPoints()
    {
        QFETCH(bool, sounds);
        QFETCH(int, fullRows);
        QFETCH(int, points);
        WidgetRig rig(1, sounds);
        GLWidget &w = *rig.widget;
        w.resetGui(true, 1, false, true, false, 0);
        w.processNewBlock(groundWithGap(12, fullRows));
        // Two upright lines (kind 6, rotation 1) fill column 0 from row 0.
        w.processNewBlock(new GameBlock(1, 0, 6, -50, 1000, 1, 12));
        w.processNewBlock(new GameBlock(2, 0, 6, -50, 1500, 1, 12));
        w.processMergeBlocks({new GameMovement(1, -50, 0, 1), new GameMovement(2, -50, 200, 1)});
        QCOMPARE(w.addedScore, points);
        QCOMPARE(rig.plays(SoundChannels::Land), sounds ? 2 : 0);
        QCOMPARE(rig.plays(SoundChannels::Point), sounds ? fullRows : 0);
        // One points popup for a merge that cleared rows, from the lowest of them.
        const QList<GamePoints *> &popups = w.hud->popups.popups();
        QCOMPARE(popups.size(), fullRows > 0 ? 1 : 0);
        if (fullRows > 0) {
            QCOMPARE(popups.first()->getPoints(), points);
            QCOMPARE(popups.first()->getRow(), 0);
        }
        // Column 0 keeps the eight boxes of the lines less the cleared rows.
        QCOMPARE(w.blockView.rowFill(7 - fullRows), 1);
        QCOMPARE(w.blockView.rowFill(8 - fullRows), 0);
    }
};

QTEST_MAIN(TestWidgetBlocks)
#include "tst_widgetblocks.moc"
