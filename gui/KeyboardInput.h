#ifndef BRIKWERK_GUI_KEYBOARDINPUT_H
#define BRIKWERK_GUI_KEYBOARDINPUT_H

#include "gui/GameKeys.h"

#include <QtGlobal>

class GameClock;
class GLWidget;
class QKeyEvent;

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

    void keyPress(QKeyEvent *event);
    // Releases end held game keys in every state; Tab hides the player panel.
    void keyRelease(QKeyEvent *event);
    // A held game key's repeat timer ran out.
    void repeatKey(int counter);
    // Writes the frame as the next free screenshots/sc_NNNNN.png.
    void takeScreenshot();

private:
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
};

#endif
