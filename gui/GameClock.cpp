/*
 * Gives the process one steady clock, counting from its first use, and freezes a HeldClock at its
 * source's current reading.
 */
#include "gui/GameClock.h"

#include <QElapsedTimer>

namespace {

class SteadyClock : public GameClock
{
public:
    SteadyClock() { timer.start(); }
    qint64 nowMs() const override { return timer.elapsed(); }

private:
    QElapsedTimer timer;
};

} // namespace

const GameClock &GameClock::steady()
{
    static const SteadyClock clock;
    return clock;
}

void HeldClock::hold()
{
    heldMs = source.nowMs();
    held = true;
}
