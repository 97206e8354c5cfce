#include "gui/PlayTimeClock.h"

#include "gui/GameClock.h"

#include <QTime>

PlayTimeClock::PlayTimeClock(const GameClock &clock) : clock(clock) {}

int PlayTimeClock::sinceStart() const
{
    if (playTimeStart < 0)
        return 0;
    return int(clock.nowMs() - playTimeStart);
}

void PlayTimeClock::start()
{
    playTimeRunning = true;
    playTimeStart = clock.nowMs();
    playTimeCurrent = 0;
    playTimeAccumulated = 0;
}

void PlayTimeClock::pause(bool paused)
{
    if (paused == !playTimeRunning)
        return;
    if (paused)
        playTimeAccumulated += sinceStart();
    else
        playTimeStart = clock.nowMs();
    playTimeCurrent = 0;
    playTimeRunning = !paused;
}

void PlayTimeClock::stop()
{
    if (!playTimeRunning)
        return;
    playTimeRunning = false;
    playTimeCurrent = sinceStart();
}

void PlayTimeClock::setPlaytime(const QString &playtime, bool add)
{
    if (!add) {
        playTimeText = playtime;
        return;
    }
    const QTime time = QTime::fromString(playtime, Qt::ISODate);
    if (time.isValid())
        playTimeAccumulated += time.msecsSinceStartOfDay();
}

void PlayTimeClock::refresh()
{
    if (playTimeRunning)
        playTimeCurrent = sinceStart();
}

void PlayTimeClock::reset()
{
    playTimeRunning = false;
    playTimeCurrent = 0;
    playTimeAccumulated = 0;
    playTimeText.clear();
}
