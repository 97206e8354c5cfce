// The blocks on the field under Xvfb: a box's colour at its projected
// centre, parked blocks not drawn, one colour per viewport, display lists
// and buffer objects giving the same picture, and whole fields against
// reference pictures in references/ (made on this stack; after a deliberate
// change of the picture, run once with BRIKWERK_UPDATE_REFERENCES=1 and look
// at them).

#include "PictureCompare.h"
#include "SceneTestWidget.h"

#include <QApplication>

namespace {

constexpr int lineKind = 6; // rotation 0: four boxes in a row, row offset 2

// Which channels dominate a lit box of a table colour.
bool looksLike(QRgb pixel, int colorIndex)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    switch (colorIndex) {
    case 0:
        return r > 60 && r > 2 * g && r > 2 * b;
    case 1:
        return b > 60 && b > r + 40 && b > g + 40;
    case 2:
        return g > 60 && g > 2 * r && g > 2 * b;
    case 3:
        return r > 60 && g > 60 && r > b + 40 && g > b + 40;
    default:
        return false;
    }
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// A game of four players on 48 columns: a stack with a row missing one box,
// four falling blocks (one right above the stack, one high up, one on the far
// side), their next blocks parked off the field.
void fourPlayerField(BlockView &view)
{
    view.setFieldsizeX(48);
    QList<QPoint> stack;
    for (int c = 0; c < 48; ++c) {
        if (c != 3)
            stack << QPoint(c, 0);
        if (c % 3 != 0)
            stack << QPoint(c, 1);
        if (c < 6 || c > 44)
            stack << QPoint(c, 2);
    }
    auto *ground = groundBlock(48, stack, 4);
    for (int i = 0; i < ground->boxes.size(); i += 5)
        ground->boxes[i]->color = i % 6;
    view.addBlock(ground);
    view.addBlock(fieldBlock(1, 0, 0, 100, 100, 0, 48));      // square resting on the stack
    view.addBlock(fieldBlock(2, 1, lineKind, 0, 900, 0, 48)); // line high above
    view.addBlock(fieldBlock(3, 2, 1, 1100, 600, 1, 48));     // T on the far side
    view.addBlock(fieldBlock(4, 3, 2, 2300, 700, 3, 48));     // L left of the camera
    for (int slot = 0; slot < 4; ++slot)
        view.addBlock(
            fieldBlock(5 + slot, slot, slot, -500 * (slot + 1), -500 * (slot + 1), 0, 48));
}

} // namespace

class TestFieldDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here: run the GUI tests under Xvfb (xcb platform)");
    }

    void boxColourAtItsCentre_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("color");
        QTest::newRow("red, buffers, normal") << false << 1 << 0;
        QTest::newRow("blue, buffers, low") << false << 0 << 1;
        QTest::newRow("green, lists, high") << true << 2 << 2;
        QTest::newRow("yellow, lists, low") << true << 0 << 3;
    }
    void boxColourAtItsCentre()
    {
        QFETCH(bool, plain);
        QFETCH(int, quality);
        QFETCH(int, color);
        SceneTestWidget widget(plain);
        widget.markScore = false;
        widget.renderer.setQuality(quality);
        widget.view.addBlock(groundBlock(12, {}));
        widget.view.addBlock(fieldBlock(1, color, lineKind, 0, 500, 0, 12)); // columns 0-3, row 12
        QVERIFY(widget.showAt(640, 480));
        const QImage picture = widget.picture();
        for (int column : {1, 2}) {
            const QPoint at = widget.project(float(column), 12.0f, 0.4f, 0, 640);
            QVERIFY(QRect(0, 0, 640, 480).contains(at));
            QVERIFY2(looksLike(picture.pixel(at), color),
                     qPrintable(QStringLiteral("column %1 at %2,%3 is %4")
                                    .arg(column)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(describe(picture.pixel(at)))));
        }
        // A row above the block is the background.
        const QPoint above = widget.project(1.0f, 16.0f, 0.4f, 0, 640);
        QVERIFY(!looksLike(picture.pixel(above), color));
    }

    void parkedBlocksAreNotDrawn()
    {
        SceneTestWidget widget;
        widget.markScore = false;
        widget.view.addBlock(groundBlock(12, {{0, 0}, {1, 0}}));
        widget.view.addBlock(fieldBlock(1, 0, lineKind, 0, 500, 0, 12));
        QVERIFY(widget.showAt(640, 480));
        const QImage without = widget.picture();
        widget.view.addBlock(fieldBlock(2, 2, 0, -500, -500, 0, 12));
        widget.view.addBlock(fieldBlock(3, 3, 0, -2000, -2000, 0, 12));
        QCOMPARE(widget.picture(), without);
        // A block on the field does show.
        widget.view.addBlock(fieldBlock(4, 2, 0, 0, 900, 0, 12));
        QVERIFY(widget.picture() != without);
    }

    // A colour or rotation from a hostile server picks no table entry out of
    // range: the box comes out colourless, turned as rotation modulo 4.
    void hostileColourAndRotation()
    {
        QImage pictures[2];
        const int colors[2] = {99, 6};
        const int rotations[2] = {-3, 1};
        for (int i = 0; i < 2; ++i) {
            SceneTestWidget widget;
            widget.markScore = false;
            widget.view.addBlock(groundBlock(12, {}));
            widget.view.addBlock(fieldBlock(1, colors[i], lineKind, 0, 500, rotations[i], 12));
            widget.inputs.scene.showPointers = true;
            QVERIFY(widget.showAt(320, 240));
            pictures[i] = widget.picture();
        }
        QCOMPARE(pictures[0], pictures[1]);
    }

    void oneColourPerViewport()
    {
        SceneTestWidget widget;
        widget.markScore = false;
        widget.inputs.overlay.splitscreen = true;
        widget.inputs.scene.overrideColor[0] = 0; // player 1 is red
        widget.inputs.scene.overrideColor[1] = 1; // player 2 is blue
        widget.view.addBlock(groundBlock(12, {}));
        widget.view.addBlock(fieldBlock(1, 2, lineKind, 0, 500, 0, 12)); // a green block
        QVERIFY(widget.showAt(800, 400));
        const QImage picture = widget.picture();
        const QPoint left = widget.project(1.0f, 12.0f, 0.4f, 0, 400, 0);
        const QPoint right = widget.project(1.0f, 12.0f, 0.4f, 400, 400, 1);
        QVERIFY2(looksLike(picture.pixel(left), 0), qPrintable(describe(picture.pixel(left))));
        QVERIFY2(looksLike(picture.pixel(right), 1), qPrintable(describe(picture.pixel(right))));
    }

    // (At the high quality the plain switch also turns the room's relief
    // lighting off, so the two pictures differ there by design.)
    void listsAndBuffersDrawTheSame_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("low") << 0;
        QTest::newRow("normal") << 1;
    }
    void listsAndBuffersDrawTheSame()
    {
        QFETCH(int, quality);
        QImage pictures[2];
        for (int plain = 0; plain < 2; ++plain) {
            SceneTestWidget widget(plain == 1);
            widget.renderer.setQuality(quality);
            widget.renderer.setFieldsizeX(48);
            widget.inputs.scene.showPointers = true;
            fourPlayerField(widget.view);
            QVERIFY(widget.showAt(640, 480));
            pictures[plain] = widget.picture();
            QCOMPARE(widget.renderer.vboSupported, plain == 0);
        }
        int differing = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                differing += pictures[0].pixel(x, y) != pictures[1].pixel(x, y) ? 1 : 0;
        QVERIFY2(differing <= 64, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    }

    void fieldMatchesReference_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("name");
        // The plain room of the low quality keeps the pictures independent
        // of the textures; the bevelled boxes come in at normal quality.
        QTest::newRow("low") << 0 << false << "field-low";
        QTest::newRow("normal") << 1 << false << "field-normal";
        QTest::newRow("split-screen") << 0 << true << "field-split";
    }
    void fieldMatchesReference()
    {
        QFETCH(int, quality);
        QFETCH(bool, split);
        QFETCH(QString, name);
        SceneTestWidget widget;
        widget.markScore = false;
        widget.renderer.setQuality(quality);
        widget.renderer.setFieldsizeX(48);
        widget.inputs.scene.showPointers = true;
        widget.inputs.overlay.splitscreen = split;
        // The second player's camera is half a turn round.
        widget.inputs.scene.cameraOffset[1] = 24 * 50;
        fourPlayerField(widget.view);
        QVERIFY(widget.showAt(640, 480));
        const PictureCompare::Result result =
            PictureCompare::compare(widget.picture(), QStringLiteral(BRIKWERK_REFERENCE_DIR), name);
        QVERIFY2(result.matches, qPrintable(result.message));
    }
};

int main(int argc, char **argv)
{
    useGameSurfaceFormat();
    QApplication app(argc, argv);
    TestFieldDrawing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fielddrawing.moc"
