#ifndef BRIKWERK_TESTS_GUI_GUIFAKES_H
#define BRIKWERK_TESTS_GUI_GUIFAKES_H

#include "gui/DisplayModes.h"
#include "gui/GameClock.h"
#include "gui/SoundSink.h"

#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

// A clock the test moves by hand.
class FakeClock : public GameClock
{
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1000;
};

// An audio output that plays nothing: it records what it was started on
// and goes idle (the end of the data) when the test says so. With
// `refuse` set it fails to start, as an output without a device does.
class FakeSoundSink : public SoundSink
{
public:
    using SoundSink::SoundSink;

    void start(QIODevice *source) override
    {
        if (refuse) {
            setState(QAudio::StoppedState);
            return;
        }
        const auto *file = qobject_cast<const QFile *>(source);
        started.append(file ? file->fileName() : QString());
        startedOpen.append(source->isOpen() && source->pos() == 0);
        setState(QAudio::ActiveState);
    }
    void stop() override { setState(QAudio::StoppedState); }
    void reset() override {}
    QAudio::State state() const override { return current; }

    // The whole buffer has been played.
    void finish() { setState(QAudio::IdleState); }

    bool refuse = false;
    QList<QString> started;
    // Each start found its source open and at its beginning.
    QList<bool> startedOpen;

private:
    void setState(QAudio::State state)
    {
        if (state == current)
            return;
        current = state;
        emit stateChanged(state);
    }

    QAudio::State current = QAudio::StoppedState;
};

// Display modes in memory: a list, a current mode, and a record of every
// change asked for.
class FakeDisplayModes : public DisplayModes
{
public:
    explicit FakeDisplayModes(QList<DisplayMode> list, int currentIndex = 0)
        : list(std::move(list)), desktop(this->list.value(currentIndex)), now(desktop)
    {}
    ~FakeDisplayModes() override
    {
        if (restoredAtEnd)
            *restoredAtEnd = (now == desktop);
    }

    QList<DisplayMode> modes() override { return list; }
    DisplayMode current() override { return now; }
    bool apply(const DisplayMode &mode) override
    {
        applied.append(mode);
        if (refuse)
            return false;
        now = mode;
        return true;
    }
    void restore() override
    {
        ++restores;
        now = desktop;
    }

    QList<DisplayMode> list;
    DisplayMode desktop;
    DisplayMode now;
    QList<DisplayMode> applied;
    int restores = 0;
    bool refuse = false;
    // Set at destruction: whether the desktop mode was back by then.
    bool *restoredAtEnd = nullptr;
};

// Makes silent fake outputs for the widget's sound channels; each one made is
// added to `made` when given.
inline SoundSinkFactory fakeSoundSinks(QList<FakeSoundSink *> *made = nullptr)
{
    return [made](QObject *parent) {
        auto *sink = new FakeSoundSink(parent);
        if (made)
            made->append(sink);
        return sink;
    };
}

#endif
