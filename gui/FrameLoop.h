#ifndef BRIKWERK_GUI_FRAMELOOP_H
#define BRIKWERK_GUI_FRAMELOOP_H

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// When the game's widget draws a frame.
//
// A running game is drawn continuously. Everything else (menus, forms, the
// lobby, the intro, message screens) is drawn only after something happened
// that may change the picture - any event of the program other than the
// loop's own (input, a timer, a network message, a window event) - and never
// faster than the display refreshes. Nothing is drawn while the window is not
// on screen (unmapped or minimised); drawing resumes when it is shown.
//
// The frame is drawn by the loop's own timer slot, synchronously: the event
// loop serves the network sockets before its timers, so whatever arrived
// while the last frame was drawn is read and applied before the next one.
class FrameLoop : public QObject
{
    Q_OBJECT

public:
    // Draws one frame now.
    using Draw = std::function<void()>;
    // Whether the picture changes by itself (a running game).
    using Continuous = std::function<bool()>;

    // The loop drives the widget's frame timer (whose timeout the widget
    // passes to tick()).
    FrameLoop(QWidget *widget, QTimer &timer, Draw draw, Continuous continuous);
    ~FrameLoop() override;

    void start();
    bool isRunning() const { return running; }
    // The timer runs: the loop is started and the window is on screen.
    bool isTicking() const { return timer.isActive(); }

    // Vertical sync paces the frames already; without it the loop caps the
    // frames that are not continuous at the display's rate.
    void setPacedBySwap(bool on) { pacedBySwap = on; }
    // Something changed the picture (also done by any event of the program).
    void markDirty() { dirty = true; }
    // Events of this object change nothing a still screen shows (the frame
    // rate's own clock, say).
    void ignoreEventsOf(const QObject *object) { ignored.append(object); }

    // The timer interval in ms: 0 for a continuous picture or one paced by the
    // swap, else a whole display period (never more frames than refreshes).
    static int intervalFor(bool continuous, bool pacedBySwap, double refreshRate);

    // The timer's slot: draws a frame when one is due.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowShown() const;
    double refreshRate() const;

    QWidget *widget;
    QTimer &timer;
    Draw draw;
    Continuous continuous;
    QList<const QObject *> ignored;
    bool running = false;
    bool pacedBySwap = false;
    bool dirty = true;
    bool drawing = false;
};

#endif
