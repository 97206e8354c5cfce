/*
 * Paints the main, splitscreen, multiplayer and in-game menus and turns their entries into state
 * changes and signals. Every paint goes through paintMenu. activate maps entry indices, in the
 * order of entries(), to one of three kinds of action. It can push a screen after saving the
 * snapshot that screen's Back restores, emit a host, serverlist or game signal, or call
 * setNextGuiState. Escape acts as Back in the splitscreen and multiplayer menus and as "Continue
 * game" in the in-game menu.
 */
#include "menus/MainMenus.h"

#include "menus/EntryRects.h"
#include "menus/FormValues.h"
#include "menus/HighscoreScreen.h"
#include "menus/IntroSequence.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QPainter>

#include <algorithm>

namespace {

// Draws a plain list of entries, registering their rectangles when the
// table was empty as the paint began.
void paintMenu(MenuFrame &frame, QPainter &painter, QSize size, const QFont &font,
               const QStringList &entries, bool wide, const QString &title,
               const QList<int> &disabled = {})
{
    OverlayPainter overlay(painter, size, frame.overlayStyle());
    EntryRects &rects = frame.entryRects();
    // Checked before anything is drawn, so all entries of one paint are registered together; with
    // a filled table nothing is added.
    const bool registering = rects.isEmpty();
    // An empty title draws no title, as on the main and in-game menus.
    if (!title.isEmpty())
        overlay.drawTitle(title, false);
    painter.setFont(font);
    overlay.drawMenu(painter.fontMetrics(), entries, wide, frame.currentEntry(),
                     registering ? &rects : nullptr, disabled);
}

// A local game is hosted on the host form's port, with the message screen
// up that shows the Client's start-up text: the port, or 0 (with the player
// told) when the form names none.
int beginLocalGame(MenuFrame &frame)
{
    const int port = FormValues::portFromText(frame.formPort());
    // portFromText gives 0 when the form's port is unusable; the error is then shown and no screen
    // is pushed, so callers emit nothing.
    if (port == 0) {
        frame.showError(FormValues::badPortMessage());
        return 0;
    }
    frame.pushGuiState(GuiMessage, false);
    return port;
}

// The highscore file read again, shown at a page.
void openHighscore(MenuFrame &frame, HighscoreScreen &highscore, int page)
{
    // Reloaded before the page is set, so the screen shows the file as it is now.
    highscore.loadHighscore();
    highscore.setPage(page);
    frame.pushGuiState(GuiHighscore, true);
}

// The options with the snapshot that "Back" puts back.
void openOptions(MenuFrame &frame)
{
    // Each open helper saves its snapshot before pushing, so its Back restores the values from the
    // moment of opening.
    frame.saveOptions();
    frame.pushGuiState(GuiOptions, true);
}

void openHostForm(MenuFrame &frame)
{
    frame.saveHostForm();
    frame.pushGuiState(GuiHostMenu, true);
}

void openServerlist(MenuFrame &frame)
{
    frame.clearServerlist();
    frame.pushGuiState(GuiServerlist, true);
}

void openJoinForm(MenuFrame &frame)
{
    frame.saveJoinAddress();
    frame.pushGuiState(GuiJoinMenu, true);
}

} // namespace

// --- main menu ---

MainMenu::MainMenu(MenuFrame &frame, HighscoreScreen &highscore, IntroSequence &video,
                   QObject *parent)
    : MenuScreen(frame, parent), highscore(highscore), video(video)
{}

QStringList MainMenu::entries()
{
    return {OverlayText::tr("Singleplayer"), OverlayText::tr("Multiplayer"),
            OverlayText::tr("Splitscreen"),  OverlayText::tr("Highscore"),
            OverlayText::tr("Options"),      OverlayText::tr("Exit program")};
}

void MainMenu::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    EntryRects &rects = frame.entryRects();
    // Taken before paintMenu, which fills the table. Read afterwards, it would never be empty, and
    // "About" would not be registered.
    const bool registering = rects.isEmpty();
    paintMenu(frame, painter, size, style.fontMenuLarge, entries(), false, QString());

    OverlayPainter overlay(painter, size, style);
    painter.setFont(style.fontMenu);
    // "About" is right-aligned 5 scaled px in from the right and bottom edges and lit when entry 6
    // is current.
    const QRect about = overlay.drawText(
        painter.fontMetrics(),
        frame.currentEntry() == 6 ? Palette::entryCurrent : Palette::entryNormal,
        OverlayText::tr("About"), int(size.width() - 5 * style.scale),
        int(size.height() - 5 * style.scale), Qt::AlignRight, Qt::TextWordWrap, false, 0);
    if (registering)
        rects.add(about, 6);
}

void MainMenu::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        // A local game: the Client hosts it for this machine's players only.
        if (const int port = beginLocalGame(frame))
            emit menuMainHost(QString(), port, 1, true, false, frame.enableStatsSP(), true,
                              QString());
        break;
    case 1:
        frame.pushGuiState(GuiMultiplayerMenu, true);
        break;
    case 2:
        frame.pushGuiState(GuiSplitscreenMenu, true);
        break;
    case 3:
        openHighscore(frame, highscore, 1);
        break;
    case 4:
        openOptions(frame);
        break;
    case 5:
        emit menuMainClose();
        break;
    case 6:
        // The credits become the base state and the counter restarts at 0. playVideo then only
        // advances it, since the base state is no longer the intro.
        frame.setBaseState(GuiCredits, QString());
        video.startCredits();
        break;
    default:
        break;
    }
}

// --- splitscreen menu ---

QStringList SplitscreenMenu::entries()
{
    return {OverlayText::tr("Local"), OverlayText::tr("Network (host)"),
            OverlayText::tr("Network (join via serverlist)"),
            OverlayText::tr("Network (join direct)"), OverlayText::tr("Back")};
}

void SplitscreenMenu::paint(QPainter &painter, QSize size)
{
    paintMenu(frame, painter, size, frame.overlayStyle().fontMenu, entries(), true,
              OverlayText::tr("Splitscreen"));
}

void SplitscreenMenu::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        // As for singleplayer, but for two players with splitscreen set.
        if (const int port = beginLocalGame(frame))
            emit menuMainHost(QString(), port, 2, true, true, frame.enableStatsSP(), true,
                              QString());
        break;
    case 1:
        openHostForm(frame);
        break;
    case 2:
        openServerlist(frame);
        // The old list is cleared before the new one is requested, so no stale entries show while
        // it arrives.
        emit getServerlist();
        break;
    case 3:
        openJoinForm(frame);
        break;
    case 4:
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool SplitscreenMenu::escape()
{
    frame.setNextGuiState(true);
    return true;
}

// --- multiplayer menu ---

QStringList MultiplayerMenu::entries()
{
    return {OverlayText::tr("Host"), OverlayText::tr("Join (serverlist)"),
            OverlayText::tr("Join (direct)"), OverlayText::tr("Back")};
}

void MultiplayerMenu::paint(QPainter &painter, QSize size)
{
    paintMenu(frame, painter, size, frame.overlayStyle().fontMenu, entries(), true,
              OverlayText::tr("Multiplayer"));
}

void MultiplayerMenu::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        openHostForm(frame);
        break;
    case 1:
        openServerlist(frame);
        emit getServerlist();
        break;
    case 2:
        openJoinForm(frame);
        break;
    case 3:
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool MultiplayerMenu::escape()
{
    frame.setNextGuiState(true);
    return true;
}

// --- in-game menu ---

GameMenu::GameMenu(MenuFrame &frame, HighscoreScreen &highscore, QObject *parent)
    : MenuScreen(frame, parent), highscore(highscore)
{}

QStringList GameMenu::entries()
{
    return {OverlayText::tr("Continue game"), OverlayText::tr("Restart game"),
            OverlayText::tr("Exit game"),     OverlayText::tr("Highscore"),
            OverlayText::tr("Options"),       OverlayText::tr("Exit program")};
}

bool GameMenu::canRestart() const
{
    // Only the host can restart, and only while the base state is the game.
    return frame.isHost() && frame.baseState() == GuiGame;
}

bool GameMenu::isEntryEnabled(int entry) const
{
    // Only entry 1 can be disabled.
    return entry != 1 || canRestart();
}

void GameMenu::paint(QPainter &painter, QSize size)
{
    // Under the chat input every entry is greyed out (and none is registered).
    QList<int> disabled;
    // Any other top state means something, such as the chat input, lies over the menu.
    if (frame.topState() != GuiGameMenu) {
        for (int i = 0; i < entryCount(); ++i)
            disabled.append(i);
    } else if (!canRestart()) {
        disabled.append(1);
    }
    paintMenu(frame, painter, size, frame.overlayStyle().fontMenuLarge, entries(), false, QString(),
              disabled);
}

void GameMenu::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        // The blink timer is stopped and the menu left before the signal reports it closed.
        frame.stopBlinkTimer();
        frame.setNextGuiState(true);
        emit setMenuOpen(false);
        break;
    case 1:
        // The game may have ended while the menu was open.
        if (!canRestart())
            break;
        frame.setNextGuiState(true);
        emit menuGameRestart();
        break;
    case 2:
        frame.setNextGuiState(true);
        emit menuGameDisconnect();
        break;
    case 3:
        // The page is the player count held to 1-4: 0 players open page 1, and 6 open page 4.
        openHighscore(frame, highscore, std::clamp(frame.playerCount(), 1, 4));
        break;
    case 4:
        openOptions(frame);
        break;
    case 5:
        frame.setNextGuiState(true);
        emit menuGameClose();
        break;
    default:
        break;
    }
}

bool GameMenu::escape()
{
    // Escape acts as "Continue game".
    activate(0, false);
    return true;
}
