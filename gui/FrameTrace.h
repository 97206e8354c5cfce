#ifndef BRIKWERK_GUI_FRAMETRACE_H
#define BRIKWERK_GUI_FRAMETRACE_H

#include <QFile>
#include <QPoint>
#include <QString>

#include <memory>

// When frames are drawn and what they show of the own blocks, for measuring
// the game from outside (how long a move takes to reach the screen). Off
// unless BRIKWERK_FRAME_TRACE names a file: then one line per frame,
//   F <start> <end> <x0> <y0> <x1> <y1> [<cpu>]
// the frame's start and end on the system's monotonic clock in ns, and the
// position (units) of local player 0's and 1's falling block as drawn. With
// BRIKWERK_FRAME_COST=1 as well, the GL work before and after the frame's
// drawing is waited for, and <cpu> is the CPU time in ns that the whole
// process (the renderer's threads included) spent drawing it: the frame's
// own cost, without showing it on the screen, which follows.
class FrameTrace
{
public:
    // The trace the environment asks for; null when it asks for none.
    static std::unique_ptr<FrameTrace> fromEnvironment();
    explicit FrameTrace(const QString &path, bool cost = false);

    // The system's monotonic clock in ns, as the lines give it.
    static qint64 now();
    // CPU time of the whole process in ns.
    static qint64 processCpu();

    // With the widget's context current.
    void frameStarted();
    void frameEnded(QPoint first, QPoint second);

private:
    QFile file;
    bool cost;
    qint64 start = 0;
    qint64 cpuStart = 0;
};

#endif
