#ifndef BRIKWERK_GUI_TEXTINPUT_H
#define BRIKWERK_GUI_TEXTINPUT_H

#include "client/GuiState.h"

class GLWidget;
class QClipboard;
class QKeyEvent;
class QString;

// The text fields of the widget and the chat input, on the widget's one edit
// record (TextEdit): which member each editing state edits, starting an
// edit (push the state over the form), the keys while it is on top, and
// ending it (pop again, by key or by a click beside the field).
class TextInput
{
public:
    explicit TextInput(GLWidget &widget);

    // The member an editing state (11 to 18) edits, null for other states.
    QString *fieldOf(GuiState editState) const;

    // Starts editing the field of an editing state 11 to 17.
    void startEditing(GuiState editState);
    // T or U over the lobby or the game: an empty chat line for the first
    // local player, or with U in splitscreen for the second.
    void openChatInput(int key);
    // A key while an editing state is on top (auto-repeats included).
    void keyPress(QKeyEvent *event);
    // A press beside the edited field (states 11 to 17): editing ends as by
    // Return, and the form starts over on its first entry.
    void finishByClick();
    // The stack took a state away without a pop of its own (the chat input
    // when the lobby or game is left): its edit ends as by Escape, so that no
    // later key edits a field that is no longer shown.
    void dropped(GuiState state);

private:
    void finish(bool confirm, bool resetEntry);
    void endEditing(bool confirm);
    static QClipboard *clipboard();

    GLWidget &w;
};

#endif
