#include "gui/RepeatPairs.h"

#include <QKeyEvent>

namespace {

// Only the window system's events carry the key code and time stamp that
// make a pair.
bool mayPair(const QKeyEvent &event)
{
    return event.nativeScanCode() != 0 && event.timestamp() != 0;
}

} // namespace

bool RepeatPairs::Stamp::matches(const QKeyEvent &event) const
{
    return code != 0 && event.key() == key && event.nativeScanCode() == code &&
           event.timestamp() == time;
}

RepeatPairs::RepeatPairs(std::function<void(const QKeyEvent &)> released)
    : released(std::move(released))
{
    timer.setSingleShot(true);
    timer.setInterval(lookAheadMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { passOn(); });
}

RepeatPairs::~RepeatPairs() = default;

RepeatPairs::Press RepeatPairs::press(const QKeyEvent &event)
{
    const bool pair = mayPair(event) && last.matches(event);
    last = Stamp();
    if (heldBack && (pair || (event.isAutoRepeat() && event.key() == heldBack->key()))) {
        timer.stop();
        heldBack.reset();
        return Press::Repeat;
    }
    passOn();
    if (event.isAutoRepeat())
        return Press::Repeat;
    return pair ? Press::Resumed : Press::New;
}

void RepeatPairs::release(const QKeyEvent &event)
{
    passOn();
    if (event.isAutoRepeat())
        return; // Qt saw the pair: the press that follows is marked too
    if (!mayPair(event)) {
        last = Stamp();
        released(event);
        return;
    }
    last = Stamp{event.key(), event.nativeScanCode(), event.timestamp()};
    heldBack.reset(event.clone());
    timer.start();
}

void RepeatPairs::clear()
{
    timer.stop();
    heldBack.reset();
    last = Stamp();
}

int RepeatPairs::heldBackKey() const
{
    return heldBack ? heldBack->key() : 0;
}

void RepeatPairs::passOn()
{
    timer.stop();
    if (!heldBack)
        return;
    // Taken out first: what the release does may bring key events of its own.
    const std::unique_ptr<QKeyEvent> event = std::move(heldBack);
    released(*event);
}
