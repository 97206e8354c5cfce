#include "server/TickSchedule.h"

#include <algorithm>

TickSchedule::TickSchedule(QObject *owner, std::function<void()> tick)
    : tick(std::move(tick)), timer(owner)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, owner, [this] { runDue(); });
}

void TickSchedule::start(int intervalMs)
{
    interval = qint64(std::max(1, intervalMs)) * 1000000;
    active = true;
    done = 0;
    clock.start();
    timer.start(intervalMs);
}

void TickSchedule::stop()
{
    active = false;
    timer.stop();
}

void TickSchedule::runDue()
{
    if (!active)
        return;
    qint64 due = clock.nsecsElapsed() / interval - done;
    // A timer that fires a hair early still runs its tick.
    due = std::max<qint64>(due, 1);
    if (due > maxCatchUpTicks) {
        done += due - maxCatchUpTicks;
        due = maxCatchUpTicks;
    }
    for (qint64 i = 0; i < due && active; ++i) {
        ++done;
        tick();
    }
    if (!active)
        return;
    const qint64 wait = (done + 1) * interval - clock.nsecsElapsed();
    // Rounded to the nearest millisecond: the schedule, not this timer,
    // decides which tick runs next.
    timer.start(int(std::max<qint64>(0, (wait + 500000) / 1000000)));
}
