/*
 * Decides, frame by frame, how much to repaint: everything, the whole overlay over a stored copy
 * of the scene, only a damaged region, or nothing. The overlay is first painted into an
 * OverlayRecorder, and the resulting record is compared with the held one to find the damage. A
 * SceneKey stands for the scene's inputs and decides whether the held scene or its copy still
 * match. The copy lives in a framebuffer and renderbuffer of the target's own format and sample
 * count. The copy's names belong to one context: blitAvailable resets them when the context
 * changes, and releaseGL deletes them in their own context.
 */
#include "scene/FrameReuse.h"

#include "scene/GLTarget.h"
#include "scene/RoomDrawing.h"
#include "scene/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>

namespace {

// A damage of more rectangles is painted as its bounding rectangle: the
// painter clips to one rectangle with the scissor test, to more with the
// stencil buffer.
constexpr int maxDamageRects = 8;

// Gives null when no context is current.
QOpenGLExtraFunctions *extraFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

} // namespace

bool FrameReuse::enabledByEnvironment()
{
    // Reuse is on unless the variable is "0" after trimming; an unset variable reads as empty and
    // leaves it on.
    return qgetenv("BRIKWERK_FRAME_REUSE").trimmed() != "0";
}

FrameReuse::FrameReuse(GLTarget *target, bool enabled) : target(target), enabled(enabled)
{
    // Goes through setEnabled so the target keeps frames exactly when reuse is on, and nothing is
    // held at start.
    setEnabled(enabled);
}

FrameReuse::~FrameReuse() = default;

void FrameReuse::setEnabled(bool on)
{
    enabled = on;
    target->setKeepFrames(on);
    // Dropping the held frame makes the next paint draw everything.
    forget();
}

// Only the held frame is dropped; the scene copy and its key stay and may still be used.
void FrameReuse::forget()
{
    held = false;
    heldRecord.clear();
}

// blitChecked caches the answer per context: -1 means not yet asked, 0 means no, 1 means yes. A GL
// 3 or later context, or the framebuffer-object extension, counts as yes. storeScene sets it to 0
// when a copy fails, which lasts until the context changes or releaseGL runs.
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

// Whole and Overlay frames changed every pixel, Part frames only the damage, and Kept frames none.
QRegion FrameReuse::lastChanged() const
{
    switch (last) {
    case Frame::Part:
        return lastRegion;
    case Frame::Kept:
        return QRegion();
    default:
        return QRect(QPoint(0, 0), lastSize);
    }
}

void FrameReuse::paint(SceneRenderer &scene, OverlayDrawers &drawers, const FrameInputs &inputs)
{
    lastRegion = QRegion();
    lastSize = target->deviceSize();
    // Continuous frames get a new scene each time, so they are always drawn whole.
    keepable = enabled && !inputs.continuous && blitAvailable();
    // Bound by the target for the frame.
    drawTarget = target->frameFramebuffer();
    if (!keepable) {
        paintFrame(target, scene, drawers, inputs);
        // Since nothing is held and sceneChangedLast is true, the next keepable frame is drawn
        // whole and not copied; only the frame after that, if its scene stays the same, stores the
        // copy.
        forget();
        sceneChangedLast = true;
        last = Frame::Whole;
        return;
    }

    QOpenGLContext *context = QOpenGLContext::currentContext();
    const QSize device = lastSize;
    const QRect whole(QPoint(0, 0), device);
    // The kept framebuffer was made anew since (a resize).
    if (!target->keepsLastFrame())
        forget();
    const SceneKey key =
        sceneKey(sceneDrawn(inputs), device, inputs.overlay.splitscreen, inputs.scene, scene);
    texts.startFrame();
    // The overlay is painted into a recorder rather than onto the target, so it can be compared
    // before anything is drawn.
    OverlayRecorder recorder(*target->overlayDevice(), &texts);
    {
        QPainter painter(&recorder);
        startLikeWidget(painter, *target);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintOverlay(painter, drawers, inputs.overlay, target->logicalHeight());
    }
    OverlayRecord record = recorder.take();

    const GLuint frame = drawTarget;
    // The copy is usable only with the same size and an equal key.
    const bool sceneCopied = copyValid && copySize == device && copyKey == key;
    const bool sceneChanged = !held || context != heldContext || key != heldKey;
    // A different framebuffer from the held one also forces a full redraw, since the pixels kept
    // in it are not the held frame.
    bool redraw = sceneChanged || frame != heldFramebuffer;
    QRegion damage;
    if (!redraw) {
        // Damage is clipped to the device, and more than eight rectangles become their bounding
        // rectangle; for example, twelve small changes give one rectangle covering them all.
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
    // Becomes true only for a partial repaint on a multisampled framebuffer.
    const bool overlayWhole = !redraw && !damage.isEmpty() && samples > 0;

    if (redraw || overlayWhole) {
        // The whole scene comes back from the copy and the full overlay is painted over it, so
        // every pixel changes and the frame counts as Overlay.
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
        paintOverlayLayer(target, drawers, inputs.overlay);
    } else if (!damage.isEmpty()) {
        // Without a scene, the damage is cleared to plain grey before the overlay is repainted
        // there.
        if (key.shown)
            restoreScene(damage, device);
        else
            clearBackground(damage, device);
        resetGlStateForPainter(device.width(), device.height());
        // The overlay is painted with the damage as its system clip, so it touches nothing outside
        // the damage.
        paintOverlayLayer(target, drawers, inputs.overlay, damage);
        last = Frame::Part;
        lastRegion = damage;
    } else {
        // Nothing is drawn; the target still shows the last frame.
        last = Frame::Kept;
    }
    // Every keepable frame, whatever was drawn, becomes the held one that the next frame compares
    // against.
    sceneChangedLast = sceneChanged;
    held = true;
    heldContext = context;
    heldFramebuffer = frame;
    heldKey = key;
    heldRecord = std::move(record);
}

// Keeps the copy's storage when the size matches. Otherwise it rebuilds the storage with the
// target's sample count and internal format, leaves the target bound, and returns false if the
// copy framebuffer is incomplete or its samples differ.
bool FrameReuse::prepareCopy(QSize device)
{
    if (copyFramebuffer && copySize == device)
        return true;
    QOpenGLExtraFunctions *gl = extraFunctions();
    const GLuint frame = drawTarget;
    if (copyFramebuffer) {
        gl->glDeleteFramebuffers(1, &copyFramebuffer);
        gl->glDeleteRenderbuffers(1, &copyRenderbuffer);
        copyFramebuffer = copyRenderbuffer = 0;
    }
    // The size stays empty until the new storage has been checked.
    copySize = QSize();

    // The target's colour buffer: its samples and its format, which a copy
    // between multisampled buffers needs alike, and an exact one anyway.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frame);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    GLint type = GL_NONE;
    GLint name = 0;
    gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    // An attachment that is neither a renderbuffer nor a texture keeps GL_RGBA8.
    GLint format = GL_RGBA8;
    if (type == GL_RENDERBUFFER) {
        gl->glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    } else if (type == GL_TEXTURE) {
        // The 2D texture binding is saved and put back, so the query leaves texture state
        // unchanged.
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
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frame);
    // The driver may give the copy another sample count than asked for, and then the copy between
    // the two buffers could not be made; such a copy is dropped.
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
    const GLuint frame = drawTarget;
    // Clears up to 16 pending errors so the check after the copy sees only errors from the copy
    // itself.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    copyFramebufferArea(frame, copyFramebuffer, QRect(QPoint(0, 0), device), device.height(),
                        frame);
    if (glGetError() != GL_NO_ERROR) {
        // A copy the GL refuses (a multisampled window whose format the copy
        // does not match): frames are drawn whole from now on.
        copyValid = false;
        blitChecked = 0;
        return;
    }
    // The key is stored only after a successful copy, so sceneCopied never matches a copy that
    // failed.
    copyKey = key;
}

void FrameReuse::restoreScene(const QRegion &area, QSize device)
{
    const GLuint frame = drawTarget;
    // Copies only the given areas from the stored scene back into the frame.
    copyFramebufferArea(copyFramebuffer, frame, area, device.height(), frame);
}

void FrameReuse::clearBackground(const QRegion &area, QSize device)
{
    glClearColor(plainRoomGrey, plainRoomGrey, plainRoomGrey, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    for (const QRect &r : area) {
        // GL counts rows from the bottom; for example, at a device height of 600, a rect at y 100
        // with height 50 gives scissor y 450.
        glScissor(r.x(), device.height() - r.y() - r.height(), r.width(), r.height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Deletes the copy only in the context that made it, making that context current for the call if
// needed; names from any other context are just dropped. It resets blitChecked so the next frame
// asks again.
void FrameReuse::releaseGL()
{
    forget();
    copyValid = false;
    QOpenGLContext *own = target->glContext();
    if (copyFramebuffer && own && own == copyContext) {
        const bool wasCurrent = QOpenGLContext::currentContext() == own;
        if (!wasCurrent)
            target->makeGLCurrent();
        QOpenGLExtraFunctions *gl = own->extraFunctions();
        gl->glDeleteFramebuffers(1, &copyFramebuffer);
        gl->glDeleteRenderbuffers(1, &copyRenderbuffer);
        if (!wasCurrent)
            target->doneGLCurrent();
    }
    copyFramebuffer = copyRenderbuffer = 0;
    copySize = QSize();
    copyContext = nullptr;
    blitChecked = -1;
}
