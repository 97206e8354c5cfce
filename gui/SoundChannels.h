#ifndef BRIKWERK_GUI_SOUNDCHANNELS_H
#define BRIKWERK_GUI_SOUNDCHANNELS_H

#include "gui/SoundSink.h"

#include <QFile>
#include <QObject>

// The three sounds of the game, each on a channel of its own (a buffer on
// the embedded samples and an output), so different sounds overlap freely,
// while a sound asked for again while it plays is queued and played again
// right after itself. Callers decide whether sounds are wanted at all.
class SoundChannels : public QObject
{
    Q_OBJECT

public:
    enum Channel
    {
        Land = 0,
        Point = 1,
        User = 2
    };
    static constexpr int channelCount = 3;

    SoundChannels(const SoundSinkFactory &factory, QObject *parent = nullptr);

    // Start the channel whose buffer this is, or queue one replay while it
    // plays. A buffer of no channel is ignored.
    void playSound(QIODevice *buffer);
    // A channel's output changed state: at the end of the data it plays a
    // queued replay or falls silent.
    void audioFinished(int id);

    // Closed while the channel is silent, open while it plays.
    QFile soundBuffers[channelCount];
    SoundSink *audioOutputs[channelCount];
    // Plays asked for while the channel was busy.
    int pendingReplays[channelCount] = {0, 0, 0};

private:
    void silence(int id);
};

#endif
