#ifndef BRIKWERK_GUI_REPEATPAIRS_H
#define BRIKWERK_GUI_REPEATPAIRS_H

#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <memory>

class QKeyEvent;

// X repeats a held key as a release and a press of the same key code with one
// time stamp. Qt marks the pair as a repeat only when the press has already
// been read as it handles the release; the X server often sends the press
// apart from the release, and on a busy machine the press is read a few
// milliseconds later: the pair then comes as a plain release and a plain
// press, and a held key would act again and again.
//
// This tells the pairs apart by their time stamps:
// - a plain release is held back for up to lookAheadMs;
// - a press of the same key with the same time stamp, no other press
//   between, is the pair's second half: a repeat, and the release held back
//   is dropped;
// - any other key event, or no press within lookAheadMs, passes the release
//   on (before that event), so a key really let go ends its hold;
// - a press that comes after its release was passed on, with the same time
//   stamp and no other press between, is a repeat still: the key was held all
//   along (Press::Resumed).
// A player cannot let go of a key and press it again within one millisecond,
// so a tap, however quick, has a time stamp of its own. Events without a key
// code or time stamp of the window system (sent by a program) are never pairs.
class RepeatPairs
{
public:
    enum class Press
    {
        New,     // a press of the player's
        Repeat,  // a held key's repeat, its release dropped
        Resumed, // a held key's repeat whose release was passed on already
    };

    // `released` gets each release that is passed on.
    explicit RepeatPairs(std::function<void(const QKeyEvent &)> released);
    ~RepeatPairs();

    Press press(const QKeyEvent &event);
    void release(const QKeyEvent &event);
    // The keyboard went elsewhere: the release held back is dropped and no
    // press pairs with an earlier release.
    void clear();
    // The key whose release is held back, 0 when none is.
    int heldBackKey() const;

    // Long enough for the pair's press on a machine busy with other work (it
    // came up to 24 ms after the release at a load of 34 on 8 cores), short
    // enough that the end of a hold is not seen late.
    static constexpr int lookAheadMs = 100;

private:
    struct Stamp
    {
        int key = 0;
        quint32 code = 0;
        quint64 time = 0;
        bool matches(const QKeyEvent &event) const;
    };

    void passOn();

    std::function<void(const QKeyEvent &)> released;
    std::unique_ptr<QKeyEvent> heldBack;
    // The last plain release, held back or passed on, until the next press.
    Stamp last;
    QTimer timer;
};

#endif
