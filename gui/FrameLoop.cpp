#include "gui/FrameLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

FrameLoop::FrameLoop(QWidget *widget, QTimer &timer, Draw draw, Continuous continuous)
    : QObject(widget), widget(widget), timer(timer), draw(std::move(draw)),
      continuous(std::move(continuous))
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(0);
    // Every event of the program passes here first: any of them may change
    // what a still screen shows.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FrameLoop::~FrameLoop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void FrameLoop::start()
{
    running = true;
    dirty = true;
    timer.start();
}

int FrameLoop::intervalFor(bool continuous, bool pacedBySwap, double refreshRate)
{
    if (continuous || pacedBySwap)
        return 0;
    // A screen that reports no rate is taken for the common 60 Hz.
    const double rate =
        std::isfinite(refreshRate) && refreshRate > 0.0 ? std::min(refreshRate, 1000.0) : 60.0;
    return int(std::ceil(1000.0 / rate));
}

void FrameLoop::tick()
{
    if (!running)
        return;
    // Nothing to draw for: the timer rests until the window is shown again.
    if (!windowShown()) {
        timer.stop();
        return;
    }
    const bool always = continuous();
    const int interval = intervalFor(always, pacedBySwap, refreshRate());
    if (timer.interval() != interval)
        timer.setInterval(interval);
    if (!always && !dirty)
        return;
    dirty = false;
    drawing = true;
    draw();
    drawing = false;
}

bool FrameLoop::windowShown() const
{
    if (!widget->isVisible())
        return false;
    const QWindow *window = widget->window()->windowHandle();
    return window && window->isExposed();
}

double FrameLoop::refreshRate() const
{
    const QScreen *screen = widget->screen();
    return screen ? screen->refreshRate() : 0.0;
}

bool FrameLoop::eventFilter(QObject *watched, QEvent *event)
{
    // The frame's own doings and the loop's own timer change nothing.
    if (drawing || watched == &timer || ignored.contains(watched))
        return false;
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        return false;
    case QEvent::Expose:
    case QEvent::Show:
        dirty = true;
        if (running && !timer.isActive())
            timer.start();
        return false;
    default:
        dirty = true;
        return false;
    }
}
