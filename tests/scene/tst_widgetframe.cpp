// The game's GL widget on a real display: what was set before the first
// show is built when GL comes up, the field is drawn under the lobby and
// the game, the overlay is painted over it, and the textured room is as
// bright as its lit texture in every viewport.

#include "WidgetRig.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "support/CellBox.h"

#include <QOpenGLContext>
#include <QScopeGuard>
#include <QTest>

#include <array>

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

// Mean colour of an area, per channel.
std::array<double, 3> meanColour(const QImage &image, const QRect &area)
{
    std::array<double, 3> sum = {0, 0, 0};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    }
    for (double &channel : sum)
        channel /= double(area.width() * area.height());
    return sum;
}

QString describe(const std::array<double, 3> &c)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(c[0], 0, 'f', 0)
        .arg(c[1], 0, 'f', 0)
        .arg(c[2], 0, 'f', 0);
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

    // The textured room is its texture lit like the plain grey room of the
    // lowest quality: each floor area at the higher quality is about the grey
    // room's brightness there scaled by the texture's mean over that grey.
    // Checked in the frames the game paints: the lobby, and both viewports
    // of a split screen, empty and with blocks on the field (whose colours
    // come between the two viewports' rooms).
    void roomAsBrightAsItsTexture_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("plainGl");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("blocks");
        QTest::newRow("lobby, textured") << 1 << false << false << false;
        QTest::newRow("lobby, split screen, textured") << 1 << false << true << false;
        QTest::newRow("game, split screen, textured") << 1 << false << true << true;
        QTest::newRow("lobby, relief without bump mapping") << 2 << true << false << false;
    }
    void roomAsBrightAsItsTexture()
    {
        QFETCH(int, quality);
        QFETCH(bool, plainGl);
        QFETCH(bool, split);
        QFETCH(bool, blocks);
        WidgetRig rig(0);
        GLWidget &w = *rig.widget;
        w.resetGui(true, split ? 2 : 1, split, true, false, 0);
        if (blocks) {
            auto *ground = new GameBlock(0, 0, 0, 12);
            for (int column = 0; column < 12; ++column)
                ground->boxes.append(support::cellBox(column % 6, column, 0, 12));
            w.processNewBlock(ground);
            w.processNewBlock(new GameBlock(1, 0, 0, 0, 600, 0, 12));
        }
        w.setBaseState(blocks ? GuiGame : GuiLobby, QString());
        w.resize(640, 480);
        {
            // Read by the GL set-up of the first show.
            const auto unset = qScopeGuard([] { qunsetenv("BRIKWERK_GL_PLAIN"); });
            if (plainGl)
                qputenv("BRIKWERK_GL_PLAIN", "1");
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_VERIFY(w.scene.isInitialized());
        }
        QCOMPARE(w.scene.bumpSupported, !plainGl);
        const QImage grey = w.grabFramebuffer();
        w.setQuality(quality);
        const QImage textured = w.grabFramebuffer();

        const QImage wall(QStringLiteral(":/textures/wall"));
        const std::array<double, 3> texture = meanColour(wall, wall.rect());
        // Floor areas in the bottom corners of each viewport, clear of the
        // field and of the head-up display.
        const int viewportWidth = split ? 320 : 640;
        for (int left = 0; left < 640; left += viewportWidth) {
            for (const QRect &area :
                 {QRect(left + 10, 420, viewportWidth / 5, 50),
                  QRect(left + viewportWidth * 4 / 5 - 10, 420, viewportWidth / 5, 50)}) {
                const std::array<double, 3> lit = meanColour(grey, area);
                const std::array<double, 3> seen = meanColour(textured, area);
                std::array<double, 3> expected;
                for (int c = 0; c < 3; ++c)
                    expected[c] = lit[c] * texture[c] / 127.0; // the grey room's colour
                for (int c = 0; c < 3; ++c) {
                    QVERIFY2(std::abs(seen[c] - expected[c]) <= 0.1 * expected[c],
                             qPrintable(QStringLiteral("floor at %1,%2 is %3, the lit texture %4")
                                            .arg(area.x())
                                            .arg(area.y())
                                            .arg(describe(seen), describe(expected))));
                }
            }
        }
    }
};

QTEST_MAIN(TestWidgetFrame)
#include "tst_widgetframe.moc"
