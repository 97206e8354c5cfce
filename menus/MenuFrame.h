#ifndef BRIKWERK_MENUS_MENUFRAME_H
#define BRIKWERK_MENUS_MENUFRAME_H

#include "client/GuiState.h"
#include "menus/FormValues.h"

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>

class EntryRects;
class OverlayStyle;
class ServerListModel;
class QTimer;

// The sound buffers of the widget, by channel.
enum MenuSound
{
    SoundLand = 0,
    SoundPoint = 1,
    SoundUser = 2
};

// What the screens need of the GUI frame: the state stack, the current entry
// and hit rectangles of the screen on top, a few of the widget's values, and
// the operations of other screens that a menu entry starts. The widget
// implements it; tests give a fake.
class MenuFrame
{
public:
    virtual ~MenuFrame() = default;

    virtual const OverlayStyle &overlayStyle() const = 0;

    // First element the base, last the top; never empty.
    virtual QList<GuiState> guiStates() const = 0;
    virtual void pushGuiState(GuiState state, bool resetEntry) = 0;
    // Removes the top state (never the base).
    virtual void setNextGuiState(bool resetEntry) = 0;
    virtual void setBaseState(GuiState state, const QString &message) = 0;

    virtual int currentEntry() const = 0;
    virtual void setCurrentEntry(int entry) = 0;
    // Emptied by the frame whenever a state is applied and on resize.
    virtual EntryRects &entryRects() = 0;

    virtual bool errorShown() const = 0;
    virtual int blinkCounter() const = 0;
    virtual void stopBlinkTimer() = 0;
    // This client hosts the game it is in.
    virtual bool isHost() const = 0;
    // Players in the lobby or game (both players of a splitscreen client count).
    virtual int playerCount() const = 0;
    // The host form's port text and the "Play ranked (local)" option.
    virtual QString formPort() const = 0;
    virtual bool enableStatsSP() const = 0;
    virtual bool playSounds() const = 0;
    virtual void playSound(MenuSound sound) = 0;

    // The 20 ms timer that drives the intro and the credits (its timeout
    // reaches IntroSequence::playVideo through the frame), and their frame
    // counter.
    virtual QTimer &videoTimer() = 0;
    virtual int introFrame() const = 0;
    virtual void setIntroFrame(int frame) = 0;

    // Operations of the screens that the menus open.
    virtual void saveOptions() = 0;
    virtual void saveHostForm() = 0;
    virtual void saveJoinAddress() = 0;
    virtual void clearServerlist() = 0;

    // Starts editing the text field of an editing state (11 to 17): the
    // edit record takes the field and the state is pushed over the form.
    virtual void startEditing(GuiState editState) = 0;
    // The cursor and the selection anchor of the field being edited, as
    // character indices into its text (equal when nothing is selected).
    virtual int editCursor() const = 0;
    virtual int editAnchor() const = 0;
    // A message on the error screen, which goes after five seconds.
    virtual void showError(const QString &message) = 0;

    // The host form, and its values as they were when it opened.
    virtual HostFormValues hostForm() const = 0;
    virtual void setHostForm(const HostFormValues &values) = 0;
    virtual void restoreHostForm() = 0;
    // The join form's address, and the copy taken when it opened.
    virtual QString joinAddress() const = 0;
    virtual void restoreJoinAddress() = 0;
    // The password typed at the password prompt; forgotten when it closes.
    virtual QString promptPassword() const = 0;
    virtual void clearPromptPassword() = 0;

    // The options as they stand (changes take effect at once), and the
    // snapshot taken when the options screen opened.
    virtual OptionValues optionValues() const = 0;
    virtual void setOptionValues(const OptionValues &values) = 0;
    virtual QString savedResolutionText() const = 0;
    // Visual quality, stored and applied to the scene.
    virtual void setQuality(int quality) = 0;
    // Vertical sync, applied where the window system offers it.
    virtual void setVSync(bool on) = 0;
    // Puts the snapshot back, applying quality and vertical sync again.
    virtual void restoreOptions() = 0;
    // Resolution list: "%1x%2" keys (zero-padded) to sizes.
    virtual QMap<QString, QSizeF> resolutions() const = 0;
    // The size the widget was made for, replaced when the options are saved
    // with another resolution.
    virtual void storeResolution(uint width, uint height) = 0;

    // The server browser's model: its values, the same-version rows of the
    // page (entries 13 on) and the operations that rebuild the lists.
    virtual ServerBrowserValues serverBrowser() const = 0;
    virtual void setServerBrowser(const ServerBrowserValues &values) = 0;
    // The lists the browser draws from.
    virtual const ServerListModel &serverList() const = 0;
    // The browser waits for the master server: its busy sign turns.
    virtual bool serverlistBusy() const = 0;
    virtual int joinableRows() const = 0;
    virtual QString joinableAddress(int row) const = 0;
    virtual void filterServerlist() = 0;
    virtual void sortServerlist() = 0;
    virtual void fillServerPage() = 0;

    GuiState baseState() const;
    GuiState topState() const;
    // The state directly above the base, GuiUnchanged when there is none.
    GuiState secondState() const;
};

#endif
