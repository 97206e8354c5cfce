#ifndef BRIKWERK_SCENE_GLSURFACE_H
#define BRIKWERK_SCENE_GLSURFACE_H

#include "scene/FrontCopy.h"
#include "scene/GLTarget.h"

#include <QImage>
#include <QRegion>
#include <QWindow>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;

// What a frame changed, for showing it.
struct FrameChange
{
    // Device pixels, top-left origin.
    QRegion area;
    // The next frame may keep this one; otherwise (falling blocks, reuse
    // off) it is swapped, paced by the display where vertical sync is on.
    bool keepable = false;
};

// The game's own GL window, placed in the widget by a window container,
// with a context of its own. Frames are drawn into a framebuffer of the
// window's size that holds the picture between frames (with the samples
// the game asks for), and shown from there: a frame that may be kept only
// for the area it changed, copied to the back buffer and from there to the
// screen (FrontCopy); any other frame whole, with a swap. Nothing composes
// the picture again on its way to the screen, which a QOpenGLWidget's
// window does for every frame.
//
// It takes no input: pointer and keys go to the widget around it.
class GLSurface : public QWindow, public GLTarget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Once, with the context current for the first time.
        std::function<void()> initialize;
        // The logical size, before the first frame and after a change.
        std::function<void(int, int)> resize;
        // One frame into the bound framebuffer.
        std::function<FrameChange()> paint;
        // With the context current on a native window made after the GL
        // set-up ran: what was set on the old one (the swap interval) is
        // set again.
        std::function<void()> windowMade;
    };

    // `style` is the widget the overlay is laid out for: its fonts,
    // palette and resolution.
    GLSurface(const QWidget &style, Hooks hooks);
    ~GLSurface() override;

    // The size frames are drawn at, from the widget's resize (the window's
    // own geometry follows later, from the window system), and a frame
    // drawn at it.
    void setFrameSize(QSize logical);
    // Draws a frame and shows it; false (and nothing drawn) while the window
    // cannot be seen.
    bool render();
    // Draws a frame and returns it (and shows it where the window can be
    // seen).
    QImage grab();
    // Samples per pixel of the frames (the default format's); before the
    // first frame.
    void setFrameSamples(int samples) { frameSamples = samples; }
    // Whether a part of a frame can be shown alone (FrontCopy); off, every
    // frame is shown whole with a swap, as where the window system cannot.
    bool showsParts() const { return partsAllowed && frontCopy.isSupported(); }
    void setShowParts(bool on) { partsAllowed = on; }

    // GLTarget
    QOpenGLContext *glContext() const override;
    void makeGLCurrent() override;
    void doneGLCurrent() override;
    GLuint frameFramebuffer() const override;
    QSize deviceSize() const override;
    int logicalHeight() const override;
    QPaintDevice *overlayDevice() override;
    const QWidget &styleWidget() const override { return style; }
    // Its framebuffer holds the picture between frames whatever the frames do.
    void setKeepFrames(bool) override {}
    bool keepsLastFrame() const override { return holds; }
    QWindow *swapWindow() const override { return const_cast<GLSurface *>(this); }

signals:
    // After each frame drawn on the window, once it is shown.
    void frameShown();

protected:
    void exposeEvent(QExposeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSize logicalSize() const;
    bool prepare(bool onWindow);
    // The swap that has the driver size the back buffer anew, showing the
    // last picture.
    void swapForNewSize();
    // The framebuffer of the frames, made anew for a new size.
    bool prepareFramebuffer();
    FrameChange paintFrame();
    void present(const FrameChange &change);
    // Copies the area of the frame to the back buffer and shows it: by a
    // copy to the screen where it may, else whole with a swap.
    void show(const QRegion &area, bool swap);

    const QWidget &style;
    Hooks hooks;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> offscreen;
    std::unique_ptr<QOpenGLPaintDevice> device;
    std::unique_ptr<QOpenGLFramebufferObject> frame;
    // A multisampled frame is resolved here before it goes to the window.
    std::unique_ptr<QOpenGLFramebufferObject> resolved;
    FrontCopy frontCopy;
    bool initialized = false;
    int frameSamples = 0;
    QSize frameSize;
    QSize resized;
    QSize windowSize;
    bool partsAllowed = true;
    // The frame's framebuffer holds the last frame drawn.
    bool holds = false;
    // The screen shows the frame's framebuffer.
    bool shown = false;
    // A native window came that the windowMade hook has not seen.
    bool windowMade = false;
};

#endif
