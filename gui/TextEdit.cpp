/*
 * Edits one text field in place under rules chosen per editing state. rulesFor picks the limits,
 * and begin binds the string and keeps a copy of its text. keyPress turns each key into a
 * clipboard action, a cursor move, a removal or typed text, and finish keeps the result or
 * restores the copy. Cursor and anchor are UTF-16 indexes into the target, with the selection
 * lying between them. The two helpers step over surrogate pairs whole.
 */
#include "gui/TextEdit.h"

#include "client/ClientSettings.h"
#include "menus/FormValues.h"

#include <QClipboard>

#include <algorithm>

namespace {

// The UTF-16 units of the character that starts at index i of text, and of
// the one that ends there: two for a pair, one for anything else (a lone
// half of a pair included), so that no edit or move splits a pair.
int unitsAfter(const QString &text, qsizetype i)
{
    // For "a" followed by a pair, i=1 gives 2 and i=0 gives 1. A high half at the very end (i+1 ==
    // size) gives 1.
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()
               ? 2
               : 1;
}

int unitsBefore(const QString &text, qsizetype i)
{
    // With i below 2 there is no room for a pair, so the answer is 1.
    return i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate() ? 2 : 1;
}

} // namespace

TextEdit::Rules TextEdit::rulesFor(GuiState editState)
{
    // States not listed keep maxLength 0, so insert takes nothing into their field.
    Rules r;
    switch (editState) {
    case GuiHostName:
        r.maxLength = ClientSettings::maxServerNameLength;
        r.allowSpaces = true;
        break;
    case GuiHostPassword:
    case GuiPassword:
        r.maxLength = ClientSettings::maxPasswordLength;
        r.allowSpaces = true;
        r.secret = true;
        break;
    case GuiHostPort:
        // Five digits hold every port up to 65535; whether the number is a real port is judged
        // only by finish.
        r.maxLength = 5;
        r.digitsOnly = true;
        r.port = true;
        break;
    case GuiJoinAddress:
        r.maxLength = ClientSettings::maxAddressLength;
        break;
    case GuiPlayerName1:
    case GuiPlayerName2:
        r.maxLength = 12;
        break;
    case GuiChat:
        r.maxLength = 100;
        r.allowSpaces = true;
        break;
    default:
        break;
    }
    return r;
}

void TextEdit::begin(QString *field, const Rules &rules)
{
    allowSpaces = rules.allowSpaces;
    digitsOnly = rules.digitsOnly;
    secret = rules.secret;
    port = rules.port;
    maxLength = rules.maxLength;
    target = field;
    saved = *field;
    // The anchor equals the cursor, so nothing is selected.
    anchor = cursor = int(field->size());
}

bool TextEdit::accepts(char32_t c) const
{
    // Spaces are judged before digits, then printability decides for everything that is left.
    if (QChar::isSpace(c) && !allowSpaces)
        return false;
    if (digitsOnly && (c < U'0' || c > U'9'))
        return false;
    // A lone half of a pair is no character, and not printable.
    return QChar::isPrint(c);
}

int TextEdit::selectionStart() const
{
    return std::min(anchor, cursor);
}

int TextEdit::selectionEnd() const
{
    return std::max(anchor, cursor);
}

QString TextEdit::selectedText() const
{
    if (!target)
        return QString();
    return target->mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextEdit::removeSelection()
{
    if (!hasSelection())
        return;
    const int start = selectionStart();
    target->remove(start, selectionEnd() - start);
    // The cursor and the anchor collapse onto the start of the removed range.
    anchor = cursor = start;
}

void TextEdit::insert(const QString &text, bool overwrite)
{
    for (qsizetype i = 0, units = 0; i < text.size(); i += units) {
        units = unitsAfter(text, i);
        if (overwrite)
            removeSelection();
        // The limits count UTF-16 units, as the settings and the messages
        // do; a pair that does not fit whole stays out.
        if (target->size() + units > maxLength)
            break;
        const char32_t c =
            units == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        if (accepts(c)) {
            // A rejected character is skipped without ending the loop. An accepted one goes in at
            // the cursor, which then moves past it with nothing selected.
            target->insert(cursor, text.constData() + i, units);
            cursor += int(units);
            anchor = cursor;
        }
    }
}

void TextEdit::type(const QString &text)
{
    insert(text, true);
}

void TextEdit::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // The selection is removed once, before insert, so insert runs without overwrite.
    removeSelection();
    insert(text, false);
}

TextEdit::Outcome TextEdit::keyPress(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                     bool autoRepeat, QClipboard *clipboard)
{
    // A repeated Escape or Return does not end editing. It falls through to the keys below and is
    // finally handed to type.
    if (!autoRepeat) {
        if (key == Qt::Key_Escape)
            return Outcome::Cancel;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return Outcome::Confirm;
    }
    // When nothing is being edited, every other key is reported as Edited and changes nothing.
    if (!target)
        return Outcome::Edited;
    // Keypad keys carry the keypad modifier; it changes nothing here.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (!autoRepeat) {
        if ((key == Qt::Key_C || key == Qt::Key_X) && mods == Qt::ControlModifier) {
            // A password never leaves the field.
            if (secret || !hasSelection())
                return Outcome::Edited;
            if (clipboard)
                clipboard->setText(selectedText(), QClipboard::Clipboard);
            if (key == Qt::Key_X)
                removeSelection();
            return Outcome::Edited;
        }
        if ((key == Qt::Key_V && mods == Qt::ControlModifier) || key == Qt::Key_Paste) {
            if (clipboard)
                paste(clipboard->text(QClipboard::Clipboard));
            return Outcome::Edited;
        }
    }

    // Only Shift on its own extends the selection; Shift together with Ctrl moves the anchor along
    // with the cursor.
    const bool shift = mods == Qt::ShiftModifier;
    const int length = int(target->size());
    switch (key) {
    case Qt::Key_Home:
        cursor = 0;
        if (!shift)
            anchor = cursor;
        return Outcome::Edited;
    case Qt::Key_End:
        cursor = length;
        if (!shift)
            anchor = cursor;
        return Outcome::Edited;
    case Qt::Key_Left:
        if (cursor > 0) {
            // Behind a pair the cursor moves back by 2, onto the pair's high half.
            cursor -= unitsBefore(*target, cursor);
            if (!shift)
                anchor = cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Right:
        if (cursor < length) {
            cursor += unitsAfter(*target, cursor);
            if (!shift)
                anchor = cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Backspace:
        // An empty field breaks out of the switch and hands the key's text to type.
        if (length == 0)
            break;
        if (hasSelection()) {
            removeSelection();
        } else if (cursor > 0) {
            const int units = unitsBefore(*target, cursor);
            cursor -= units;
            target->remove(cursor, units);
            anchor = cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Delete:
        if (length == 0)
            break;
        if (hasSelection())
            removeSelection();
        else if (cursor < length)
            target->remove(cursor, unitsAfter(*target, cursor));
        return Outcome::Edited;
    default:
        break;
    }
    type(text);
    return Outcome::Edited;
}

void TextEdit::finish(bool confirm)
{
    if (!target)
        return;
    // In a port field, a text that FormValues::portFromText reads as 0 also brings the saved text
    // back.
    const bool keep =
        confirm && !target->isEmpty() && (!port || FormValues::portFromText(*target) != 0);
    if (!keep)
        *target = saved;
    // A null target ends editing, and a later keyPress edits nothing.
    target = nullptr;
}
