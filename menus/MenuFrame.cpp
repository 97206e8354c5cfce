/*
 * Reads the frame's state list and picks its first, last or second element, falling back to
 * GuiUnchanged whenever the list is too short.
 */
#include "menus/MenuFrame.h"

GuiState MenuFrame::baseState() const
{
    const QList<GuiState> states = guiStates();
    return states.isEmpty() ? GuiUnchanged : states.first();
}

GuiState MenuFrame::topState() const
{
    const QList<GuiState> states = guiStates();
    return states.isEmpty() ? GuiUnchanged : states.last();
}

GuiState MenuFrame::secondState() const
{
    const QList<GuiState> states = guiStates();
    return states.size() < 2 ? GuiUnchanged : states.at(1);
}
