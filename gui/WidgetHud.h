#ifndef BRIKWERK_GUI_WIDGETHUD_H
#define BRIKWERK_GUI_WIDGETHUD_H

#include "menus/Banner.h"
#include "menus/ChatOverlay.h"
#include "menus/HudDisplays.h"
#include "menus/NextBlockPreview.h"
#include "menus/PlayerPanel.h"
#include "menus/PointsPopups.h"
#include "model/GamePlayer.h"

#include <QList>
#include <QStringList>
#include <QTimer>

class GameClock;
class GLWidget;
class QPainter;

// The head-up display of the widget: the player list slots and the chat
// lines as the Client sends them, and the HUD's panels (menus/), painted
// from the widget's values. The widget's slots and drawers of the same
// names come here.
class WidgetHud
{
public:
    WidgetHud(GLWidget &widget, const GameClock &clock);

    // The player list view (the widget's `players`), with the kick list's
    // hit rectangles discarded while the list is in use, since its rows move.
    void updatePlayerlist(const QList<int> &connIds, const QStringList &names,
                          const QList<int> &colors, const QList<GamePlayer::PlayerStatus> &status);
    void updatePinglist(const QList<int> &connIds, const QList<int> &pings);
    void removePlayer(int playerId);
    // kickCount, and the current kick mark kept on the list.
    void countOtherPlayers();

    // A chat or notice line (joins and leaves with the user sound).
    void displayChatMessage(int playerId, const QString &message);
    void resetChat();
    // Removes the chat lines whose time is up and waits for the next one.
    void expireChat();
    // The popup of a merge that cleared rows.
    void addPoints(int points, int row);
    // A popup is on the screen: each frame draws the live ones and drops
    // those whose 1.5 s are over, so one kept after a frame has moved on
    // since, or awaits the frame that takes it away.
    bool popupsShown() const;

    void drawTextMessage(QPainter &painter, bool inGame);
    void drawPoints(QPainter &painter);
    void drawFPS(QPainter &painter);
    void drawPlayerlist(QPainter &painter, bool full);
    void drawPreview(QPainter &painter, int top, bool bottomLayout);
    void drawScore(QPainter &painter, int y, int score);
    void drawTime(QPainter &painter, int y, qint64 playedMs);
    void drawChat(QPainter &painter);
    void drawChatInput(QPainter &painter);
    // After each frame (every paint of its overlay): the chat lines that
    // reached the top as it was drawn go.
    void endFrame();

    // The kick marks are shown and work: the host's lobby, or game with Tab held.
    bool isKickListActive() const;

private:
    qint64 now() const;
    void scheduleChatExpiry();

    GLWidget &w;
    const GameClock &clock;

public:
    PlayerPanel panel;
    HudDisplays displays;
    PointsPopups popups;
    ChatList chat;
    // Falls due when the oldest chat line's time is up: a line goes then,
    // not at the next frame, which a still lobby would not draw before
    // something else happened (the timeout is such an event).
    QTimer chatExpiry;
    ChatInput chatInput;
    Banner banner;
    NextBlockPreview preview;
};

#endif
