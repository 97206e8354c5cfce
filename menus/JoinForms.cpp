#include "menus/JoinForms.h"

#include "menus/MenuFrame.h"

void ThreeEntryForm::paint(QPainter &, QSize) {}

bool ThreeEntryForm::splitscreenRoute() const
{
    return frame.secondState() == GuiSplitscreenMenu;
}

bool ThreeEntryForm::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
    case Qt::Key_Right:
    case Qt::Key_D: {
        const int entry = frame.currentEntry();
        if (entry == 1 || entry == 2)
            frame.setCurrentEntry(3 - entry);
        return true;
    }
    default:
        return MenuScreen::keyPressed(key);
    }
}

// --- join by address ---

void JoinForm::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        frame.startEditing(GuiJoinAddress);
        break;
    case 1:
        frame.pushGuiState(GuiMessage, false);
        emit menuMainJoin(splitscreenRoute(), frame.joinAddress(), true, QLatin1String(""));
        break;
    case 2:
        frame.restoreJoinAddress();
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool JoinForm::escape()
{
    activate(2, false);
    return true;
}

// --- password prompt ---

void PasswordPrompt::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        frame.startEditing(GuiPassword);
        break;
    case 1: {
        const QString password = QLatin1Char('P') + frame.promptPassword();
        frame.clearPromptPassword();
        frame.pushGuiState(GuiMessage, false);
        // The Client joins the server it probed last, now with the password.
        emit menuMainJoin(splitscreenRoute(), QStringLiteral("USEOLDONE"), true, password);
        break;
    }
    case 2:
        // Back to the screen the join started from, on the entry it had.
        frame.clearPromptPassword();
        frame.setNextGuiState(false);
        break;
    default:
        break;
    }
}

bool PasswordPrompt::escape()
{
    activate(2, false);
    return true;
}
