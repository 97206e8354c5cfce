#include "scene/FrameReuse.h"

#include "scene/RoomDrawing.h"
#include "scene/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPainter>

namespace {

// A damage of more rectangles is painted as its bounding rectangle: the
// painter clips to one rectangle with the scissor test, to more with the
// stencil buffer.
constexpr int maxDamageRects = 8;

QOpenGLExtraFunctions *extraFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

// Copies the rectangles (device pixels, top-left origin) from one
// framebuffer to the other, then binds `restore` again. Both are of the same
// size, samples and format: a copy pixel for pixel (sample for sample).
void blit(QOpenGLExtraFunctions *gl, GLuint from, GLuint to, const QRegion &area, int height,
          GLuint restore)
{
    glDisable(GL_SCISSOR_TEST);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    for (const QRect &r : area) {
        const int bottom = height - r.y() - r.height();
        gl->glBlitFramebuffer(r.x(), bottom, r.x() + r.width(), bottom + r.height(), r.x(), bottom,
                              r.x() + r.width(), bottom + r.height(), GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, restore);
}

} // namespace

bool FrameReuse::enabledByEnvironment()
{
    return qgetenv("BRIKWERK_FRAME_REUSE").trimmed() != "0";
}

FrameReuse::FrameReuse(QOpenGLWidget *widget, bool enabled) : widget(widget), enabled(enabled)
{
    setEnabled(enabled);
}

FrameReuse::~FrameReuse() = default;

void FrameReuse::setEnabled(bool on)
{
    enabled = on;
    widget->setUpdateBehavior(on ? QOpenGLWidget::PartialUpdate : QOpenGLWidget::NoPartialUpdate);
    forget();
}

void FrameReuse::forget()
{
    held = false;
    heldRecord.clear();
}

bool FrameReuse::blitAvailable()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    if (context != copyContext) {
        // Names of another context went with it.
        copyContext = context;
        copyFramebuffer = copyRenderbuffer = 0;
        copySize = QSize();
        copyValid = false;
        blitChecked = -1;
    }
    if (blitChecked < 0) {
        const bool core = context->format().majorVersion() >= 3;
        blitChecked = core || context->hasExtension("GL_ARB_framebuffer_object") ? 1 : 0;
    }
    return blitChecked == 1;
}

void FrameReuse::paint(SceneRenderer &scene, OverlayDrawers &drawers, const FrameInputs &inputs)
{
    lastRegion = QRegion();
    if (!enabled || inputs.continuous || !blitAvailable()) {
        paintFrame(widget, scene, drawers, inputs);
        forget();
        sceneChangedLast = true;
        last = Frame::Whole;
        return;
    }

    QOpenGLContext *context = QOpenGLContext::currentContext();
    const QSize device = deviceSize(widget);
    const QRect whole(QPoint(0, 0), device);
    const SceneKey key =
        sceneKey(sceneDrawn(inputs), device, inputs.overlay.splitscreen, inputs.scene, scene);
    OverlayRecorder recorder(*widget);
    {
        QPainter painter(&recorder);
        // As a painter on the widget starts (QPainter::begin takes these
        // from a widget, not from another device).
        painter.setPen(QPen(widget->palette().brush(widget->foregroundRole()), 1));
        painter.setBackground(widget->palette().brush(widget->backgroundRole()));
        painter.setFont(widget->font());
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintOverlay(painter, drawers, inputs.overlay, widget->height());
    }
    OverlayRecord record = recorder.take();

    const GLuint target = widget->defaultFramebufferObject();
    const bool sceneCopied = copyValid && copySize == device && copyKey == key;
    const bool sceneChanged = !held || context != heldContext || key != heldKey;
    bool redraw = sceneChanged || target != heldTarget;
    QRegion damage;
    if (!redraw) {
        damage = overlayDamage(heldRecord, record) & whole;
        if (damage.rectCount() > maxDamageRects)
            damage = damage.boundingRect();
        // Nothing to put the scene back from.
        redraw = !damage.isEmpty() && key.shown && !sceneCopied;
    }
    // On a multisampled framebuffer the painter's clip edge is not on pixel
    // bounds (Qt 6.4, antialiased): a pixel on it would get part of the
    // overlay twice. The overlay is painted whole there, over the scene.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    const bool overlayWhole = !redraw && !damage.isEmpty() && samples > 0;

    if (redraw || overlayWhole) {
        if (key.shown && sceneCopied) {
            restoreScene(whole, device);
            last = Frame::Overlay;
        } else {
            paintSceneLayer(device, scene, inputs);
            // A scene that changes frame after frame (the orbit) is not
            // copied: the next frame would draw a new one anyway.
            if (key.shown && !(sceneChanged && sceneChangedLast))
                storeScene(key, device);
            last = Frame::Whole;
        }
        resetGlStateForPainter(device.width(), device.height());
        paintOverlayLayer(widget, drawers, inputs.overlay);
    } else if (!damage.isEmpty()) {
        if (key.shown)
            restoreScene(damage, device);
        else
            clearBackground(damage, device);
        resetGlStateForPainter(device.width(), device.height());
        paintOverlayLayer(widget, drawers, inputs.overlay, damage);
        last = Frame::Part;
        lastRegion = damage;
    } else {
        last = Frame::Kept;
    }
    sceneChangedLast = sceneChanged;
    held = true;
    heldContext = context;
    heldTarget = target;
    heldKey = key;
    heldRecord = std::move(record);
}

bool FrameReuse::prepareCopy(QSize device)
{
    if (copyFramebuffer && copySize == device)
        return true;
    QOpenGLExtraFunctions *gl = extraFunctions();
    const GLuint target = widget->defaultFramebufferObject();
    if (copyFramebuffer) {
        gl->glDeleteFramebuffers(1, &copyFramebuffer);
        gl->glDeleteRenderbuffers(1, &copyRenderbuffer);
        copyFramebuffer = copyRenderbuffer = 0;
    }
    copySize = QSize();

    // The widget's colour buffer: its samples and its format, which a copy
    // between multisampled buffers needs alike, and an exact one anyway.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    GLint type = GL_NONE;
    GLint name = 0;
    gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint format = GL_RGBA8;
    if (type == GL_RENDERBUFFER) {
        gl->glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    } else if (type == GL_TEXTURE) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }

    gl->glGenRenderbuffers(1, &copyRenderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, copyRenderbuffer);
    if (samples > 0)
        gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GLenum(format),
                                             device.width(), device.height());
    else
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GLenum(format), device.width(), device.height());
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl->glGenFramebuffers(1, &copyFramebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  copyRenderbuffer);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    GLint copySamples = -1;
    glGetIntegerv(GL_SAMPLES, &copySamples);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    if (!complete || copySamples != samples) {
        gl->glDeleteFramebuffers(1, &copyFramebuffer);
        gl->glDeleteRenderbuffers(1, &copyRenderbuffer);
        copyFramebuffer = copyRenderbuffer = 0;
        return false;
    }
    copySize = device;
    return true;
}

void FrameReuse::storeScene(const SceneKey &key, QSize device)
{
    copyValid = prepareCopy(device);
    if (!copyValid)
        return;
    const GLuint target = widget->defaultFramebufferObject();
    blit(extraFunctions(), target, copyFramebuffer, QRect(QPoint(0, 0), device), device.height(),
         target);
    copyKey = key;
}

void FrameReuse::restoreScene(const QRegion &area, QSize device)
{
    const GLuint target = widget->defaultFramebufferObject();
    blit(extraFunctions(), copyFramebuffer, target, area, device.height(), target);
}

void FrameReuse::clearBackground(const QRegion &area, QSize device)
{
    glClearColor(plainRoomGrey, plainRoomGrey, plainRoomGrey, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    for (const QRect &r : area) {
        glScissor(r.x(), device.height() - r.y() - r.height(), r.width(), r.height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

void FrameReuse::releaseGL()
{
    forget();
    copyValid = false;
    QOpenGLContext *own = widget->context();
    if (copyFramebuffer && own && own == copyContext) {
        const bool wasCurrent = QOpenGLContext::currentContext() == own;
        if (!wasCurrent)
            widget->makeCurrent();
        QOpenGLExtraFunctions *gl = own->extraFunctions();
        gl->glDeleteFramebuffers(1, &copyFramebuffer);
        gl->glDeleteRenderbuffers(1, &copyRenderbuffer);
        if (!wasCurrent)
            widget->doneCurrent();
    }
    copyFramebuffer = copyRenderbuffer = 0;
    copySize = QSize();
    copyContext = nullptr;
    blitChecked = -1;
}
