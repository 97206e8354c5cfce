/*
 * Holds frame decisions as pure functions, with no GL. sceneAspect clamps the projection aspect,
 * and sceneViewports splits the width for split-screen. Several functions read the GUI state
 * stack, whose entry 0 is the base and whose last entry is the top: sceneShown and blocksFalling
 * look at the base, and blinkShown and screenDrawer look at the top. overlayPlan turns those
 * states and the HUD inputs into an ordered list of OverlayCall values, which the frame painter
 * replays one drawer at a time. Reading outside the stack yields GuiUnchanged, so an empty stack
 * shows no scene and no screen.
 */
#include "scene/FrameLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float narrowestAspect = 1.25f;
constexpr float widestAspect = 1.7777778f;
constexpr float referenceAspect = 4.0f / 3.0f;
// Pixel offset of the HUD's first row (preview or score) from the top.
constexpr int hudMargin = 5;

// Conversion toward zero, inside int for absurd scales.
int truncated(float value)
{
    // NaN is the only value unequal to itself; it gives 0. Otherwise the value is clamped and then
    // cut toward zero, for example 2.7 gives 2, -2.7 gives -2 and 3e9 gives 2000000000.
    if (!(value == value))
        return 0;
    return int(std::clamp(value, -2.0e9f, 2.0e9f));
}

GuiState stateAt(const QList<GuiState> &states, int index)
{
    // Any index out of range, including -1 for an empty list, gives GuiUnchanged, which none of
    // the tests below match.
    return index >= 0 && index < states.size() ? states.at(index) : GuiUnchanged;
}

OverlayCall call(OverlayStep step, ScreenDrawer screen = ScreenDrawer::None, bool flag = false,
                 int y = 0, int value = 0, qint64 timeMs = 0)
{
    OverlayCall c;
    c.step = step;
    c.screen = screen;
    c.flag = flag;
    c.y = y;
    c.value = value;
    c.timeMs = timeMs;
    return c;
}

bool isMenuScreen(GuiState state)
{
    // Relies on the enum order: every state from GuiMainMenu to GuiPlayerName2 counts as a menu.
    return state >= GuiMainMenu && state <= GuiPlayerName2;
}

} // namespace

int scoreSum(int score, qint64 more)
{
    // The sum is taken in 64 bits and clamped, so a score of INT_MAX plus 10 stays INT_MAX instead
    // of wrapping.
    return int(std::clamp<qint64>(qint64(score) + more, INT_MIN, INT_MAX));
}

float sceneAspect(int width, int height)
{
    // A 0 by 0 widget gives 4/3; a positive width over zero height, whose true aspect has no
    // finite value, gives 16/9.
    if (height == 0)
        return width == 0 ? referenceAspect : widestAspect;
    // For example, 1024x768 gives 1.333 and is kept, 800x800 gives 1.0 and becomes 1.25, and
    // 2560x1080 gives 2.37 and becomes 1.778.
    const float aspect = float(width) / float(height);
    if (aspect < narrowestAspect)
        return narrowestAspect;
    if (aspect > widestAspect)
        return widestAspect;
    return aspect;
}

QVector<Viewport> sceneViewports(int width, bool splitscreen)
{
    if (!splitscreen)
        return {{0, width, 0}};
    // For example, a width of 1281 gives a half of 640, so the viewports start at 0 and 640, are
    // each 640 wide, and leave column 1280 unpainted.
    const int half = width / 2;
    return {{0, half, 0}, {half, half, 1}};
}

bool sceneShown(const QList<GuiState> &states, bool errorShown)
{
    // Only the base decides, so a menu pushed over a game still has the scene drawn beneath it.
    const GuiState base = stateAt(states, 0);
    return !errorShown && (base == GuiLobby || base == GuiGame);
}

bool blocksFalling(const QList<GuiState> &states, bool errorShown, bool playClockRunning)
{
    // The base must be the game, so a menu over a running game still counts as blocks falling.
    return playClockRunning && !errorShown && stateAt(states, 0) == GuiGame;
}

bool blinkShown(const QList<GuiState> &states, bool errorShown, bool serverListBusy)
{
    const GuiState top = stateAt(states, int(states.size()) - 1);
    // Relies on the enum order from GuiHostName to GuiChat: the states with a text cursor.
    if (top >= GuiHostName && top <= GuiChat)
        return true;
    if (top == GuiServerlist)
        return serverListBusy;
    // The menus' background carries the pause sign over a lobby or game.
    return (isMenuScreen(top) || top == GuiMessage) && sceneShown(states, errorShown);
}

ScreenDrawer screenDrawer(const QList<GuiState> &states)
{
    const int size = int(states.size());
    switch (stateAt(states, size - 1)) {
    case GuiIntro:
        return ScreenDrawer::Intro;
    case GuiMainMenu:
        return ScreenDrawer::MainMenu;
    case GuiSplitscreenMenu:
        return ScreenDrawer::SplitscreenMenu;
    case GuiMultiplayerMenu:
        return ScreenDrawer::MultiplayerMenu;
    case GuiHostMenu:
    case GuiHostName:
    case GuiHostPassword:
    case GuiHostPort:
        return ScreenDrawer::HostMenu;
    case GuiServerlist:
        return ScreenDrawer::Serverlist;
    case GuiJoinMenu:
    case GuiJoinAddress:
        return ScreenDrawer::JoinMenu;
    case GuiPasswordMenu:
    case GuiPassword:
        return ScreenDrawer::PasswordMenu;
    case GuiGameMenu:
        return ScreenDrawer::GameMenu;
    case GuiHighscore:
        return ScreenDrawer::Highscore;
    case GuiOptions:
    case GuiPlayerName1:
    case GuiPlayerName2:
        return ScreenDrawer::Options;
    case GuiChat:
        // With the chat right above the base (two entries), no screen is drawn and the lobby or
        // game stays visible. With more entries, the state beneath the chat picks the screen.
        if (size > 2) {
            switch (stateAt(states, size - 2)) {
            case GuiGameMenu:
                return ScreenDrawer::GameMenu;
            case GuiOptions:
                return ScreenDrawer::Options;
            case GuiHighscore:
                return ScreenDrawer::Highscore;
            default:
                break;
            }
        }
        return ScreenDrawer::None;
    case GuiCredits:
        return ScreenDrawer::Credits;
    default:
        return ScreenDrawer::None;
    }
}

QVector<OverlayCall> overlayPlan(const OverlayInputs &in)
{
    QVector<OverlayCall> plan;
    const int size = int(in.states.size());
    const GuiState base = stateAt(in.states, 0);
    const GuiState top = stateAt(in.states, size - 1);
    // True when the second entry is the chat, which the banner, background and version-line rules
    // below treat like the lobby or game itself.
    const bool chatSecond = size >= 2 && in.states.at(1) == GuiChat;

    if (!in.bannersEmpty && (top == GuiLobby || top == GuiGame || chatSecond))
        plan.append(call(OverlayStep::InGameBanner, ScreenDrawer::None, true));

    if (sceneShown(in.states, in.errorShown)) {
        if (in.splitscreen)
            plan.append(call(OverlayStep::Divider));
        plan.append(call(OverlayStep::Points));
        if (in.showFPS)
            plan.append(call(OverlayStep::Fps));
        // The lobby always gets the full player list; a game gets it only while Tab is held.
        plan.append(call(OverlayStep::PlayerList, ScreenDrawer::None,
                         base == GuiLobby ? true : in.tabHeld));
        int y = hudMargin;
        // With a showPreview of 2, the score stays at the margin. With 1, it moves below the
        // preview: at scale 1, y = 108 + 20 = 128 and the time row is at 22 + 5 + 128 = 155; at
        // scale 1.5, y = 182 and the time row is at 220.
        if (in.showPreview == 2) {
            plan.append(call(OverlayStep::Preview, ScreenDrawer::None, true, hudMargin));
        } else if (in.showPreview == 1) {
            plan.append(call(OverlayStep::Preview, ScreenDrawer::None, false, hudMargin));
            y = truncated(108.0f * in.scale + 5.0f + 10.0f + 5.0f);
        }
        // Whole seconds, and every hour of them: a game runs past a day.
        const qint64 played = std::max<qint64>(0, in.playTimeMs);
        // A score of -1 means none was reported, so the shown score is the added points plus whole
        // seconds played; for example, 40 points and 125900 ms give 165.
        const int shown = in.score != -1 ? in.score : scoreSum(in.addedScore, played / 1000);
        plan.append(call(OverlayStep::Score, ScreenDrawer::None, false, y, shown));
        plan.append(call(OverlayStep::Time, ScreenDrawer::None, false,
                         truncated(22.0f * in.scale + 5.0f + float(y)), 0, played));
    }

    // The chat is drawn here behind the menus, except when the chat or a message is on top; the
    // chat-on-top case draws it again further down, above the background.
    if (!in.chatEmpty && top != GuiChat && top != GuiMessage)
        plan.append(call(OverlayStep::Chat));

    // The background dims the view under menus, messages and a chat opened over a menu, but not
    // under a chat opened right above the lobby or game.
    if (isMenuScreen(top) || top == GuiMessage || (top == GuiChat && !chatSecond))
        plan.append(call(OverlayStep::Background));

    const ScreenDrawer screen = screenDrawer(in.states);
    if (screen != ScreenDrawer::None)
        plan.append(call(OverlayStep::Screen, screen));

    if (!in.bannersEmpty && top == GuiMessage)
        plan.append(call(OverlayStep::MessageBanner, ScreenDrawer::None, false));

    if (top == GuiChat) {
        if (!in.chatEmpty)
            plan.append(call(OverlayStep::Chat));
        plan.append(call(OverlayStep::ChatInput));
    }

    // The version line is shown everywhere except the intro, the lobby, the game and a chat opened
    // right above them.
    if (top != GuiIntro && top != GuiLobby && top != GuiGame && !chatSecond)
        plan.append(call(OverlayStep::VersionLine));
    return plan;
}
