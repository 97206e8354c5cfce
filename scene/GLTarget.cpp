/*
 * Implements the two helpers the frame targets share, and the target over a QOpenGLWidget.
 * startLikeWidget gives a painter on another device the pen, background and font it would get on
 * the style widget. copyFramebufferArea blits rectangles between framebuffers in the current
 * context, turning top-left rectangles into GL's bottom-up rows. WidgetTarget passes each call on
 * to its widget, with frame keeping mapped onto the widget's partial update.
 */
#include "scene/GLTarget.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWindow>

void startLikeWidget(QPainter &painter, const GLTarget &target)
{
    // QPainter::begin takes these from a widget, not from another device.
    const QWidget &widget = target.styleWidget();
    painter.setPen(QPen(widget.palette().brush(widget.foregroundRole()), 1));
    painter.setBackground(widget.palette().brush(widget.backgroundRole()));
    painter.setFont(widget.font());
}

void copyFramebufferArea(GLuint from, GLuint to, const QRegion &area, int height, GLuint restore)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // With no current context nothing is copied and no binding changes.
    if (!context)
        return;
    QOpenGLExtraFunctions *gl = context->extraFunctions();
    // An enabled scissor test would clip each blit to the last scissor box.
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    for (const QRect &r : area) {
        // Example: height 600 with a rectangle at y 10, 50 high gives rows 540 to 590, counted
        // from the bottom.
        const int bottom = height - r.y() - r.height();
        gl->glBlitFramebuffer(r.x(), bottom, r.x() + r.width(), bottom + r.height(), r.x(), bottom,
                              r.x() + r.width(), bottom + r.height(), GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
    }
    // Binds both the read and the draw framebuffer to restore.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, restore);
}

QOpenGLContext *WidgetTarget::glContext() const
{
    return widget->context();
}

void WidgetTarget::makeGLCurrent()
{
    widget->makeCurrent();
}

void WidgetTarget::doneGLCurrent()
{
    widget->doneCurrent();
}

GLuint WidgetTarget::frameFramebuffer() const
{
    return widget->defaultFramebufferObject();
}

QSize WidgetTarget::deviceSize() const
{
    // Each side is rounded: a width of 101 at ratio 1.5 gives 152.
    const qreal ratio = widget->devicePixelRatioF();
    return QSize(qRound(widget->width() * ratio), qRound(widget->height() * ratio));
}

int WidgetTarget::logicalHeight() const
{
    return widget->height();
}

QPaintDevice *WidgetTarget::overlayDevice()
{
    return widget;
}

const QWidget &WidgetTarget::styleWidget() const
{
    return *widget;
}

void WidgetTarget::setKeepFrames(bool on)
{
    widget->setUpdateBehavior(on ? QOpenGLWidget::PartialUpdate : QOpenGLWidget::NoPartialUpdate);
}

bool WidgetTarget::keepsLastFrame() const
{
    return widget->updateBehavior() == QOpenGLWidget::PartialUpdate;
}

QWindow *WidgetTarget::swapWindow() const
{
    return widget->window()->windowHandle();
}
