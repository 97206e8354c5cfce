#include "gui/SoundChannels.h"

SoundChannels::SoundChannels(const SoundSinkFactory &factory, QObject *parent) : QObject(parent)
{
    static const char *const resources[channelCount] = {":/sounds/land", ":/sounds/point",
                                                        ":/sounds/user"};
    for (int id = 0; id < channelCount; ++id) {
        soundBuffers[id].setFileName(QLatin1String(resources[id]));
        audioOutputs[id] = factory(this);
        connect(audioOutputs[id], &SoundSink::stateChanged, this,
                [this, id] { audioFinished(id); });
    }
}

void SoundChannels::playSound(QIODevice *buffer)
{
    int id = 0;
    while (id < channelCount && buffer != &soundBuffers[id])
        ++id;
    if (id == channelCount)
        return;
    SoundSink *output = audioOutputs[id];
    if (output->state() == QAudio::ActiveState) {
        ++pendingReplays[id];
        return;
    }
    // An output that failed earlier may have left the buffer open: start it
    // from the beginning instead of opening it twice.
    if (soundBuffers[id].isOpen())
        soundBuffers[id].reset();
    else if (!soundBuffers[id].open(QIODevice::ReadOnly))
        return;
    output->start(&soundBuffers[id]);
    // No device, or the output refused to start: silence, and the channel
    // stays ready for the next try.
    if (output->state() == QAudio::StoppedState)
        silence(id);
}

void SoundChannels::audioFinished(int id)
{
    if (id < 0 || id >= channelCount)
        return;
    SoundSink *output = audioOutputs[id];
    if (output->state() != QAudio::IdleState)
        return;
    if (pendingReplays[id] > 0) {
        soundBuffers[id].reset();
        output->start(&soundBuffers[id]);
        --pendingReplays[id];
        if (output->state() == QAudio::StoppedState)
            silence(id);
        return;
    }
    output->stop();
    output->reset();
    soundBuffers[id].close();
}

void SoundChannels::silence(int id)
{
    pendingReplays[id] = 0;
    soundBuffers[id].close();
}
