/*
 * Keeps play time as the milliseconds of closed stretches plus the running stretch, measured on
 * the GameClock from playTimeStart; shownMs adds both.
 */
#include "gui/PlayTimeClock.h"

#include "gui/GameClock.h"
#include "network/MessageContent.h"

PlayTimeClock::PlayTimeClock(const GameClock &clock) : clock(clock) {}

qint64 PlayTimeClock::sinceStart() const
{
    // Before the first start there is no reading to measure from, so the stretch counts as zero.
    if (playTimeStart < 0)
        return 0;
    return clock.nowMs() - playTimeStart;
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
    // Already in the requested state: nothing is counted again.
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
    // playTimeCurrent keeps the last stretch while the accumulated time stays, so shownMs holds
    // the time at the stop.
    playTimeCurrent = sinceStart();
}

void PlayTimeClock::setPlaytime(const QString &playtime, bool add)
{
    if (!add) {
        playTimeText = playtime;
        return;
    }
    // Not a time of day: a game that has run a day or more counts on in hours.
    if (const std::optional<qint64> played = MessageContent::readPlayTime(playtime))
        playTimeAccumulated += *played;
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
