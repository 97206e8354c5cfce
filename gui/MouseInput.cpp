/*
 * Turns pointer events into menu choices on the GLWidget's state: the top of its state stack
 * decides whether a move or a press matters at all, its entry rectangles map a point to an entry
 * index, and a chosen entry goes either to the top state's MenuScreen or, over the lobby and the
 * game, to a kick of the connection shown in that row.
 */
#include "gui/MouseInput.h"

#include "gui/GLWidget.h"
#include "gui/GameKeys.h"
#include "gui/TextInput.h"
#include "gui/WidgetMenus.h"

#include <QMouseEvent>

MouseInput::MouseInput(GLWidget &widget) : w(widget) {}

bool MouseInput::isKickListActive() const
{
    return GameKeys::isKickListActive(w.stack.top(), w.tabHeld, w.host, w.mPlayers, w.splitscreen);
}

void MouseInput::mouseMove(QMouseEvent *event)
{
    const GuiState top = w.stack.top();
    // The menu states are a contiguous range of GuiState values from GuiMainMenu to GuiOptions;
    // this test depends on that order.
    const bool menu = top >= GuiMainMenu && top <= GuiOptions;
    if (!menu && !isKickListActive())
        return;
    const int entry = w.entryRects.entryAt(event->position().toPoint());
    // A point over no entry gives a negative index and leaves the current entry as it was.
    if (entry >= 0)
        w.currentEntry = entry;
}

void MouseInput::mousePress(QMouseEvent *event)
{
    const GuiState top = w.stack.top();
    const QPoint pos = event->position().toPoint();
    // The intro and the credits take any press themselves, with its button, whatever lies under
    // it.
    if (top == GuiIntro || top == GuiCredits) {
        if (Screen *screen = w.menus->screens.screenFor(top))
            screen->mousePressed(pos, event->button());
        return;
    }
    if (top >= GuiHostName && top <= GuiPlayerName2) {
        // A press beside the field ends the edit; one on it changes nothing.
        for (const EntryRects::Entry &e : w.entryRects.all()) {
            if (!e.rect.contains(pos)) {
                w.textInput->finishByClick();
                return;
            }
        }
        return;
    }
    const bool menu = top >= GuiMainMenu && top <= GuiOptions;
    if (!menu && !isKickListActive())
        return;
    const int entry = w.entryRects.entryAt(pos);
    if (entry < 0) {
        // A press over no entry chooses nothing; it is only counted.
        ++w.pressesDropped;
        return;
    }
    w.currentEntry = entry;
    // The right button steps the entry's value backwards.
    activateMenuEntry(entry, event->button() == Qt::RightButton);
}

void MouseInput::activateMenuEntry(int entry, bool backwards)
{
    const GuiState top = w.stack.top();
    if (top == GuiLobby || top == GuiGame) {
        if (isKickListActive())
            kick(entry);
        return;
    }
    if (top < GuiMainMenu || top > GuiOptions)
        return;
    if (auto *screen = qobject_cast<MenuScreen *>(w.menus->screens.screenFor(top)))
        screen->activate(entry, backwards);
}

void MouseInput::kick(int row)
{
    // The row may name a connection that has left meanwhile: nothing then.
    const QList<int> connections = w.players.kickConnections(w.connectionId, w.mPlayers);
    if (row >= 0 && row < connections.size())
        emit w.changedKick(connections.at(row));
}
