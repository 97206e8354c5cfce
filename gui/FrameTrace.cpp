#include "gui/FrameTrace.h"

#include <ctime>

std::unique_ptr<FrameTrace> FrameTrace::fromEnvironment()
{
    const QString path = qEnvironmentVariable("BRIKWERK_FRAME_TRACE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<FrameTrace>(path);
}

FrameTrace::FrameTrace(const QString &path) : file(path)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("The frame trace %s cannot be written.", qPrintable(path));
}

qint64 FrameTrace::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void FrameTrace::frameEnded(QPoint first, QPoint second)
{
    if (!file.isOpen())
        return;
    const QByteArray line = "F " + QByteArray::number(start) + ' ' + QByteArray::number(now()) +
                            ' ' + QByteArray::number(first.x()) + ' ' +
                            QByteArray::number(first.y()) + ' ' + QByteArray::number(second.x()) +
                            ' ' + QByteArray::number(second.y()) + '\n';
    file.write(line);
    // Whoever reads it does so while the game runs.
    file.flush();
}
