#ifndef BRIKWERK_GUI_GUISTATESTACK_H
#define BRIKWERK_GUI_GUISTATESTACK_H

#include "client/GuiState.h"

#include <QList>
#include <QStringList>

#include <functional>

// What the client shows and where its input goes: a stack of GUI states, the
// first element the base (what runs underneath: intro, main menu, lobby,
// game), the last the top (the screen drawn over it, which takes the input).
// Beside it the banner messages, which are not one per state: entry 0 belongs
// to the base, the last entry to the top, and the banner joins and removes
// entries by count.
//
// Every change of the current state is handed to the apply hook with the new
// top and whether the menu entry starts over; the widget sets the cursor,
// mouse tracking, the entry and the lobby key lock from it.
//
// The in-game menu and the chat input belong to a lobby or game: when the
// base becomes anything else they leave the stack with it, and the drop hook
// is told of each (the chat input's edit must end with it).
//
// After each operation that may have changed the states or the error hold,
// also where no new top is applied (a base changed beneath a menu), the
// change hook is called: the widget keeps its animations' timers with the
// screens that show them.
class GuiStateStack
{
public:
    using ApplyHook = std::function<void(GuiState state, bool resetEntry)>;
    using DropHook = std::function<void(GuiState state)>;
    using ChangeHook = std::function<void()>;

    explicit GuiStateStack(ApplyHook apply, DropHook dropped = {}, ChangeHook changed = {});

    QList<GuiState> guiStates;
    QStringList messages{QString()};
    // An error screen is on the stack; its timer will take it away.
    bool errorShown = false;
    // A reset of the view came while the error screen showed; the pop that
    // takes the error screen away falls back to the base.
    bool resetDeferred = false;

    GuiState base() const { return guiStates.isEmpty() ? GuiUnchanged : guiStates.first(); }
    GuiState top() const { return guiStates.isEmpty() ? GuiUnchanged : guiStates.last(); }
    // The second element from the base, GuiUnchanged when there is none.
    GuiState second() const { return guiStates.size() < 2 ? GuiUnchanged : guiStates.at(1); }

    void push(GuiState state, bool resetEntry);
    // Removes the top (never the base); see the error screen's hold above.
    void pop(bool resetEntry);
    // The Client takes away the screen it asked for (the message screen of a
    // connection attempt). Under an error screen that is the message screen
    // beneath it: the error stays up, with its hold, until its own pop.
    void popClientScreen();
    // GuiUnchanged keeps the state and changes only the message.
    void setBase(GuiState state, const QString &message);
    // The Client's screen on top; under an error screen it goes beneath it,
    // with its message beneath the error's, so that the error keeps its
    // place, its text and its hold until its own pop. It never takes the
    // base's place: over the base alone it is pushed, and over an error on
    // the base alone it goes between the two.
    void setTop(GuiState state, const QString &message);
    // Back to the base for a new game, or deferred while an error shows.
    void resetToBase();

    // The error screen: pushes the message screen unless one error screen is
    // already up (a second push would outlive the one timer that pops it), and
    // adds the text. leaveGame makes a lobby or game base the main menu and
    // takes the in-game menu and the chat input away. Returns whether the
    // screen was pushed now.
    bool showError(const QString &message, bool leaveGame);
    // A banner message: appended while at most the base message is there,
    // else joined to the second entry.
    void addMessage(const QString &message);
    // The banner timer: the last entry goes.
    void removeLastMessage();

private:
    static QString joined(const QString &first, const QString &second);
    // Over a base that is no lobby or game: takes an in-game menu out of the
    // second place and the chat input from wherever it lies.
    void dropGameScreens();
    bool errorOnTop() const { return errorShown && top() == GuiMessage; }

    void notifyChange() const
    {
        if (changed)
            changed();
    }

    ApplyHook apply;
    DropHook dropped;
    ChangeHook changed;
};

// The cursor is shown (with mouse tracking) over the menus and forms, in the
// lobby for the host (kick list) and in the game while the player overlay is
// shown; elsewhere it hides in fullscreen.
bool isCursorVisible(GuiState top, bool host, bool tabHeld);

// The menu entry a state starts on.
int firstEntryOf(GuiState state);

#endif
