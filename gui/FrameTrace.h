#ifndef BRIKWERK_GUI_FRAMETRACE_H
#define BRIKWERK_GUI_FRAMETRACE_H

#include <QFile>
#include <QPoint>
#include <QString>

#include <memory>

// When frames are drawn and what they show of the own blocks, for measuring
// the game from outside (how long a move takes to reach the screen). Off
// unless BRIKWERK_FRAME_TRACE names a file: then one line per frame,
//   F <start> <end> <x0> <y0> <x1> <y1>
// the frame's start and end on the system's monotonic clock in ns, and the
// position (units) of local player 0's and 1's falling block as drawn.
class FrameTrace
{
public:
    // The trace the environment asks for; null when it asks for none.
    static std::unique_ptr<FrameTrace> fromEnvironment();
    explicit FrameTrace(const QString &path);

    // The system's monotonic clock in ns, as the lines give it.
    static qint64 now();

    void frameStarted() { start = now(); }
    void frameEnded(QPoint first, QPoint second);

private:
    QFile file;
    qint64 start = 0;
};

#endif
