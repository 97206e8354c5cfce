/*
 * Writes the frame trace, one line per frame. fromEnvironment() makes a trace only when a path is
 * set. frameStarted() stamps the start and, with cost on, the process CPU time once earlier GL
 * work has finished. frameEnded() appends the line and flushes it.
 */
#include "gui/FrameTrace.h"

#include <QtGui/qopengl.h>

#include <ctime>

std::unique_ptr<FrameTrace> FrameTrace::fromEnvironment()
{
    const QString path = qEnvironmentVariable("BRIKWERK_FRAME_TRACE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<FrameTrace>(path,
                                        qEnvironmentVariableIntValue("BRIKWERK_FRAME_COST") == 1);
}

FrameTrace::FrameTrace(const QString &path, bool cost) : file(path), cost(cost)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("The frame trace %s cannot be written.", qPrintable(path));
}

qint64 FrameTrace::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds scaled to ns plus the ns part; the monotonic clock keeps start and end
    // comparable even when the wall clock is set.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 FrameTrace::processCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void FrameTrace::frameStarted()
{
    if (cost) {
        // Waiting for queued GL work first keeps the cost of earlier frames out of this frame's
        // CPU count.
        glFinish();
        cpuStart = processCpu();
    }
    start = now();
}

void FrameTrace::frameEnded(QPoint first, QPoint second)
{
    // A file that failed to open gets nothing, though frameStarted() still stamps.
    if (!file.isOpen())
        return;
    QByteArray line = "F " + QByteArray::number(start) + ' ' + QByteArray::number(now()) + ' ' +
                      QByteArray::number(first.x()) + ' ' + QByteArray::number(first.y()) + ' ' +
                      QByteArray::number(second.x()) + ' ' + QByteArray::number(second.y());
    if (cost) {
        glFinish();
        line += ' ' + QByteArray::number(processCpu() - cpuStart);
    }
    line += '\n';
    file.write(line);
    // Whoever reads it does so while the game runs.
    file.flush();
}
