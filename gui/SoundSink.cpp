/*
 * Builds the audio outputs the sound channels play through. The factory it returns asks for the
 * default output device with a 44100 Hz, mono, 16-bit integer format. When such a device exists it
 * wraps a QAudioSink; otherwise it gives an output that plays nothing.
 */
#include "gui/SoundSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace {

class AudioSinkOutput : public SoundSink
{
public:
    AudioSinkOutput(const QAudioDevice &device, const QAudioFormat &format, QObject *parent)
        : SoundSink(parent), sink(new QAudioSink(device, format, this))
    {
        // Forwarding the sink's state changes lets anyone connected to the SoundSink interface
        // hear when playback stops or goes idle.
        connect(sink, &QAudioSink::stateChanged, this, &SoundSink::stateChanged);
    }

    void start(QIODevice *source) override { sink->start(source); }
    void stop() override { sink->stop(); }
    void reset() override { sink->reset(); }
    QAudio::State state() const override { return sink->state(); }

private:
    QAudioSink *sink;
};

class SilentOutput : public SoundSink
{
public:
    using SoundSink::SoundSink;

    void start(QIODevice *) override {}
    void stop() override {}
    void reset() override {}
    QAudio::State state() const override { return QAudio::StoppedState; }
};

} // namespace

SoundSinkFactory defaultSoundSinkFactory()
{
    return [](QObject *parent) -> SoundSink * {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // A missing device or an unsupported format yields an output that stays stopped and never
        // emits stateChanged.
        if (device.isNull() || !device.isFormatSupported(format))
            return new SilentOutput(parent);
        return new AudioSinkOutput(device, format, parent);
    };
}
