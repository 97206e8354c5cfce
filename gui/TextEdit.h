#ifndef BRIKWERK_GUI_TEXTEDIT_H
#define BRIKWERK_GUI_TEXTEDIT_H

#include "client/GuiState.h"

#include <QString>
#include <Qt>

class QClipboard;

// The one edit record of the client: every text field (server name, host
// password, port, join address, prompt password, the two player names, the
// chat line) is a plain string of the widget, edited in place through this
// record while the field's editing state is on top. It holds the field, its
// rules, the cursor and the selection anchor, and the text as it was when
// editing began.
class TextEdit
{
public:
    // What a field accepts.
    struct Rules
    {
        int maxLength = 0;
        bool allowSpaces = false;
        // Only the digits 0-9 (other number characters would read as no number).
        bool digitsOnly = false;
        // A password: its text never goes to the clipboard.
        bool secret = false;
        // A port: on confirming, a text that names no port 1-65535 counts as empty.
        bool port = false;
    };

    // The rules of the field that an editing state (11 to 18) edits.
    static Rules rulesFor(GuiState editState);

    // What a key asked of the field's editing state.
    enum class Outcome
    {
        Edited,  // handled (or ignored) as an editing key
        Cancel,  // Escape: the old text is back, editing ends
        Confirm, // Return or Enter: editing ends with the new text
    };

    // Starts editing target with the cursor at the end of its text, nothing
    // selected, and a copy of the text to go back to.
    void begin(QString *target, const Rules &rules);
    bool isEditing() const { return target != nullptr; }

    // Whether a character (a whole code point) may be entered into the field.
    bool accepts(char32_t c) const;

    // One key press while the field is edited (auto-repeats included):
    // Escape and Return/Enter (not repeated) end editing as the outcome
    // says, with the text as it is to stay; Ctrl+C, Ctrl+X, Ctrl+V and Paste
    // work with the clipboard (none given: nothing to copy or paste); Home,
    // End, Left and Right move the cursor, with Shift only the cursor, so
    // that the selection grows or shrinks; Backspace and Delete remove; any
    // other key types its text. A repeated key only edits: a held Escape
    // does not end the field twice. Moves and removals take a character
    // beyond U+FFFF (a pair of UTF-16 units) whole; maxLength counts units.
    Outcome keyPress(int key, Qt::KeyboardModifiers modifiers, const QString &text, bool autoRepeat,
                     QClipboard *clipboard);

    // Ends editing: with confirm false the old text comes back; with confirm
    // true too when the new text is empty (or, in a port field, names no port).
    void finish(bool confirm);

    bool hasSelection() const { return anchor != cursor; }
    int selectionStart() const;
    int selectionEnd() const;
    QString selectedText() const;

    // The record; the widget's drawers read it.
    bool allowSpaces = false;
    bool digitsOnly = false;
    bool secret = false;
    bool port = false;
    int maxLength = 0;
    int anchor = 0;
    int cursor = 0;
    QString *target = nullptr;
    QString saved;

private:
    void removeSelection();
    // Inserts what the field accepts of text at the cursor, a character
    // (a pair of UTF-16 units for one beyond U+FFFF) at a time, until the
    // next would not fit; with overwrite, a selection goes first for each
    // character.
    void insert(const QString &text, bool overwrite);
    void type(const QString &text);
    void paste(const QString &text);
};

#endif
