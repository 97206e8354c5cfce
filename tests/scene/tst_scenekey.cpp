// The scene's key: each thing the scene is drawn from changes it, the same
// things give the same key, and without a scene only the size counts.

#include "support/CellBox.h"

#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "scene/BlockView.h"
#include "scene/SceneKey.h"

#include <QTest>

#include <functional>

namespace {

// The arguments sceneKey takes besides the renderer; the defaults are the baseline from which each
// row changes one thing.
struct Inputs
{
    bool shown = true;
    QSize device{640, 480};
    bool splitscreen = false;
    SceneState state;
};

using Change = std::function<void(Inputs &, BlockView &, SceneRenderer &)>;

// Fills the view with a 12-wide field, a ground block of six boxes and a second block, so the rows
// that add, move, turn, land or reset blocks have something to act on.
void fillField(BlockView &view)
{
    view.setFieldsizeX(12);
    auto *ground = new GameBlock(0, 0, 0, 12);
    for (int column = 0; column < 6; ++column)
        ground->boxes.append(support::cellBox(column, column, 0, 12));
    view.addBlock(ground);
    view.addBlock(new GameBlock(1, 2, 6, 300, 900, 0, 12));
}

SceneKey keyOf(const Inputs &in, const SceneRenderer &renderer)
{
    return sceneKey(in.shown, in.device, in.splitscreen, in.state, renderer);
}

} // namespace

// Registers the std::function type with Qt's meta-type system, which QTest::addColumn<Change> and
// QFETCH need.
Q_DECLARE_METATYPE(Change)

class TestSceneKey : public QObject
{
    Q_OBJECT

private slots:
    void eachInputChangesTheKey_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("changes");
        // Adds one row; changes defaults to true, so only the no-op row passes false.
        const auto row = [](const char *name, Change change, bool changes = true) {
            QTest::newRow(name) << change << changes;
        };
        row("nothing", [](Inputs &, BlockView &, SceneRenderer &) {}, false);
        row("size", [](Inputs &in, BlockView &, SceneRenderer &) { in.device = {641, 480}; });
        row("aspect", [](Inputs &in, BlockView &, SceneRenderer &) { in.state.aspect = 1.5f; });
        row("split screen", [](Inputs &in, BlockView &, SceneRenderer &) { in.splitscreen = true; });
        row("camera of player 2",
            [](Inputs &in, BlockView &, SceneRenderer &) { in.state.cameraOffset[1] = 3; });
        row("pointers", [](Inputs &in, BlockView &, SceneRenderer &) { in.state.showPointers = true; });
        row("one colour", [](Inputs &in, BlockView &, SceneRenderer &) { in.state.overrideColor[0] = 2; });
        // The renderer starts at quality 1 and width 12 in the test, so quality 2 and width 24 are
        // real changes.
        row("quality", [](Inputs &, BlockView &, SceneRenderer &r) { r.setQuality(2); });
        row("field width", [](Inputs &, BlockView &, SceneRenderer &r) { r.setFieldsizeX(24); });
        row("the floor's colour",
            [](Inputs &, BlockView &, SceneRenderer &r) { r.floorColor[1] = 0.5f; });
        row("the core's colour", [](Inputs &, BlockView &, SceneRenderer &r) { r.wallColor[3] = 0.5f; });
        row("a block arrives", [](Inputs &, BlockView &v, SceneRenderer &) {
            v.addBlock(new GameBlock(2, 1, 0, 600, 900, 0, 12));
        });
        row("a block moves", [](Inputs &, BlockView &v, SceneRenderer &) {
            v.moveBlocks({new GameMovement(1, 300, 850, 0)}, {1, -1});
        });
        row("a block turns", [](Inputs &, BlockView &v, SceneRenderer &) {
            v.moveBlocks({new GameMovement(1, 300, 900, 1)}, {1, -1});
        });
        row("a block lands", [](Inputs &, BlockView &v, SceneRenderer &) {
            v.mergeBlocks({new GameMovement(1, 300, 100, 0)});
        });
        row("the game is reset", [](Inputs &, BlockView &v, SceneRenderer &) { v.reset(); });
    }
    // Computing the key twice before the change checks that equal inputs give equal keys; the
    // comparison after the change then checks that the key differs exactly when the row says it
    // should.
    void eachInputChangesTheKey()
    {
        QFETCH(Change, change);
        QFETCH(bool, changes);
        BlockView view;
        fillField(view);
        SceneRenderer renderer(nullptr);
        renderer.setFieldsizeX(12);
        renderer.setQuality(1);
        Inputs in;
        in.state.blocks = &view;
        const SceneKey before = keyOf(in, renderer);
        QVERIFY(before == keyOf(in, renderer));
        change(in, view, renderer);
        QCOMPARE(keyOf(in, renderer) != before, changes);
    }

    // With shown false a block move, a camera offset and a quality change leave the key equal; a
    // new device size changes it, and showing the scene again at the original size changes it as
    // well.
    void withoutSceneOnlyTheSizeCounts()
    {
        BlockView view;
        fillField(view);
        SceneRenderer renderer(nullptr);
        Inputs in;
        in.shown = false;
        in.state.blocks = &view;
        const SceneKey before = keyOf(in, renderer);
        view.moveBlocks({new GameMovement(1, 300, 850, 0)}, {1, -1});
        in.state.cameraOffset[0] = 7;
        renderer.setQuality(2);
        QVERIFY(keyOf(in, renderer) == before);
        in.device = {800, 600};
        QVERIFY(keyOf(in, renderer) != before);
        in.device = {640, 480};
        in.shown = true;
        QVERIFY(keyOf(in, renderer) != before);
    }
};

QTEST_MAIN(TestSceneKey)
#include "tst_scenekey.moc"
