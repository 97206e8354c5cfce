#include "gui/TextInput.h"

#include "gui/GLWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

TextInput::TextInput(GLWidget &widget) : w(widget) {}

QClipboard *TextInput::clipboard()
{
    return QGuiApplication::clipboard();
}

QString *TextInput::fieldOf(GuiState editState) const
{
    switch (editState) {
    case GuiHostName:
        return &w.formServerName;
    case GuiHostPassword:
        return &w.formPassword;
    case GuiHostPort:
        return &w.formPort;
    case GuiJoinAddress:
        return &w.joinAddress;
    case GuiPassword:
        return &w.promptPassword;
    case GuiPlayerName1:
        return &w.name1;
    case GuiPlayerName2:
        return &w.name2;
    case GuiChat:
        return &w.chatText;
    default:
        return nullptr;
    }
}

void TextInput::startEditing(GuiState editState)
{
    QString *field = fieldOf(editState);
    if (!field || editState == GuiChat)
        return;
    // "..." stands for an address never saved: editing starts on an empty field.
    if (editState == GuiJoinAddress && *field == QLatin1String("..."))
        field->clear();
    w.edit.begin(field, TextEdit::rulesFor(editState));
    w.pushGuiState(editState, false);
}

void TextInput::openChatInput(int key)
{
    w.chatPlayer = key == Qt::Key_U && w.splitscreen ? 1 : 0;
    w.chatText.clear();
    w.chatLineStarts.clear();
    w.edit.begin(&w.chatText, TextEdit::rulesFor(GuiChat));
    w.pushGuiState(GuiChat, false);
}

void TextInput::keyPress(QKeyEvent *event)
{
    const bool chat = w.stack.top() == GuiChat;
    const TextEdit::Outcome outcome = w.edit.keyPress(
        event->key(), event->modifiers(), event->text(), event->isAutoRepeat(), clipboard());
    switch (outcome) {
    case TextEdit::Outcome::Edited:
        break;
    case TextEdit::Outcome::Cancel:
        finish(false, false);
        break;
    case TextEdit::Outcome::Confirm:
        // The chat line is sent as typed; an empty one closes the input only.
        if (chat && !w.chatText.isEmpty())
            emit w.sendMessage(w.chatPlayer, w.chatText);
        finish(true, false);
        break;
    }
    if (chat)
        w.chatLineStarts.clear();
}

void TextInput::finishByClick()
{
    finish(true, true);
}

void TextInput::dropped(GuiState state)
{
    if (fieldOf(state))
        endEditing(false);
}

void TextInput::finish(bool confirm, bool resetEntry)
{
    endEditing(confirm);
    w.setNextGuiState(resetEntry);
}

void TextInput::endEditing(bool confirm)
{
    // The cursor's blink ends with the field's screen (the state stack's
    // change keeps the blink timer with the screens that show a blink).
    w.edit.finish(confirm);
}
