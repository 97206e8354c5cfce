/*
 * Routes the widget's player-list and chat updates into the HUD's models, and paints the HUD
 * panels from values it reads off the GLWidget on each call. All times come from the GameClock
 * through now(), so chat lines, their expiry and the point popups share one clock. Chat works with
 * the single-shot chatExpiry timer: each added line and each expiry reschedules the timer for the
 * next line due, and endFrame drops the lines that reached the top during the last paint. When the
 * player list changes while the kick list is in use, the kick list's hit rectangles are cleared.
 */
#include "gui/WidgetHud.h"

#include "gui/GLWidget.h"
#include "gui/GameClock.h"
#include "gui/GameKeys.h"
#include "gui/SoundChannels.h"
#include "gui/WidgetMenus.h"

// Most panels are built on the overlay style held by the widget's menus, so w.menus must exist
// before the HUD is built; the popups and the chat get the widget itself.
WidgetHud::WidgetHud(GLWidget &widget, const GameClock &clock)
    : w(widget), clock(clock), panel(widget.menus->overlay), displays(widget.menus->overlay),
      popups(&widget), chat(&widget), chatInput(widget.menus->overlay),
      banner(widget.menus->overlay), preview(widget.menus->overlay)
{
    // Single-shot, because scheduleChatExpiry restarts it with a new delay after every change; the
    // precise timer type keeps the timeout close to the line's due time.
    chatExpiry.setSingleShot(true);
    chatExpiry.setTimerType(Qt::PreciseTimer);
    // The timer itself is the connection's context, so the lambda cannot run after the timer is
    // destroyed.
    QObject::connect(&chatExpiry, &QTimer::timeout, &chatExpiry, [this] { expireChat(); });
}

qint64 WidgetHud::now() const
{
    return clock.nowMs();
}

bool WidgetHud::isKickListActive() const
{
    return GameKeys::isKickListActive(w.stack.top(), w.tabHeld, w.host, w.mPlayers, w.splitscreen);
}

void WidgetHud::updatePlayerlist(const QList<int> &connIds, const QStringList &names,
                                 const QList<int> &colors,
                                 const QList<GamePlayer::PlayerStatus> &status)
{
    // Read before the update. An update that reports no change returns early, so it neither clears
    // the hit rectangles nor recounts.
    const bool marksInUse = isKickListActive();
    if (!w.players.update(connIds, names, colors, status, w.connectionId))
        return;
    if (marksInUse)
        w.clearHash();
    countOtherPlayers();
}

void WidgetHud::updatePinglist(const QList<int> &connIds, const QList<int> &pings)
{
    w.players.updatePings(connIds, pings);
}

void WidgetHud::removePlayer(int playerId)
{
    // The rectangles are cleared before the row goes, while the list they were measured on still
    // holds it.
    if (isKickListActive())
        w.clearHash();
    w.players.remove(playerId);
    countOtherPlayers();
}

void WidgetHud::countOtherPlayers()
{
    const int count = w.players.countOtherPlayers(w.connectionId, w.mPlayers);
    // kickEntryAfterCount gets the new count with the top state and Tab, and it decides which
    // current entry stays.
    w.currentEntry = kickEntryAfterCount(w.currentEntry, count, w.stack.top(), w.tabHeld);
}

void WidgetHud::displayChatMessage(int playerId, const QString &message)
{
    std::optional<QString> sender;
    // A sender name is passed only when the id has a slot. If lineText gives no line, nothing is
    // shown, the timer is left as it is and no sound plays.
    if (const GamePlayer *player = w.players.playerSlots.value(playerId))
        sender = player->name;
    const std::optional<QString> line = ChatList::lineText(playerId, message, sender);
    if (!line)
        return;
    chat.add(*line, now());
    scheduleChatExpiry();
    // Only ids -3 and -4 play the user sound, and only when sounds are on.
    if ((playerId == -3 || playerId == -4) && w.playSounds)
        w.playSound(w.soundBuffers[SoundChannels::User]);
}

void WidgetHud::resetChat()
{
    chat.clear();
    // Stopping the timer keeps a pending timeout from firing over an emptied list.
    chatExpiry.stop();
}

void WidgetHud::expireChat()
{
    // Expire first, so the next delay is measured to the line that is now the oldest.
    chat.expire(now());
    scheduleChatExpiry();
}

// When no line is waiting, msUntilExpiry gives nothing and the timer is stopped.
void WidgetHud::scheduleChatExpiry()
{
    // A timeout that comes before the game clock says (the two clocks need
    // not agree to the millisecond) removes nothing and waits for the rest.
    if (const std::optional<int> due = chat.msUntilExpiry(now()))
        chatExpiry.start(*due);
    else
        chatExpiry.stop();
}

void WidgetHud::addPoints(int points, int row)
{
    popups.add(points, row, now());
}

bool WidgetHud::popupsShown() const
{
    return !popups.popups().isEmpty();
}

void WidgetHud::drawTextMessage(QPainter &painter, bool inGame)
{
    banner.paint(painter, w.size(), Banner::text(w.stack.messages, w.countdownText), inGame,
                 w.stack.base(), w.mPlayers);
}

void WidgetHud::drawPoints(QPainter &painter)
{
    // now() lets the popups age and fade on each frame without any stored frame time.
    popups.paint(painter, w.size(), w.menus->overlay, w.fieldsizeX, w.splitscreen, now());
}

void WidgetHud::drawFPS(QPainter &painter)
{
    displays.paintFps(painter, w.size(), w.fps);
}

void WidgetHud::drawPlayerlist(QPainter &painter, bool full)
{
    // The view is rebuilt on every paint from the widget's current fields, and panel.paint also
    // receives the widget's entryRects.
    PlayerPanelView view;
    view.entries = w.players.rows();
    view.rows = w.mPlayers;
    view.ownId = w.connectionId;
    view.host = w.host;
    view.splitscreen = w.splitscreen;
    view.currentEntry = w.currentEntry;
    view.top = w.stack.top();
    panel.paint(painter, w.size(), view, full, w.entryRects);
}

void WidgetHud::drawPreview(QPainter &painter, int top, bool bottomLayout)
{
    preview.paint(painter, w.size(), w.blockView.blocks(), top, bottomLayout, w.splitscreen);
}

void WidgetHud::drawScore(QPainter &painter, int y, int score)
{
    displays.paintScore(painter, w.size(), y, score);
}

void WidgetHud::drawTime(QPainter &painter, int y, qint64 playedMs)
{
    displays.paintTime(painter, w.size(), y, playedMs, w.playTime.playTimeText);
}

void WidgetHud::drawChat(QPainter &painter)
{
    // The chat's width follows whether the panel shows a kick column, asked with its first
    // argument true.
    const bool widePanel = PlayerPanel::hasKickColumn(true, w.host, w.mPlayers, w.splitscreen);
    chat.paint(painter, w.size(), w.menus->overlay, widePanel, now());
}

void WidgetHud::endFrame()
{
    // Belongs after a chat paint: it drops what that paint marked as having reached the top.
    chat.dropReachedTop();
}

void WidgetHud::drawChatInput(QPainter &painter)
{
    ChatInputView view;
    // Any chatPlayer other than 1 uses the first player's slot and name.
    const int player = w.chatPlayer == 1 ? 1 : 0;
    // Before the player list names the local player, the name of the options.
    const GamePlayer *own = w.players.playerSlots.value(w.players.ownSlots[player]);
    view.name = own ? own->name : (player == 1 ? w.name2 : w.name1);
    view.text = w.chatText;
    view.anchor = w.edit.anchor;
    view.cursor = w.edit.cursor;
    view.blinkCounter = w.blinkCounter;
    chatInput.paint(painter, w.size(), view, w.chatLineStarts);
}
