#include "gui/FrameLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

FrameLoop::FrameLoop(QWidget *widget, QTimer &timer, Draw draw, Continuous continuous)
    : QObject(widget), widget(widget), timer(&timer), draw(std::move(draw)),
      continuous(std::move(continuous))
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(0);
    // The timer is the widget's member and goes before this child of the
    // widget: from then on no event may reach a loop without its timer.
    connect(&timer, &QObject::destroyed, this, [this] {
        detach();
        this->timer = nullptr;
    });
    // Every event of the program passes here first: any of them may change
    // what a still screen shows.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FrameLoop::~FrameLoop()
{
    detach();
}

void FrameLoop::detach()
{
    running = false;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void FrameLoop::start()
{
    if (!timer)
        return;
    running = true;
    hidden = false;
    dirty = true;
    timer->start(0);
}

int FrameLoop::intervalFor(bool continuous, double refreshRate)
{
    if (continuous)
        return 0;
    // A screen that reports no rate is taken for the common 60 Hz; a broken
    // mode that reports a few Hz must not slow the cursor and hovering down.
    const double rate = std::isfinite(refreshRate) && refreshRate > 0.0
                            ? std::clamp(refreshRate, lowestRefreshRate, 1000.0)
                            : 60.0;
    return int(std::ceil(1000.0 / rate));
}

void FrameLoop::markDirty()
{
    dirty = true;
    wake();
}

void FrameLoop::wake()
{
    if (!running || hidden || timer->isActive())
        return;
    const qint64 spacing = stillSpacing();
    const qint64 since = sinceFrame.isValid() ? sinceFrame.elapsed() : spacing;
    timer->start(int(std::clamp<qint64>(spacing - since, 0, spacing)));
}

int FrameLoop::stillSpacing() const
{
    const int period = intervalFor(false, refreshRate());
    return animationPace ? std::max(period, animationPace()) : period;
}

void FrameLoop::tick()
{
    if (!running)
        return;
    // Nothing to draw for: the timer rests until the window is shown again.
    if (!windowShown()) {
        hidden = true;
        timer->stop();
        return;
    }
    bool always = continuous();
    if (always) {
        // Frames back to back leave the event loop one turn between them;
        // input that turn reads from the window system would be handed out
        // in the next, after another frame. It is served before this one.
        const QPointer<FrameLoop> self(this);
        for (int turn = 0; turn < 2 && self && running; ++turn)
            QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        if (!self || !running)
            return;
        always = continuous();
    }
    // A still picture: the timer rests until something changes (wake()).
    if (!always && !dirty) {
        timer->stop();
        return;
    }
    const int interval = always ? 0 : stillSpacing();
    if (timer->interval() != interval)
        timer->setInterval(interval);
    dirty = false;
    sinceFrame.start();
    drawing = true;
    draw();
    drawing = false;
    if (!always && moving && moving())
        dirty = true;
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
    if (drawing || watched == timer || ignored.contains(watched))
        return false;
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        return false;
    case QEvent::Expose:
    case QEvent::Show:
        // The window may be back: look again.
        hidden = false;
        markDirty();
        return false;
    default:
        markDirty();
        return false;
    }
}
