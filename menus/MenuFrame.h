#ifndef BRIKWERK_MENUS_MENUFRAME_H
#define BRIKWERK_MENUS_MENUFRAME_H

#include "client/GuiState.h"

#include <QList>
#include <QString>

class EntryRects;
class OverlayStyle;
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

    GuiState baseState() const;
    GuiState topState() const;
    // The state directly above the base, GuiUnchanged when there is none.
    GuiState secondState() const;
};

#endif
