#ifndef BRIKWERK_GUI_KEYBOARDINPUT_H
#define BRIKWERK_GUI_KEYBOARDINPUT_H

#include "gui/GameKeys.h"

#include <QtGlobal>

#include <memory>

class GameClock;
class GLWidget;
class QKeyEvent;
class QObject;
class RepeatPairs;

// Every key of the client, as the widget receives it: the keys that work
// everywhere (F11 screenshot, Alt+Return fullscreen, T and U for the chat
// over the lobby and the game), then the handler of the top state: the text
// fields (TextInput), the lobby (ready, colours, kick list, in-game menu),
// the game (the ten press counters with their repeats, the player panel,
// the kick list), the message screen (abort), and every menu screen
// (menus/, through its key handler).
class KeyboardInput
{
public:
    KeyboardInput(GLWidget &widget, const GameClock &clock);
    ~KeyboardInput();

    // Presses, and repeats only in the text fields; a held key's repeats
    // that Qt did not mark are told by RepeatPairs.
    void keyPress(QKeyEvent *event);
    // Releases end held game keys in every state; Tab hides the player panel.
    // A release that may be half of a repeat pair is held back a moment.
    void keyRelease(QKeyEvent *event);
    // A held game key's repeat timer ran out.
    void repeatKey(int counter);
    // The keyboard went elsewhere (focus out, the window inactive or hidden):
    // its releases will not come here, so every held key ends now, Tab's
    // player panel too. The counters keep what was sent.
    void releaseHeldKeys();
    // Writes the frame as the next free screenshots/sc_NNNNN.png.
    void takeScreenshot();
    // The key whose release is held back for its repeat's press, 0 for none.
    int heldBackKey() const;

private:
    void pressed(QKeyEvent *event);
    void released(const QKeyEvent &event);
    void stillHeld(int key);
    void heldAgain(int key);
    void lobbyKey(int key);
    void gameKey(int key);
    void openGameMenu();
    void pressGameKey(int counter);
    void moveKickEntry(bool backwards);
    void changeColor(int player, bool backwards);
    void showPlayerPanel(bool shown);

    GLWidget &w;
    const GameClock &clock;
    // When each held key's next repeat is due: the cadence holds even when
    // the event loop serves a timer late.
    qint64 repeatDue[GameKeys::counterCount] = {};
    // Tells a held key's repeats from presses when Qt does not.
    std::unique_ptr<RepeatPairs> pairs;
    // The key whose release, the last one passed on, ended a hold (a game
    // key's or Tab's player panel); 0 when it ended none.
    int endedHold = 0;
    // Watches the widget for the loss of the keyboard; goes with this object,
    // before the widget's own teardown sends it any event.
    std::unique_ptr<QObject> loss;
};

#endif
