/*
 * Maps Qt keys to the ten press counters, times the repeats of held keys and steps the lobby's
 * colour and kick-list choices. pressedCounter sends the arrows and Shift in splitscreen through
 * the arrow set, offset to the second player's counters, and every other key through the letters,
 * plus the arrows when alone.
 */
#include "gui/GameKeys.h"

#include "client/GuiState.h"
#include "model/GamePlayer.h"

#include <Qt>

#include <algorithm>

namespace GameKeys {

namespace {

// The action of a key for one local player's key set, -1 for none.
int actionOf(int key, bool arrows, bool letters, bool invertControls)
{
    // Inversion swaps which counter Right and Left add to: inverted, Right adds to counter 3 and
    // Left to 2.
    const int right = invertControls ? 3 : 2;
    const int left = invertControls ? 2 : 3;
    if (arrows) {
        switch (key) {
        case Qt::Key_Up:
            return 0;
        case Qt::Key_Down:
            return 1;
        case Qt::Key_Right:
            return right;
        case Qt::Key_Left:
            return left;
        case Qt::Key_Shift:
            return dropAction;
        default:
            break;
        }
    }
    if (letters) {
        switch (key) {
        case Qt::Key_W:
            return 0;
        case Qt::Key_S:
            return 1;
        case Qt::Key_D:
            return right;
        case Qt::Key_A:
            return left;
        case Qt::Key_Space:
            return dropAction;
        default:
            break;
        }
    }
    return -1;
}

} // namespace

bool isSecondPlayerKey(int key, bool splitscreen)
{
    if (!splitscreen)
        return false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Shift:
        return true;
    default:
        return false;
    }
}

int pressedCounter(int key, bool splitscreen, bool invertControls)
{
    if (isSecondPlayerKey(key, splitscreen)) {
        const int action = actionOf(key, true, false, invertControls);
        // Example: Left in splitscreen, not inverted, is action 3, so counter 5 + 3 = 8.
        return action < 0 ? -1 : actionsPerPlayer + action;
    }
    // Alone, one player has both key sets; in splitscreen the letters only.
    return actionOf(key, !splitscreen, true, invertControls);
}

int releasedCounter(int key, bool splitscreen, bool invertControls)
{
    const int counter = pressedCounter(key, splitscreen, invertControls);
    // Drop keys and non-game keys give -1, so a release never ends a drop's hold.
    return counter >= 0 && repeats(counter) ? counter : -1;
}

bool repeats(int counter)
{
    // Counters 4 and 9 are the drops and never repeat; nothing outside 0-9 repeats either.
    return counter >= 0 && counter < counterCount && counter % actionsPerPlayer != dropAction;
}

int repeatMs(int counter)
{
    // Counters 0 and 5, the rotations, repeat every 160 ms; the moves repeat every 80 ms.
    return counter % actionsPerPlayer == 0 ? 160 : 80;
}

qint64 nextRepeatDue(qint64 due, qint64 now, int interval)
{
    qint64 next = due + interval;
    // Example: due 100, interval 80, now 350: next is 180, then plus ((350 - 180) / 80 + 1) * 80 =
    // 240 gives 420.
    if (interval > 0 && next <= now)
        next += ((now - next) / interval + 1) * interval;
    // The cap acts only on an early fire: due 500, now 300, interval 80 gives 380, not 580.
    return std::min(next, now + interval);
}

int stepColor(int color, bool backwards)
{
    if (backwards)
        return color <= -1 ? 5 : color - 1;
    return color >= 5 ? -1 : color + 1;
}

int stepKickEntry(int entry, int count, bool backwards)
{
    if (count <= 0)
        return entry;
    entry = std::clamp(entry, 0, count - 1);
    if (backwards)
        return entry == 0 ? count - 1 : entry - 1;
    return entry == count - 1 ? 0 : entry + 1;
}

QList<int> kickConnections(const QMap<int, GamePlayer *> &playersByKey, int ownId,
                           int shownRows)
{
    QList<int> connections;
    int last = -1;
    int row = 0;
    for (const GamePlayer *player : playersByKey) {
        if (!player)
            continue;
        // Every non-null record uses up a shown row, own records included.
        if (row++ >= shownRows)
            break;
        // Comparing with the previous id alone is enough because one connection's keys sit next to
        // each other in the map.
        if (player->connId == ownId || player->connId == last)
            continue;
        last = player->connId;
        connections.append(last);
    }
    return connections;
}

bool isKickListActive(int topState, bool tabHeld, bool host, int mPlayers, bool splitscreen)
{
    const bool shown = topState == GuiLobby || (topState == GuiGame && tabHeld);
    const bool othersAdmitted = mPlayers > 2 || (mPlayers == 2 && !splitscreen);
    return shown && host && othersAdmitted;
}

} // namespace GameKeys
