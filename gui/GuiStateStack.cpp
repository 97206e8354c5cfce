/*
 * Keeps the GUI's state list and banner messages in step with the widget, calling the apply hook
 * whenever the top changes and the change hook after nearly every operation. While an error screen
 * is up, its own pop ends the error hold first. A reset that arrived during the error runs only
 * then, so the timer's pop still finds the error screen on top. Client screens and base changes
 * slide beneath the error instead of replacing it.
 */
#include "gui/GuiStateStack.h"

GuiStateStack::GuiStateStack(ApplyHook apply, DropHook dropped, ChangeHook changed)
    : apply(std::move(apply)), dropped(std::move(dropped)), changed(std::move(changed))
{}

void GuiStateStack::push(GuiState state, bool resetEntry)
{
    if (state == GuiUnchanged)
        return;
    guiStates.append(state);
    apply(state, resetEntry);
    notifyChange();
}

void GuiStateStack::pop(bool resetEntry)
{
    // The pop that ends an error clears the hold; with a deferred reset it unwinds to the base,
    // applying each uncovered top without resetting the entry and notifying once at the end.
    if (errorShown) {
        errorShown = false;
        if (resetDeferred) {
            resetDeferred = false;
            while (guiStates.size() > 1) {
                guiStates.removeLast();
                apply(top(), false);
            }
            notifyChange();
            return;
        }
    }
    // With only the base left nothing is removed, but the change hook still runs.
    if (guiStates.size() > 1) {
        guiStates.removeLast();
        apply(top(), resetEntry);
    }
    notifyChange();
}

void GuiStateStack::popClientScreen()
{
    if (!errorOnTop()) {
        pop(false);
        return;
    }
    // Popping here would take the error screen and its hold away at once, and
    // a later error would push a message screen that nothing pops.
    const int beneath = guiStates.size() - 2;
    // beneath >= 1 keeps the base: over [MainMenu, Message] with the error on top, nothing is
    // removed.
    if (beneath >= 1 && guiStates.at(beneath) == GuiMessage)
        guiStates.removeAt(beneath);
    notifyChange();
}

void GuiStateStack::setBase(GuiState state, const QString &message)
{
    if (state != GuiUnchanged) {
        GuiState previous = GuiUnchanged;
        const GuiState previousTop = top();
        if (guiStates.isEmpty()) {
            guiStates.append(state);
        } else {
            previous = guiStates.first();
            guiStates.first() = state;
        }
        // Game screens are dropped before choosing what to apply, so a chat input removed here
        // makes the top differ from previousTop and is re-applied.
        dropGameScreens();
        if (guiStates.size() == 1 && state != previous)
            apply(state, true);
        else if (top() != previousTop)
            apply(top(), false); // as the chat input's own pop
    }
    // Entry 0 is the base's banner text; it is written even when the state is GuiUnchanged.
    if (messages.isEmpty())
        messages.append(message);
    else
        messages.first() = message;
    notifyChange();
}

void GuiStateStack::setTop(GuiState state, const QString &message)
{
    // Replacing the error screen would let its timer pop the Client's screen.
    const bool beneathError = errorOnTop() && guiStates.size() >= 2;
    if (state != GuiUnchanged) {
        // The base is never replaced: a screen put there could not be left,
        // as a pop never removes the base. Over the base alone (or an error
        // on it) the screen goes above the base.
        if (beneathError) {
            const qsizetype beneath = guiStates.size() - 2;
            // For example, [MainMenu, Message(error)] becomes [MainMenu, state, Message], keeping
            // the error on top.
            if (beneath == 0)
                guiStates.insert(1, state);
            else
                guiStates[beneath] = state;
        } else if (guiStates.size() == 1 && guiStates.first() != state) {
            guiStates.append(state);
            apply(state, true);
        } else {
            GuiState previous = GuiUnchanged;
            if (guiStates.isEmpty()) {
                guiStates.append(state);
            } else {
                previous = guiStates.last();
                guiStates.last() = state;
            }
            if (state != previous)
                apply(state, true);
        }
    }
    // Under an error the new text goes into the entry beneath the error's, so the error's own
    // entry stays last.
    if (messages.isEmpty())
        messages.append(message);
    else if (beneathError && messages.size() >= 2)
        messages[messages.size() - 2] = message;
    else
        messages.last() = message;
    notifyChange();
}

void GuiStateStack::resetToBase()
{
    if (errorShown) {
        resetDeferred = true;
        return;
    }
    // Each pop(true) applies the uncovered top and notifies; the final notify also covers a stack
    // that was already at the base.
    while (guiStates.size() >= 2)
        pop(true);
    notifyChange();
}

bool GuiStateStack::showError(const QString &message, bool leaveGame)
{
    const bool pushNow = !errorShown;
    if (pushNow) {
        errorShown = true;
        push(GuiMessage, true);
        // While pushing, the text becomes entry 2, or is joined into it when entries 0 to 2
        // already exist.
        if (messages.size() < 3)
            messages.append(message);
        else
            messages[2] = joined(messages[2], message);
    } else if (messages.isEmpty()) {
        messages.append(message);
    } else {
        // The text joins the first error's entry, so the one banner removal
        // that ends the error screen takes both.
        messages.last() = joined(messages.last(), message);
    }
    if (leaveGame) {
        // The base is replaced without apply, because the error screen just pushed stays on top.
        if (base() == GuiLobby || base() == GuiGame)
            guiStates.first() = GuiMainMenu;
        dropGameScreens();
    }
    notifyChange();
    return pushNow;
}

void GuiStateStack::dropGameScreens()
{
    if (base() == GuiLobby || base() == GuiGame)
        return;
    if (second() == GuiGameMenu) {
        guiStates.removeAt(1);
        if (dropped)
            dropped(GuiGameMenu);
    }
    // The loop walks backwards so each removeAt shifts only elements already visited, and it stops
    // at 1 so the base is never dropped.
    for (qsizetype i = guiStates.size() - 1; i >= 1; --i) {
        if (guiStates.at(i) != GuiChat)
            continue;
        guiStates.removeAt(i);
        if (dropped)
            dropped(GuiChat);
    }
}

void GuiStateStack::addMessage(const QString &message)
{
    // With only the base entry present the text becomes entry 1; any later text is joined into
    // entry 1, not appended.
    if (messages.size() < 2)
        messages.append(message);
    else
        messages[1] = joined(messages[1], message);
}

void GuiStateStack::removeLastMessage()
{
    if (!messages.isEmpty())
        messages.removeLast();
}

QString GuiStateStack::joined(const QString &first, const QString &second)
{
    return first + QStringLiteral("\n\n") + second;
}

bool isCursorVisible(GuiState top, bool host, bool tabHeld)
{
    // This range check depends on the enum order: every state from GuiMainMenu to GuiPlayerName2
    // shows the cursor.
    if (top >= GuiMainMenu && top <= GuiPlayerName2)
        return true;
    return (top == GuiLobby && host) || (top == GuiGame && tabHeld);
}

int firstEntryOf(GuiState state)
{
    return state == GuiServerlist ? 9 : 0;
}
