// The three sound channels over outputs that play nothing: replays queue
// behind a playing sound, different sounds overlap, a channel without a
// working output stays silent and usable, and the real outputs without an
// audio device keep quiet.

#include "GuiFakes.h"
#include "gui/SoundChannels.h"
#include "resources/ClientResources.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QMediaDevices>
#include <QTest>

namespace {

struct Rig
{
    QList<FakeSoundSink *> sinks;
    SoundChannels channels{fakeSoundSinks(&sinks)};
    FakeSoundSink &sink(int id) { return *sinks.at(id); }
};

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initClientResources(); }

    void requestsWhilePlayingPlayInTurn()
    {
        Rig rig;
        QIODevice *point = &rig.channels.soundBuffers[SoundChannels::Point];
        // Three rows cleared at once: the point sound three times, one
        // after the other.
        rig.channels.playSound(point);
        rig.channels.playSound(point);
        rig.channels.playSound(point);
        QCOMPARE(rig.sink(1).started.size(), 1);
        QCOMPARE(rig.channels.pendingReplays[1], 2);
        rig.sink(1).finish();
        QCOMPARE(rig.sink(1).started.size(), 2);
        rig.sink(1).finish();
        QCOMPARE(rig.sink(1).started.size(), 3);
        QCOMPARE(rig.channels.pendingReplays[1], 0);
        rig.sink(1).finish();
        QCOMPARE(rig.sink(1).started.size(), 3);
        QVERIFY(!point->isOpen());
        QCOMPARE(rig.sink(1).state(), QAudio::StoppedState);
        // Every play began at the start of the samples.
        QCOMPARE(rig.sink(1).startedOpen, (QList<bool>{true, true, true}));
        QCOMPARE(rig.sink(1).started.first(), QString(":/sounds/point"));
    }

    void differentSoundsOverlap()
    {
        Rig rig;
        rig.channels.playSound(&rig.channels.soundBuffers[SoundChannels::Point]);
        rig.channels.playSound(&rig.channels.soundBuffers[SoundChannels::Land]);
        QCOMPARE(rig.sink(0).state(), QAudio::ActiveState);
        QCOMPARE(rig.sink(1).state(), QAudio::ActiveState);
        QCOMPARE(rig.channels.pendingReplays[0], 0);
        QCOMPARE(rig.channels.pendingReplays[1], 0);
        QCOMPARE(rig.sink(0).started, QList<QString>{":/sounds/land"});
    }

    void silentChannelCanPlayAgain()
    {
        Rig rig;
        QIODevice *user = &rig.channels.soundBuffers[SoundChannels::User];
        rig.channels.playSound(user);
        rig.sink(2).finish();
        rig.channels.playSound(user);
        QCOMPARE(rig.sink(2).started.size(), 2);
        QCOMPARE(rig.sink(2).startedOpen, (QList<bool>{true, true}));
    }

    void foreignBufferAndIdsIgnored()
    {
        Rig rig;
        QBuffer other;
        rig.channels.playSound(&other);
        rig.channels.playSound(nullptr);
        rig.channels.audioFinished(-1);
        rig.channels.audioFinished(3);
        for (FakeSoundSink *sink : rig.sinks)
            QVERIFY(sink->started.isEmpty());
    }

    void refusedOutputIsSilence()
    {
        // No device: every start fails at once. Nothing is queued, the buffer
        // is closed again, and the channel answers the next request the same
        // way instead of failing to open an open buffer.
        Rig rig;
        rig.sink(0).refuse = true;
        QIODevice *land = &rig.channels.soundBuffers[SoundChannels::Land];
        for (int i = 0; i < 3; ++i) {
            rig.channels.playSound(land);
            QVERIFY(!land->isOpen());
            QCOMPARE(rig.channels.pendingReplays[0], 0);
        }
        rig.sink(0).refuse = false;
        rig.channels.playSound(land);
        QCOMPARE(rig.sink(0).started.size(), 1);
        QCOMPARE(rig.sink(0).startedOpen.first(), true);
    }

    void realOutputsWithoutDevice()
    {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has an audio device");
        SoundChannels channels(defaultSoundSinkFactory());
        for (int id = 0; id < SoundChannels::channelCount; ++id) {
            channels.playSound(&channels.soundBuffers[id]);
            channels.playSound(&channels.soundBuffers[id]);
            QCOMPARE(channels.audioOutputs[id]->state(), QAudio::StoppedState);
            QCOMPARE(channels.pendingReplays[id], 0);
            QVERIFY(!channels.soundBuffers[id].isOpen());
        }
    }
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
