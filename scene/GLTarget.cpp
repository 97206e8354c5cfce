#include "scene/GLTarget.h"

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

bool WidgetTarget::keptFramebuffer(GLuint *name)
{
    *name = widget->defaultFramebufferObject();
    return keepsLastFrame();
}

QSize WidgetTarget::deviceSize() const
{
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
