#include "scene/GLSurface.h"

#include <QExposeEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPlatformSurfaceEvent>
#include <QWidget>

#include <algorithm>

GLSurface::GLSurface(const QWidget &style, Hooks hooks) : style(style), hooks(std::move(hooks))
{
    setSurfaceType(QSurface::OpenGLSurface);
    // The samples go to the frame's framebuffer; the window only shows it.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    frameSamples = std::max(0, format.samples());
    format.setSamples(0);
    setFormat(format);
    // Pointer and keys belong to the widget around it.
    setFlag(Qt::WindowTransparentForInput);
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

GLSurface::~GLSurface()
{
    if (context) {
        makeGLCurrent();
        frame.reset();
        resolved.reset();
        device.reset();
        doneGLCurrent();
    }
}

QOpenGLContext *GLSurface::glContext() const
{
    return initialized ? context.get() : nullptr;
}

void GLSurface::makeGLCurrent()
{
    if (!context) {
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        context->setScreen(screen());
        if (!context->create()) {
            context.reset();
            return;
        }
    }
    if (handle()) {
        context->makeCurrent(this);
        return;
    }
    // No native window yet (never shown): the context still draws into
    // framebuffers.
    if (!offscreen) {
        offscreen = std::make_unique<QOffscreenSurface>(screen());
        offscreen->setFormat(context->format());
        offscreen->create();
    }
    context->makeCurrent(offscreen.get());
}

void GLSurface::doneGLCurrent()
{
    if (context)
        context->doneCurrent();
}

GLuint GLSurface::frameFramebuffer() const
{
    if (frame)
        return frame->handle();
    return context ? context->defaultFramebufferObject() : 0;
}

QSize GLSurface::logicalSize() const
{
    return frameSize.isValid() ? frameSize : size();
}

QSize GLSurface::deviceSize() const
{
    const qreal ratio = devicePixelRatio();
    const QSize logical = logicalSize();
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

int GLSurface::logicalHeight() const
{
    return logicalSize().height();
}

QPaintDevice *GLSurface::overlayDevice()
{
    return device.get();
}

bool GLSurface::prepareFramebuffer()
{
    const QSize size = deviceSize();
    if (frame && frame->size() == size)
        return true;
    frame.reset();
    resolved.reset();
    holds = shown = false;
    if (size.isEmpty() || !QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() ||
        !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        return false;
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    // Without alpha, as the window: what is read back is what is shown.
    format.setInternalTextureFormat(GL_RGB8);
    format.setSamples(frameSamples);
    frame = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (format.samples() > 0 && frame->isValid()) {
        QOpenGLFramebufferObjectFormat plain;
        plain.setInternalTextureFormat(GL_RGB8);
        resolved = std::make_unique<QOpenGLFramebufferObject>(size, plain);
    }
    if (!frame->isValid() || (resolved && !resolved->isValid())) {
        frame.reset();
        resolved.reset();
        return false;
    }
    return true;
}

bool GLSurface::prepare(bool onWindow)
{
    if (onWindow && !handle())
        return false;
    makeGLCurrent();
    if (onWindow && context && deviceSize() != windowSize) {
        // A GL driver may keep the back buffer's old size (and place what is
        // copied from it by that size) until a swap: one, before anything is
        // drawn at the new size.
        const bool resized = windowSize.isValid();
        windowSize = deviceSize();
        if (resized && QOpenGLContext::currentContext() == context.get())
            swapForNewSize();
    }
    if (!context || QOpenGLContext::currentContext() != context.get())
        return false;
    if (!initialized) {
        initialized = true;
        frontCopy.detect(context.get());
        device = std::make_unique<QOpenGLPaintDevice>();
        // The set-up sets up the native window too, where there is one.
        if (handle())
            windowMade = false;
        if (hooks.initialize)
            hooks.initialize();
    }
    if (onWindow && windowMade) {
        windowMade = false;
        if (hooks.windowMade)
            hooks.windowMade();
    }
    const QSize logical = logicalSize();
    if (logical != resized) {
        resized = logical;
        if (hooks.resize)
            hooks.resize(logical.width(), logical.height());
    }
    prepareFramebuffer();
    // The overlay measures as the widget does.
    device->setSize(deviceSize());
    device->setDevicePixelRatio(devicePixelRatio());
    device->setDotsPerMeterX(style.logicalDpiX() / 0.0254);
    device->setDotsPerMeterY(style.logicalDpiY() / 0.0254);
    return true;
}

// That swap shows the back buffer, whose contents GLX leaves undefined after
// the last swap (Mesa's software path keeps them, other drivers need not):
// the picture on the screen goes into it first, so that the swap shows it
// again, not garbage. The framebuffers still have the old size, as the back
// buffer has.
void GLSurface::swapForNewSize()
{
    if (shown) {
        const QSize size = frame->size();
        const GLuint window = context->defaultFramebufferObject();
        copyFramebufferArea(resolved ? resolved->handle() : frame->handle(), window,
                            QRect(QPoint(0, 0), size), size.height(), window);
    }
    context->swapBuffers(this);
}

FrameChange GLSurface::paintFrame()
{
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer());
    FrameChange change = hooks.paint ? hooks.paint() : FrameChange{};
    holds = frame != nullptr;
    return change;
}

void GLSurface::show(const QRegion &wanted, bool swap)
{
    const QSize size = deviceSize();
    const QRect whole(QPoint(0, 0), size);
    const bool part = !swap && showsParts();
    const QRegion area = part ? wanted & whole : QRegion(whole);
    const GLuint window = context->defaultFramebufferObject();
    if (frame) {
        GLuint from = frame->handle();
        if (resolved) {
            copyFramebufferArea(from, resolved->handle(), area, size.height(), window);
            from = resolved->handle();
        }
        copyFramebufferArea(from, window, area, size.height(), window);
    }
    if (!part) {
        context->swapBuffers(this);
    } else {
        frontCopy.copy(this, area, size.height());
        context->functions()->glFlush();
    }
    shown = frame != nullptr;
}

void GLSurface::present(const FrameChange &change)
{
    // A frame that may be kept shows only what it changed, over what the
    // screen shows of the last one.
    if (change.keepable && shown) {
        if (!change.area.isEmpty())
            show(change.area, false);
        return;
    }
    show(QRect(QPoint(0, 0), deviceSize()), !change.keepable);
}

bool GLSurface::render()
{
    if (!isExposed() || !prepare(true))
        return false;
    present(paintFrame());
    emit frameShown();
    return true;
}

QImage GLSurface::grab()
{
    const bool onWindow = isExposed();
    if (!prepare(onWindow) || !frame)
        return QImage();
    const FrameChange change = paintFrame();
    QImage image = frame->toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio());
    if (onWindow) {
        present(change);
        emit frameShown();
    }
    return image;
}

void GLSurface::setFrameSize(QSize logical)
{
    if (logical == frameSize)
        return;
    frameSize = logical;
    if (!isExposed())
        return;
    // The X server takes the window's new size (the container sent it)
    // before the frame is drawn at it, so that the part shown lands where it
    // is drawn.
    frontCopy.sync();
    render();
}

bool GLSurface::event(QEvent *event)
{
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated)
        windowMade = true;
    return QWindow::event(event);
}

void GLSurface::exposeEvent(QExposeEvent *)
{
    if (!isExposed())
        return;
    // The screen lost part of the picture; the frame's framebuffer holds it
    // (unless prepare() made it anew for a new size: then a frame is drawn).
    if (shown && prepare(true) && shown) {
        show(QRect(QPoint(0, 0), deviceSize()), false);
        return;
    }
    render();
}
