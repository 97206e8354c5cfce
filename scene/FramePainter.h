#ifndef BRIKWERK_SCENE_FRAMEPAINTER_H
#define BRIKWERK_SCENE_FRAMEPAINTER_H

#include "scene/FrameLayout.h"
#include "scene/SceneRenderer.h"

#include <QtGlobal>

class OverlayDrawers;
class QOpenGLWidget;
class QPainter;

struct FrameInputs
{
    OverlayInputs overlay;
    SceneState scene; // its height is taken from the widget
};

// Where the time of a frame went; measured only when asked for, since it
// waits for the GL pipeline twice.
struct FrameTiming
{
    qint64 sceneNs = 0;
    qint64 overlayNs = 0;
};

// Paints one frame of the widget, from its paintGL: the fixed GL state, the
// scene in one viewport or two side by side (only under the lobby and the
// game and without an error), the GL state put back for the painter, then
// the overlay's drawers in their order.
void paintFrame(QOpenGLWidget *widget, SceneRenderer &scene, OverlayDrawers &drawers,
                const FrameInputs &inputs, FrameTiming *timing = nullptr);

// The overlay's drawers for the GUI state, in their order, with a painter
// on anything (the widget in a frame, an image in a test).
void paintOverlay(QPainter &painter, OverlayDrawers &drawers, const OverlayInputs &inputs,
                  int height);

// Puts back what the scene's GL state would break in the 2D painter: fill
// mode, pixel unpack alignment, bound buffers and textures, the active
// texture unit, enabled client arrays, blending and the full viewport.
void resetGlStateForPainter(int deviceWidth, int deviceHeight);

#endif
