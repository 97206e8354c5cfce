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

#endif
