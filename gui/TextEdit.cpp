#include "gui/TextEdit.h"

#include "client/ClientSettings.h"
#include "menus/FormValues.h"

#include <QClipboard>

#include <algorithm>

TextEdit::Rules TextEdit::rulesFor(GuiState editState)
{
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
    anchor = cursor = int(field->size());
}

bool TextEdit::accepts(QChar c) const
{
    if (c.isSpace() && !allowSpaces)
        return false;
    if (digitsOnly && (c < QLatin1Char('0') || c > QLatin1Char('9')))
        return false;
    return c.isPrint();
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
    anchor = cursor = start;
}

void TextEdit::insertAtCursor(QChar c)
{
    target->insert(cursor, c);
    anchor = ++cursor;
}

void TextEdit::type(const QString &text)
{
    for (const QChar c : text) {
        removeSelection();
        if (target->size() >= maxLength)
            break;
        if (accepts(c))
            insertAtCursor(c);
    }
}

void TextEdit::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    removeSelection();
    for (const QChar c : text) {
        if (target->size() >= maxLength)
            break;
        if (accepts(c))
            insertAtCursor(c);
    }
}

TextEdit::Outcome TextEdit::keyPress(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                     bool autoRepeat, QClipboard *clipboard)
{
    if (!autoRepeat) {
        if (key == Qt::Key_Escape)
            return Outcome::Cancel;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return Outcome::Confirm;
    }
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
            --cursor;
            if (!shift)
                anchor = cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Right:
        if (cursor < length) {
            ++cursor;
            if (!shift)
                anchor = cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Backspace:
        if (length == 0)
            break;
        if (hasSelection()) {
            removeSelection();
        } else if (cursor > 0) {
            target->remove(cursor - 1, 1);
            anchor = --cursor;
        }
        return Outcome::Edited;
    case Qt::Key_Delete:
        if (length == 0)
            break;
        if (hasSelection())
            removeSelection();
        else if (cursor < length)
            target->remove(cursor, 1);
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
    const bool keep =
        confirm && !target->isEmpty() && (!port || FormValues::portFromText(*target) != 0);
    if (!keep)
        *target = saved;
    target = nullptr;
}
