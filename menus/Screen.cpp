/*
 * Default input handling for screens. A plain Screen takes no event. MenuScreen maps keys and
 * mouse hits onto the frame's current entry and leaves activate, entryCount, isEntryEnabled and
 * escape to subclasses.
 */
#include "menus/Screen.h"

#include "menus/EntryRects.h"
#include "menus/MenuFrame.h"

Screen::Screen(MenuFrame &frame, QObject *parent) : QObject(parent), frame(frame) {}

bool Screen::keyPressed(int)
{
    return false;
}

bool Screen::mouseMoved(const QPoint &)
{
    return false;
}

bool Screen::mousePressed(const QPoint &, Qt::MouseButton)
{
    return false;
}

void Screen::reset() {}

bool MenuScreen::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_W:
        step(-1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_S:
        step(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The keyboard always activates forwards.
        activate(frame.currentEntry(), false);
        return true;
    case Qt::Key_Escape:
        return escape();
    default:
        return false;
    }
}

bool MenuScreen::mouseMoved(const QPoint &pos)
{
    const int entry = frame.entryRects().entryAt(pos);
    // A negative entry means no registered rectangle lies under the pointer, so the event is left
    // unhandled.
    if (entry < 0)
        return false;
    frame.setCurrentEntry(entry);
    return true;
}

bool MenuScreen::mousePressed(const QPoint &pos, Qt::MouseButton button)
{
    const int entry = frame.entryRects().entryAt(pos);
    if (entry < 0)
        return false;
    frame.setCurrentEntry(entry);
    // The right button steps a value backwards.
    activate(entry, button == Qt::RightButton);
    return true;
}

bool MenuScreen::isEntryEnabled(int) const
{
    return true;
}

bool MenuScreen::escape()
{
    return false;
}

void MenuScreen::step(int direction)
{
    const int count = entryCount();
    // With no entries the current entry is left as it was.
    if (count <= 0)
        return;
    int entry = frame.currentEntry();
    // There are at most count tries; if every entry is disabled, the loop comes back to the entry
    // it started from.
    for (int tries = 0; tries < count; ++tries) {
        // The double modulo keeps negative steps in range: entry 0, direction -1 and count 5 give
        // (-1 % 5 + 5) % 5 = 4.
        entry = ((entry + direction) % count + count) % count;
        if (isEntryEnabled(entry))
            break;
    }
    frame.setCurrentEntry(entry);
}
