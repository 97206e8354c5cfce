#ifndef BRIKWERK_SCENE_FRAMELAYOUT_H
#define BRIKWERK_SCENE_FRAMELAYOUT_H

#include "client/GuiState.h"

#include <QList>
#include <QVector>

// The arithmetic and the order of one frame, without GL: the scene's aspect
// from the widget size, the viewports of the scene, and which overlay
// drawers run in which order for a state of the GUI. (The overlay's scale
// and fonts are menus/OverlayStyle's; the frame gets the scale with its
// inputs.)

// Aspect of the scene's projection, clamped to 1.25 .. 16/9. A zero height
// gives the widest aspect; an empty widget the reference 4/3.
float sceneAspect(int width, int height);

// A score plus more points, held within int: a server can report any int as
// a score, and the client adds its own points and seconds to it.
int scoreSum(int score, qint64 more);

struct Viewport
{
    int x;
    int width;
    int player; // the local player whose camera it shows
};

// One viewport, or two side by side in split-screen (the odd column of an odd
// width stays unpainted).
QVector<Viewport> sceneViewports(int width, bool splitscreen);

// The scene (and the HUD over it) is drawn under the lobby and the game, not
// while an error is shown.
bool sceneShown(const QList<GuiState> &states, bool errorShown);

// What moves on the screen without an event of its own, for the frame loop.
// Falling blocks: a game whose play clock runs (started, not paused, not over)
// and is shown; they alone are drawn back to back.
bool blocksFalling(const QList<GuiState> &states, bool errorShown, bool playClockRunning);
// The blink counter is on the screen: the pulsing pause sign of a menu over a
// lobby or game, the cursor of a text field or of the chat input, the server
// browser's busy sign while it waits.
bool blinkShown(const QList<GuiState> &states, bool errorShown, bool serverListBusy);

enum class OverlayStep
{
    InGameBanner,  // drawTextMessage(inGame true)
    Divider,       // drawDivider
    Points,        // drawPoints
    Fps,           // drawFPS
    PlayerList,    // drawPlayerlist(full = flag)
    Preview,       // drawPreview(top = y, bottomLayout = flag)
    Score,         // drawScore(y, value)
    Time,          // drawTime(y, timeMs)
    Chat,          // drawChat
    Background,    // drawBackground
    Screen,        // the drawer of the top state (screen)
    MessageBanner, // drawTextMessage(inGame false)
    ChatInput,     // drawChatInput
    VersionLine,   // application name and version at the bottom left
};

enum class ScreenDrawer
{
    None,
    Intro,
    MainMenu,
    SplitscreenMenu,
    MultiplayerMenu,
    HostMenu,
    Serverlist,
    JoinMenu,
    PasswordMenu,
    GameMenu,
    Highscore,
    Options,
    Credits,
};

struct OverlayCall
{
    OverlayStep step;
    ScreenDrawer screen = ScreenDrawer::None;
    bool flag = false;
    int y = 0;
    int value = 0;
    qint64 timeMs = 0; // the play time

    bool operator==(const OverlayCall &other) const
    {
        return step == other.step && screen == other.screen && flag == other.flag && y == other.y &&
               value == other.value && timeMs == other.timeMs;
    }
};

struct OverlayInputs
{
    QList<GuiState> states; // first the base, last the top
    bool errorShown = false;
    bool bannersEmpty = true;
    bool chatEmpty = true;
    bool splitscreen = false;
    bool showFPS = false;
    int showPreview = 0;
    bool tabHeld = false;
    float scale = 1.0f;
    int score = -1;
    int addedScore = 0;
    qint64 playTimeMs = 0;
};

// The screen drawn for a top state (the chat input shows the screen below it).
ScreenDrawer screenDrawer(const QList<GuiState> &states);
// The overlay's drawers in painting order.
QVector<OverlayCall> overlayPlan(const OverlayInputs &inputs);

#endif
