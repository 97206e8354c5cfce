#ifndef BRIKWERK_GUI_SOUNDSINK_H
#define BRIKWERK_GUI_SOUNDSINK_H

#include <QAudio>
#include <QObject>

#include <functional>

class QIODevice;

// One audio output that pulls raw samples (44100 Hz, mono, signed 16-bit
// little-endian) from a device, as QAudioSink does. The sound channels use
// it through this interface so a test can stand in a fake that records what
// played and finishes when told to.
class SoundSink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(QIODevice *source) = 0;
    virtual void stop() = 0;
    virtual void reset() = 0;
    virtual QAudio::State state() const = 0;

signals:
    void stateChanged(QAudio::State state);
};

using SoundSinkFactory = std::function<SoundSink *(QObject *parent)>;

// Outputs on the default audio device; without one, outputs that stay silent
// (the game goes on without sound and says nothing).
SoundSinkFactory defaultSoundSinkFactory();

#endif
