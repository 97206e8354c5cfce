// The game's GL widget on a real display: what was set before the first
// show is built when GL comes up, the field is drawn under the lobby and
// the game, and the overlay is painted over it.

#include "WidgetRig.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "support/CellBox.h"

#include <QOpenGLContext>
#include <QTest>

namespace {

// Pixels of a strong colour: the boxes, not the grey room.
int colouredPixels(const QImage &image, const QRect &area, int spread = 100)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            count += high - low > spread ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestWidgetFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here: run the GUI tests under Xvfb (xcb platform)");
    }

    void settingsBeforeTheFirstShowAreBuilt()
    {
        WidgetRig rig(0);
        GLWidget &w = *rig.widget;
        w.setFieldsizeX(24);
        w.setQuality(2);
        w.resize(640, 480);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.scene.isInitialized());
        QCOMPARE(w.scene.meshes.wallVertexCount(), 50);
        QCOMPARE(w.scene.getQuality(), 2);
        // And a change from a slot, outside painting, rebuilds for real.
        w.doneCurrent();
        w.setFieldsizeX(48);
        QCOMPARE(w.scene.meshes.wallVertexCount(), 98);
        QVERIFY(w.scene.meshes.meshBuffers[FieldMeshes::BoxVertices] != 0);
    }

    void overlayOverTheField()
    {
        WidgetRig rig(1);
        GLWidget &w = *rig.widget;
        w.resetGui(true, 1, false, true, false, 0);
        w.setFieldsizeX(12);
        auto *ground = new GameBlock(0, 0, 0, 12);
        for (int column = 0; column < 12; ++column)
            ground->boxes.append(support::cellBox(column % 6, column, 0, 12));
        w.processNewBlock(ground);
        w.processNewBlock(new GameBlock(1, 0, 0, 0, 600, 0, 12));
        w.setBaseState(GuiGame, QString());
        w.resize(640, 480);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage game = w.grabFramebuffer();
        // The coloured stack stands in the middle of the room.
        const QRect stack(280, 340, 80, 60);
        QVERIFY(colouredPixels(game, stack) > 50);
        QCOMPARE(colouredPixels(game, QRect(0, 0, 200, 200)), 0);

        // The in-game menu over the game: the scene is still drawn (darkened
        // by the menu's background), and the version line lies over it at
        // the bottom left.
        w.pushGuiState(GuiGameMenu, true);
        const QImage menu = w.grabFramebuffer();
        int whiteText = 0;
        for (int y = 455; y < 475; ++y)
            for (int x = 5; x < 120; ++x)
                whiteText += qGray(menu.pixel(x, y)) > 230 ? 1 : 0;
        QVERIFY2(whiteText > 20, "the version line is missing over the scene");
        QVERIFY(colouredPixels(menu, stack, 30) > 50);
        QVERIFY(menu.copy(stack) != game.copy(stack));
    }
};

QTEST_MAIN(TestWidgetFrame)
#include "tst_widgetframe.moc"
