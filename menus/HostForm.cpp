#include "menus/HostForm.h"

#include "menus/FormValues.h"
#include "menus/MenuFrame.h"

void HostForm::paint(QPainter &, QSize) {}

bool HostForm::splitscreenRoute() const
{
    return frame.secondState() == GuiSplitscreenMenu;
}

bool HostForm::isEntryEnabled(int entry) const
{
    return entry != 3 || frame.hostForm().usePassword;
}

bool HostForm::keyPressed(int key)
{
    const bool left = key == Qt::Key_Left || key == Qt::Key_A;
    if (!left && key != Qt::Key_Right && key != Qt::Key_D)
        return MenuScreen::keyPressed(key);
    const int entry = frame.currentEntry();
    if (entry == 4)
        activate(entry, left);
    else if (entry == 1 || entry == 2)
        activate(entry, false);
    return true;
}

void HostForm::activate(int entry, bool backwards)
{
    HostFormValues form = frame.hostForm();
    switch (entry) {
    case 0:
        frame.startEditing(GuiHostName);
        break;
    case 1:
        form.ranked = !form.ranked;
        frame.setHostForm(form);
        break;
    case 2:
        form.usePassword = !form.usePassword;
        frame.setHostForm(form);
        break;
    case 3:
        if (form.usePassword)
            frame.startEditing(GuiHostPassword);
        break;
    case 4:
        form.maxPlayers =
            FormValues::stepMaxPlayers(form.maxPlayers, splitscreenRoute(), backwards);
        frame.setHostForm(form);
        break;
    case 5:
        frame.startEditing(GuiHostPort);
        break;
    case 6: {
        // A server on port 0 would listen wherever the system puts it, and
        // the port would be saved as the player's choice.
        const int port = FormValues::portFromText(form.port);
        if (port == 0) {
            frame.showError(FormValues::badPortMessage());
            break;
        }
        frame.pushGuiState(GuiMessage, false);
        // Every password travels with its marker, also an empty one.
        emit menuMainHost(form.serverName, port, form.maxPlayers, false, splitscreenRoute(),
                          form.ranked, form.usePassword, QLatin1Char('P') + form.password);
        break;
    }
    case 7:
        frame.restoreHostForm();
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool HostForm::escape()
{
    frame.setNextGuiState(true);
    return true;
}
