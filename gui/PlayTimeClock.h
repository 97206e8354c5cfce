#ifndef BRIKWERK_GUI_PLAYTIMECLOCK_H
#define BRIKWERK_GUI_PLAYTIMECLOCK_H

#include <QString>

class GameClock;

// The play time the head-up display shows: the milliseconds of earlier
// stretches plus those of the running one. The Client starts, pauses,
// resumes and stops it; the widget refreshes the running stretch once a
// second, so the shown time moves in whole steps with the frame counter.
class PlayTimeClock
{
public:
    explicit PlayTimeClock(const GameClock &clock);

    // From zero.
    void start();
    // Paused: the running stretch is added to the earlier ones. Resumed: a
    // new stretch begins. Pausing a clock that does not run, or resuming one
    // that runs, changes nothing, so no stretch is counted twice or lost.
    void pause(bool paused);
    // For good; the time at the stop stays shown. A second stop changes nothing.
    void stop();
    // add: the time already played (joining a running game), "hh:mm:ss" with
    // as many hours as the server counted, is added; any other text adds
    // nothing. Otherwise the text is the final play time shown after the game.
    void setPlaytime(const QString &playtime, bool add);
    // Take the running stretch's length (once a second).
    void refresh();
    // The new-game state: stopped at zero, no final text.
    void reset();

    qint64 shownMs() const { return playTimeAccumulated + playTimeCurrent; }

    bool playTimeRunning = false;
    // Milliseconds of the running stretch, as of the last refresh.
    qint64 playTimeCurrent = 0;
    // Milliseconds of the earlier stretches (a joined game's may be years).
    qint64 playTimeAccumulated = 0;
    // Clock reading at the start of the running stretch; -1 before the first start.
    qint64 playTimeStart = -1;
    QString playTimeText;

private:
    qint64 sinceStart() const;

    const GameClock &clock;
};

#endif
