#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// The main loop's clock: tick n is due n intervals after the start, measured
// on a monotonic clock. A single-shot precise timer is armed for the next due
// time after every run, so a late tick does not push the later ones back as
// a repeating timer would. Ticks that fell due while one ran late are run at
// once, up to maxCatchUpTicks; beyond that the schedule restarts from now:
// after a stall the game slows down instead of racing to catch up.
class TickSchedule
{
public:
    static constexpr qint64 maxCatchUpTicks = 5;

    // The timer is a child of owner: it follows the owner's thread.
    TickSchedule(QObject *owner, std::function<void()> tick);

    void start(int intervalMs);
    void stop();
    bool isActive() const { return active; }

private:
    void runDue();

    std::function<void()> tick;
    QTimer timer;
    QElapsedTimer clock;
    qint64 interval = 0; // nanoseconds
    qint64 done = 0;     // ticks run or given up since the start
    bool active = false;
};
