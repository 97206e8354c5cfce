#pragma once

// What the latency tool computes from its records: the game's frame trace
// read back, moves matched to the first frame that shows them, medians and
// 95th percentiles, and a process's CPU time.

#include <QPoint>
#include <QString>

#include <vector>

// One line of the frame trace (BRIKWERK_FRAME_TRACE).
struct TracedFrame
{
    qint64 start = 0;
    qint64 end = 0;
    QPoint first; // local player 0's falling block as drawn
    qint64 cpuNs = -1; // the drawing's CPU time (BRIKWERK_FRAME_COST), -1 unknown
};

std::vector<TracedFrame> readFrameTrace(const QString &path);

// Frames that started in [from, to).
int framesStartedIn(const std::vector<TracedFrame> &frames, qint64 from, qint64 to);
// Their drawing's mean CPU time in ms; -1 when the trace has none.
double drawingCpuMs(const std::vector<TracedFrame> &frames, qint64 from, qint64 to);

// A move of the own block as it reached the client.
struct ArrivedMove
{
    qint64 ns = 0;
    QPoint position;
};

struct MoveFigures
{
    std::vector<double> ms;  // arrival to the end of the frame that shows it
    std::vector<int> frames; // frames started after the arrival, that one included
    int unseen = 0;          // no frame of the next ten showed it
};

// Each move is shown by the first frame started after it arrived whose block
// stands where that move or a later one (arrived before the frame started)
// put it.
MoveFigures matchMoves(const std::vector<ArrivedMove> &moves,
                       const std::vector<TracedFrame> &frames);

struct Summary
{
    int count = 0;
    double median = 0;
    double p95 = 0;
};

// Nearest-rank median and 95th percentile.
Summary summarise(std::vector<double> values);

// utime + stime of a process in seconds; negative when it cannot be read.
double cpuSeconds(qint64 pid);

// The first three fields of /proc/loadavg.
QString loadAverage();
