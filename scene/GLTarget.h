#ifndef BRIKWERK_SCENE_GLTARGET_H
#define BRIKWERK_SCENE_GLTARGET_H

#include <QRegion>
#include <QSize>
#include <QtGui/qopengl.h>

class QOpenGLContext;
class QOpenGLWidget;
class QPaintDevice;
class QPainter;
class QWidget;
class QWindow;

// What frames are drawn on: a GL context, the framebuffer a frame goes
// into and a paint device that paints the overlay over it. The game draws
// on its own window (scene/GLSurface); tests and tools also on a QOpenGLWidget
// (WidgetTarget).
class GLTarget
{
public:
    virtual ~GLTarget() = default;

    // Null until the GL set-up ran.
    virtual QOpenGLContext *glContext() const = 0;
    virtual void makeGLCurrent() = 0;
    virtual void doneGLCurrent() = 0;
    // Where frames are drawn (bound while one is).
    virtual GLuint frameFramebuffer() const = 0;
    virtual QSize deviceSize() const = 0;
    // The overlay's logical height.
    virtual int logicalHeight() const = 0;
    // A painter on it paints into the bound framebuffer; it measures like
    // the widget the overlay is laid out for.
    virtual QPaintDevice *overlayDevice() = 0;
    // What a painter on the widget starts with: its pen, background and
    // font.
    virtual const QWidget &styleWidget() const = 0;
    // Whether frames may keep the last one's pixels; the framebuffer still
    // holds the last frame drawn into it (it was not made anew since).
    virtual void setKeepFrames(bool on) = 0;
    virtual bool keepsLastFrame() const = 0;
    // The window whose swaps vertical sync paces.
    virtual QWindow *swapWindow() const = 0;
};

// A painter started as one on the target's widget starts.
void startLikeWidget(QPainter &painter, const GLTarget &target);

// Copies the area's rectangles (device pixels, top-left origin, in
// framebuffers `height` pixels high) from one framebuffer to the other, pixel
// for pixel (sample for sample between two of the same samples), with the
// scissor test off; then binds `restore`.
void copyFramebufferArea(GLuint from, GLuint to, const QRegion &area, int height, GLuint restore);

// A QOpenGLWidget as a target: its own framebuffer, kept between frames
// when asked (partial update), for every frame.
class WidgetTarget : public GLTarget
{
public:
    explicit WidgetTarget(QOpenGLWidget *widget) : widget(widget) {}

    QOpenGLContext *glContext() const override;
    void makeGLCurrent() override;
    void doneGLCurrent() override;
    GLuint frameFramebuffer() const override;
    QSize deviceSize() const override;
    int logicalHeight() const override;
    QPaintDevice *overlayDevice() override;
    const QWidget &styleWidget() const override;
    void setKeepFrames(bool on) override;
    bool keepsLastFrame() const override;
    QWindow *swapWindow() const override;

private:
    QOpenGLWidget *widget;
};

#endif
