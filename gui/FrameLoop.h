#ifndef BRIKWERK_GUI_FRAMELOOP_H
#define BRIKWERK_GUI_FRAMELOOP_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// When the game's widget draws a frame.
//
// Only a running game (falling blocks) is drawn back to back. Everything else
// (menus, forms, the lobby, a paused or ended game, the intro, message
// screens) is drawn only after something happened that may change the
// picture - an event of the program other than the loop's own and those of
// the timers it is told to ignore (input, a timer, a network message, a window
// event), markDirty(), or a frame that leaves the picture still moving - and
// never more often than the display refreshes,
// whether the swap waits for the display or not, nor than the animation on the
// screen steps. Between changes the timer rests. Nothing is drawn while the
// window is not on screen (unmapped or minimised); drawing resumes when it is
// shown.
//
// The frame is drawn by the loop's own timer slot, synchronously: the event
// loop serves the network sockets before its timers, so whatever arrived
// while the last frame was drawn is read and applied before the next one;
// between frames drawn back to back, input read from the window system is
// handed out before the next frame too.
class FrameLoop : public QObject
{
    Q_OBJECT

public:
    // Draws one frame now.
    using Draw = std::function<void()>;
    // Whether the picture changes by itself (a running game).
    using Continuous = std::function<bool()>;

    // The loop drives the widget's frame timer (whose timeout the widget
    // passes to tick()). The loop stops for good when the timer is destroyed.
    FrameLoop(QWidget *widget, QTimer &timer, Draw draw, Continuous continuous);
    ~FrameLoop() override;

    void start();
    bool isRunning() const { return running; }
    // The timer runs: a frame is due or may be.
    bool isTicking() const { return running && timer->isActive(); }

    // Something the current screen shows has changed (also done by any event
    // of the program that is not ignored).
    void markDirty();
    // Events of this object change nothing by themselves: the frame rate's
    // clock, or an animation's timer whose slot calls markDirty() only while
    // its animation is on the screen.
    void ignoreEventsOf(const QObject *object) { ignored.append(object); }
    // The period in ms of the animation on the screen, 0 for none: other
    // changes wait for its next step, so that a screen gets no more frames
    // than its animation makes.
    using Pace = std::function<int()>;
    void setAnimationPace(Pace pace) { animationPace = std::move(pace); }
    // Whether the picture still moves by itself after the frame just drawn,
    // for a while and without a timer of its own (a points popup rising):
    // each such frame is a change, so the next follows at a still screen's
    // spacing until it no longer moves.
    using Moving = std::function<bool()>;
    void setMoving(Moving moving) { this->moving = std::move(moving); }

    // The timer interval in ms: 0 for a continuous picture, else a whole
    // display period (never more frames than refreshes). An unknown rate is
    // taken for 60 Hz; an absurd one is bounded to 24-1000 Hz.
    static int intervalFor(bool continuous, double refreshRate);
    static constexpr double lowestRefreshRate = 24.0;

    // The timer's slot: draws a frame when one is due.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowShown() const;
    double refreshRate() const;
    // The least time between two frames of a still screen: a display period,
    // or the animation's if longer.
    int stillSpacing() const;
    // Starts the resting timer so that the next frame comes a display period
    // after the last one at the earliest.
    void wake();
    void detach();

    QWidget *widget;
    QTimer *timer;
    Draw draw;
    Continuous continuous;
    Pace animationPace;
    Moving moving;
    QList<const QObject *> ignored;
    QElapsedTimer sinceFrame;
    bool running = false;
    // Stopped because the window is off the screen: only its return wakes it.
    bool hidden = false;
    bool dirty = true;
    bool drawing = false;
};

#endif
