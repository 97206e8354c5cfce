#ifndef BRIKWERK_SCENE_FRAMEPAINTER_H
#define BRIKWERK_SCENE_FRAMEPAINTER_H

#include "scene/FrameLayout.h"
#include "scene/SceneRenderer.h"

#include <QRegion>
#include <QSize>
#include <QtGlobal>

class OverlayDrawers;
class GLTarget;
class QPainter;

struct FrameInputs
{
    OverlayInputs overlay;
    SceneState scene; // its height is taken from the target
    // Falling blocks: frames drawn back to back, each with a new scene.
    bool continuous = false;
};

// Where the time of a frame went; measured only when asked for, since it
// waits for the GL pipeline twice.
struct FrameTiming
{
    qint64 sceneNs = 0;
    qint64 overlayNs = 0;
};

// Paints one frame on the target, with its framebuffer bound: the fixed GL state, the
// scene in one viewport or two side by side (only under the lobby and the
// game and without an error), the GL state put back for the painter, then
// the overlay's drawers in their order.
void paintFrame(GLTarget *target, SceneRenderer &scene, OverlayDrawers &drawers,
                const FrameInputs &inputs, FrameTiming *timing = nullptr);

// The parts of paintFrame, for a frame that keeps some of the last one.
// Whether the frame draws the scene (under the lobby and the game, without
// an error).
bool sceneDrawn(const FrameInputs &inputs);
// The fixed GL state, the grey background, the scene when it is drawn; the
// scene's state undone (resetGlStateForPainter still to come).
void paintSceneLayer(QSize device, SceneRenderer &scene, const FrameInputs &inputs);
// The overlay painted on the target; a region given limits every pixel the
// painter writes to it, whatever clips the drawers set.
void paintOverlayLayer(GLTarget *target, OverlayDrawers &drawers, const OverlayInputs &inputs,
                       const QRegion &only = QRegion());

// The overlay's drawers for the GUI state, in their order, with a painter
// on anything (the target in a frame, an image in a test).
void paintOverlay(QPainter &painter, OverlayDrawers &drawers, const OverlayInputs &inputs,
                  int height);

// Puts back what the scene's GL state would break in the 2D painter: fill
// mode, pixel unpack alignment, bound buffers and textures, the active
// texture unit, enabled client arrays, blending and the full viewport.
void resetGlStateForPainter(int deviceWidth, int deviceHeight);

#endif
