#ifndef BRIKWERK_SCENE_FRAMEREUSE_H
#define BRIKWERK_SCENE_FRAMEREUSE_H

#include "scene/FramePainter.h"
#include "scene/OverlayRecording.h"
#include "scene/SceneKey.h"
#include "scene/TextInk.h"

#include <QRegion>
#include <QSize>
#include <QtGui/qopengl.h>

class OverlayDrawers;
class QOpenGLContext;
class GLTarget;
class SceneRenderer;

// Draws the target's frames keeping what the last frame already holds, so
// that a frame whose only change is a small mark of the overlay (a text
// cursor's fade, the pause sign's pulse, the busy sign's turn) costs little:
//
// - The target's framebuffer keeps its picture between frames (when the
//   target says it still holds the last frame).
// - The scene is drawn again only when its key (SceneKey: everything it is
//   drawn from, by value) differs from the last frame's. A scene drawn is
//   copied aside (unless it changes frame after frame), so that a frame can
//   put back the scene under any part of the overlay.
// - The overlay is first painted onto a recorder; where its calls differ
//   from the last frame's (overlayDamage), the scene (or the grey
//   background) is put back and the overlay painted again, clipped there.
//   Elsewhere the pixels are the last frame's, which are what a full
//   frame would draw again. (On a multisampled framebuffer the overlay is
//   painted whole over the scene's copy: the painter's clip is not exact
//   there.)
//
// A frame of falling blocks (drawn back to back, its scene new each time) is
// drawn whole, as is every frame when reuse is off: BRIKWERK_FRAME_REUSE=0,
// meant for measuring, or a GL without framebuffer blits.
class FrameReuse
{
public:
    // False when BRIKWERK_FRAME_REUSE is 0.
    static bool enabledByEnvironment();

    FrameReuse(GLTarget *target, bool enabled = enabledByEnvironment());
    ~FrameReuse();
    FrameReuse(const FrameReuse &) = delete;
    FrameReuse &operator=(const FrameReuse &) = delete;

    // Before the target is shown: whether frames keep anything (the
    // target's framebuffer is kept between frames only then).
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // One frame, from paintGL: what paintFrame draws.
    void paint(SceneRenderer &scene, OverlayDrawers &drawers, const FrameInputs &inputs);

    // Frees the copy of the scene, with the target's context current.
    void releaseGL();

    enum class Frame
    {
        Whole,   // drawn from nothing
        Overlay, // the scene put back from its copy, the overlay painted over it
        Part,    // the damage drawn again over the last frame
        Kept,    // nothing changed
    };
    // What the last paint did, and where it drew for a Part.
    Frame lastFrame() const { return last; }
    QRegion lastDamage() const { return lastRegion; }
    // Where the last paint changed the framebuffer (device pixels, top-left
    // origin): all of it, the damage of a Part, nothing when Kept.
    QRegion lastChanged() const;
    // The last frame may be kept by the next: reuse on, no falling blocks.
    bool lastKeepable() const { return keepable; }
    // How many of the overlay's text runs were laid out to be measured, in all.
    quint64 textLayouts() const { return texts.layouts(); }

private:
    bool blitAvailable();
    // The copy of the scene for frames of this size and the target's
    // sample count and pixel format; false when it cannot be made.
    bool prepareCopy(QSize device);
    void storeScene(const SceneKey &key, QSize device);
    void restoreScene(const QRegion &area, QSize device);
    void clearBackground(const QRegion &area, QSize device);
    void forget();

    GLTarget *target;
    bool enabled;
    // The framebuffer of the frame being drawn.
    GLuint drawTarget = 0;
    Frame last = Frame::Whole;
    QRegion lastRegion;
    QSize lastSize;
    bool keepable = false;

    // What the target's framebuffer holds.
    bool held = false;
    QOpenGLContext *heldContext = nullptr;
    GLuint heldFramebuffer = 0;
    SceneKey heldKey;
    OverlayRecord heldRecord;
    // The reach of the overlay's texts, measured once while they show.
    TextInkCache texts;
    // The last frame's scene was another than the frame's before.
    bool sceneChangedLast = true;

    // The copy of the scene.
    QOpenGLContext *copyContext = nullptr;
    GLuint copyFramebuffer = 0;
    GLuint copyRenderbuffer = 0;
    QSize copySize;
    bool copyValid = false;
    SceneKey copyKey;
    int blitChecked = -1; // -1 not yet; 0 no; 1 yes
};

#endif
