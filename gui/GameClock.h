#ifndef BRIKWERK_GUI_GAMECLOCK_H
#define BRIKWERK_GUI_GAMECLOCK_H

#include <QtGlobal>

// A monotonic millisecond clock. The widget's timed values (play time, and
// what the screens age by time) read it through this interface, so a test
// can move time by hand.
class GameClock
{
public:
    virtual ~GameClock() = default;
    virtual qint64 nowMs() const = 0;

    // Milliseconds since the first call in this process.
    static const GameClock &steady();
};

// A clock that stands still while held: a frame that paints its overlay more
// than once (to find what changed, then on the screen) paints the timed
// values (points popups, chat lines) for one moment each time.
class HeldClock : public GameClock
{
public:
    explicit HeldClock(const GameClock &source) : source(source) {}
    qint64 nowMs() const override { return held ? heldMs : source.nowMs(); }
    // From now until release(), the time read now.
    void hold();
    void release() { held = false; }

private:
    const GameClock &source;
    qint64 heldMs = 0;
    bool held = false;
};

#endif
