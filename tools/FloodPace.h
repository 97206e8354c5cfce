#ifndef BRIKWERK_TOOLS_FLOODPACE_H
#define BRIKWERK_TOOLS_FLOODPACE_H

#include <QtGlobal>

#include <algorithm>

// The rounds of a flood spread over its duration. A tick sends what fell due
// by then; after a stall (a loaded machine) at most catchUpTicks ticks' worth
// at once, so that the backlog goes out over the next ticks and not as one
// burst, which would be a flood of its own kind. Ticks go on past the
// duration until the whole count is sent.
class FloodPace
{
public:
    FloodPace(qint64 total, qint64 durationMs, qint64 tickMs, qint64 catchUpTicks = 4)
        : total(std::max<qint64>(0, total)), durationMs(std::max<qint64>(1, durationMs)),
          perTickCap(std::max<qint64>(1, (this->total * tickMs + this->durationMs - 1) /
                                             this->durationMs * catchUpTicks))
    {}

    // The rounds to send at a tick elapsedMs after the start.
    qint64 take(qint64 elapsedMs)
    {
        const qint64 elapsed = std::clamp<qint64>(elapsedMs, 0, durationMs);
        const qint64 due = total * elapsed / durationMs;
        const qint64 now = std::clamp<qint64>(due - sent, 0, perTickCap);
        sent += now;
        return now;
    }

    bool finished() const { return sent >= total; }
    qint64 sentSoFar() const { return sent; }
    qint64 largestTake() const { return perTickCap; }

private:
    qint64 total;
    qint64 durationMs;
    qint64 perTickCap;
    qint64 sent = 0;
};

#endif
