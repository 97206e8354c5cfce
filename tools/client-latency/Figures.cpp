/*
 * Reduces the game's frame trace and the relay's moves to figures: frames started in a window,
 * their mean drawing CPU time, how soon each move is drawn, the nearest-rank median and 95th
 * percentile, and CPU time and load read from /proc. The range queries binary-search the trace, so
 * they rely on readFrameTrace sorting it by start.
 */
#include "Figures.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>
#include <unistd.h>

std::vector<TracedFrame> readFrameTrace(const QString &path)
{
    std::vector<TracedFrame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        // Other lines are skipped; a seven-field line leaves cpuNs at -1, and the fifth and sixth
        // fields are not read here.
        if ((fields.size() != 7 && fields.size() != 8) || fields.at(0) != "F")
            continue;
        TracedFrame frame;
        frame.start = fields.at(1).toLongLong();
        frame.end = fields.at(2).toLongLong();
        frame.first = QPoint(fields.at(3).toInt(), fields.at(4).toInt());
        if (fields.size() == 8)
            frame.cpuNs = fields.at(7).toLongLong();
        frames.push_back(frame);
    }
    std::sort(frames.begin(), frames.end(),
              [](const TracedFrame &a, const TracedFrame &b) { return a.start < b.start; });
    return frames;
}

namespace {

std::vector<TracedFrame>::const_iterator firstStartedAfter(const std::vector<TracedFrame> &frames,
                                                           qint64 ns)
{
    // The first frame whose start is after ns, or end when there is none.
    return std::upper_bound(frames.begin(), frames.end(), ns,
                            [](qint64 t, const TracedFrame &f) { return t < f.start; });
}

} // namespace

int framesStartedIn(const std::vector<TracedFrame> &frames, qint64 from, qint64 to)
{
    // Searching from ns - 1 turns "after" into "at or after" for whole nanoseconds, which gives
    // [from, to): a frame starting at from counts, one starting at to does not.
    const auto begin = firstStartedAfter(frames, from - 1);
    const auto end = firstStartedAfter(frames, to - 1);
    return int(end - begin);
}

double drawingCpuMs(const std::vector<TracedFrame> &frames, qint64 from, qint64 to)
{
    const auto end = firstStartedAfter(frames, to - 1);
    qint64 sum = 0;
    int counted = 0;
    for (auto frame = firstStartedAfter(frames, from - 1); frame != end; ++frame) {
        // One frame without a cost makes the whole window unknown, as does an empty window.
        if (frame->cpuNs < 0)
            return -1;
        sum += frame->cpuNs;
        ++counted;
    }
    return counted ? double(sum) / counted / 1e6 : -1;
}

MoveFigures matchMoves(const std::vector<ArrivedMove> &moves,
                       const std::vector<TracedFrame> &frames)
{
    constexpr int framesLooked = 10;
    constexpr std::size_t laterMovesLooked = 50;
    MoveFigures result;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const ArrivedMove &move = moves[i];
        // A frame that starts at the very nanosecond of the arrival is not looked at.
        auto frame = firstStartedAfter(frames, move.ns);
        bool shown = false;
        for (int k = 1; k <= framesLooked && frame != frames.end(); ++k, ++frame) {
            // Moves up to 50 places on that arrived before this frame started also count: a frame
            // showing where a later move put the block shows this move overtaken. k is 1 for the
            // first frame looked at.
            for (std::size_t j = i; j < moves.size() && j < i + laterMovesLooked; ++j) {
                if (moves[j].ns >= frame->start)
                    break;
                if (moves[j].position == frame->first) {
                    shown = true;
                    break;
                }
            }
            if (shown) {
                result.frames.push_back(k);
                result.ms.push_back(double(frame->end - move.ns) / 1e6);
                break;
            }
        }
        if (!shown)
            ++result.unseen;
    }
    return result;
}

Summary summarise(std::vector<double> values)
{
    Summary summary;
    summary.count = int(values.size());
    if (values.empty())
        return summary;
    std::sort(values.begin(), values.end());
    const auto rank = [&](double p) {
        // Nearest rank: with four values the median is the second (ceil(2) - 1 = 1) and the 95th
        // percentile the fourth (ceil(3.8) - 1 = 3).
        const auto index = std::size_t(std::ceil(p * double(values.size()))) - 1;
        return values[std::min(index, values.size() - 1)];
    };
    summary.median = rank(0.5);
    summary.p95 = rank(0.95);
    return summary;
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces and parentheses: the fields follow
    // its last ')'. Then state is the first, utime the 12th, stime the 13th.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // close + 2 skips the ')' and the space after it.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields.at(11).toLongLong() + fields.at(12).toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}
