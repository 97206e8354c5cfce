/*
 * Reduces everything a frame's scene is drawn from to a SceneKey of plain values, so that two
 * frames can be compared with ==. sceneKey copies the widget state, the renderer's settings, its
 * build count and its colours. It flattens the block view into ints in block-id order through
 * blockWords. The comparison then checks each field in turn, with the arrays compared element by
 * element.
 */
#include "scene/SceneKey.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "scene/BlockView.h"

#include <algorithm>
#include <cstring>

namespace {

// What drawBlocks reads of each block, in its order.
QVector<int> blockWords(const BlockView &view, bool showPointers)
{
    QVector<int> words;
    QList<int> ids = view.blocks().keys();
    // Sorting makes the words independent of the order keys() returns, so equal block sets give
    // equal lists.
    std::sort(ids.begin(), ids.end());
    for (const int id : std::as_const(ids)) {
        const GameBlock *block = view.blocks().value(id);
        if (!block)
            continue;
        // Block id 0, and every block while pointers are hidden, records a drop of 0, so the
        // landing distance only counts where the marker is drawn.
        const int drop = block->id == 0 || !showPointers ? 0 : view.landingDistance(block);
        // Each block starts with eight words, with its box count last, so its boxes that follow
        // are delimited.
        words << block->id << block->x << block->y << block->rotation << block->color
              << block->fieldsizeX << drop << int(block->boxes.size());
        for (const GameBox *box : block->boxes) {
            if (!box) {
                // A null box keeps its place as a single -1.
                words << -1;
                continue;
            }
            // Each box takes 2 × rotationCount offset words, then its colour and width.
            for (int r = 0; r < rotationCount; ++r)
                words << box->x[r] << box->y[r];
            words << box->color << box->fieldsizeX;
        }
    }
    return words;
}

template <typename T, size_t N> bool sameArray(const T (&a)[N], const T (&b)[N])
{
    // N comes from the array types; == on the arrays themselves would compare their decayed
    // pointers.
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

} // namespace

bool SceneKey::operator==(const SceneKey &o) const
{
    return shown == o.shown && device == o.device && aspect == o.aspect &&
           splitscreen == o.splitscreen && sameArray(cameraOffset, o.cameraOffset) &&
           sameArray(tracked, o.tracked) && showPointers == o.showPointers &&
           sameArray(overrideColor, o.overrideColor) && quality == o.quality &&
           fieldsizeX == o.fieldsizeX && build == o.build && bump == o.bump &&
           buffers == o.buffers && sameArray(floorColor, o.floorColor) &&
           sameArray(wallColor, o.wallColor) && blocks == o.blocks;
}

SceneKey sceneKey(bool shown, QSize device, bool splitscreen, const SceneState &state,
                  const SceneRenderer &renderer)
{
    SceneKey key;
    key.shown = shown;
    key.device = device;
    // A hidden scene sets only shown and device, so hidden frames of the same size give equal
    // keys.
    if (!shown)
        return key;
    key.aspect = state.aspect;
    key.splitscreen = splitscreen;
    for (int p = 0; p < 2; ++p) {
        key.cameraOffset[p] = state.cameraOffset[p];
        key.tracked[p] = state.blocks ? state.blocks->trackedPosition(p) : QPoint();
        key.overrideColor[p] = state.overrideColor[p];
    }
    key.showPointers = state.showPointers;
    key.quality = renderer.getQuality();
    key.fieldsizeX = renderer.getFieldsizeX();
    // The build count makes frames drawn with rebuilt GL objects differ even when every other
    // value agrees.
    key.build = renderer.buildCount();
    key.bump = renderer.bumpSupported;
    key.buffers = renderer.vboSupported;
    std::copy(std::begin(renderer.floorColor), std::end(renderer.floorColor), key.floorColor);
    std::copy(std::begin(renderer.wallColor), std::end(renderer.wallColor), key.wallColor);
    if (state.blocks)
        key.blocks = blockWords(*state.blocks, state.showPointers);
    return key;
}
