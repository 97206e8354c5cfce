/*
 * Keeps GamePlayer records in two maps: playerSlots by server slot, which owns and deletes them,
 * and playersByKey by connection key, which the ping, kick-list and row lookups read. update adds,
 * changes and drops records from the server's slot lists; remove, reset and the destructor delete
 * them, taking them out of both maps together so that no key is left pointing at a deleted record.
 */
#include "gui/PlayerListView.h"

#include "gui/GameKeys.h"
#include "model/GameConstants.h"
#include "network/MessageContent.h"

namespace {

constexpr int keysPerConnection = 10;

int keyOf(int connId, int local)
{
    // Example: connection 3's second local player has key 31; connection -1 gets keys -10 and -9.
    return connId * keysPerConnection + local;
}

} // namespace

PlayerListView::~PlayerListView()
{
    // Only playerSlots owns the records; playersByKey holds the same pointers.
    qDeleteAll(playerSlots);
}

bool PlayerListView::isConnectionId(int connId)
{
    // -1 is what a server lists for a slot whose player has no client id.
    return connId >= -1 && connId < MessageContent::clientIdCount;
}

void PlayerListView::fromWireColor(int wire, int &color, bool &autoColor)
{
    const int offset = MessageContent::automaticColorOffset;
    if (wire >= 0 && wire < playerColorCount) {
        color = wire;
        autoColor = false;
    } else if (wire >= -offset && wire < playerColorCount - offset) {
        color = wire + offset;
        autoColor = true;
    } else {
        color = automaticColor;
        autoColor = true;
    }
}

bool PlayerListView::update(const QList<int> &connIds, const QStringList &names,
                            const QList<int> &colors, const QList<GamePlayer::PlayerStatus> &status,
                            int ownId)
{
    const int slotCount = maxPlayers;
    // All checks run before any map changes, so a refused list leaves the view as it was.
    if (connIds.size() != slotCount || names.size() != slotCount || colors.size() != slotCount ||
        status.size() != slotCount)
        return false;
    for (int i = 0; i < slotCount; ++i) {
        // Empty slots may carry any id; only named ones must be valid connections.
        if (!names.at(i).isEmpty() && !isConnectionId(connIds.at(i)))
            return false;
    }

    int ownFound = 0;
    for (int i = 0; i < slotCount; ++i) {
        // At most two slots, the splitscreen pair, are recorded for the own connection.
        if (connIds.at(i) == ownId && ownFound < 2)
            ownSlots[ownFound++] = i;

        int color;
        bool autoColor;
        fromWireColor(colors.at(i), color, autoColor);
        if (GamePlayer *record = playerSlots.value(i)) {
            if (names.at(i).isEmpty()) {
                for (int local = 0; local < 2; ++local) {
                    const int key = keyOf(record->connId, local);
                    // Only the key entries still pointing at this very record are removed, so
                    // another record under the connection's keys stays.
                    if (playersByKey.value(key) == record)
                        playersByKey.remove(key);
                }
                playerSlots.remove(i);
                delete record;
            } else {
                record->name = names.at(i);
                record->color = color;
                record->autoColor = autoColor;
                record->status = status.at(i);
            }
        } else if (!names.at(i).isEmpty()) {
            auto *record =
                new GamePlayer(connIds.at(i), names.at(i), color, autoColor, status.at(i));
            playerSlots.insert(i, record);
            const int first = keyOf(record->connId, 0);
            // A connection's second slot takes the key after its first. Example: connection 4 in
            // slots 1 and 3 gets keys 40 and 41.
            playersByKey.insert(playersByKey.contains(first) ? first + 1 : first, record);
        }
    }
    return true;
}

void PlayerListView::updatePings(const QList<int> &connIds, const QList<int> &pings)
{
    if (connIds.size() != pings.size())
        return;
    for (int i = 0; i < connIds.size(); ++i) {
        if (!isConnectionId(connIds.at(i)))
            continue;
        for (int local = 0; local < 2; ++local) {
            if (GamePlayer *record = playersByKey.value(keyOf(connIds.at(i), local)))
                record->ping = pings.at(i);
        }
    }
}

void PlayerListView::remove(int connId)
{
    if (!isConnectionId(connId))
        return;
    playersByKey.remove(keyOf(connId, 0));
    // The keys go before the records are deleted, so playersByKey holds no deleted pointer
    // afterwards.
    playersByKey.remove(keyOf(connId, 1));
    for (auto it = playerSlots.begin(); it != playerSlots.end();) {
        if (it.value()->connId == connId) {
            delete it.value();
            it = playerSlots.erase(it);
        } else {
            ++it;
        }
    }
}

void PlayerListView::reset()
{
    kickCount = 0;
    qDeleteAll(playerSlots);
    playerSlots.clear();
    playersByKey.clear();
}

QList<int> PlayerListView::kickConnections(int ownId, int shownRows) const
{
    return GameKeys::kickConnections(playersByKey, ownId, shownRows);
}

int PlayerListView::countOtherPlayers(int ownId, int shownRows)
{
    // Stored as well as returned, so the last count stays readable in kickCount.
    kickCount = int(kickConnections(ownId, shownRows).size());
    return kickCount;
}

QList<const GamePlayer *> PlayerListView::rows() const
{
    QList<const GamePlayer *> result;
    result.reserve(playersByKey.size());
    // QMap walks in ascending key order, so rows come by connection id, with a connection's
    // players side by side.
    for (const GamePlayer *record : playersByKey) {
        if (record)
            result.append(record);
    }
    return result;
}

int kickEntryAfterCount(int currentEntry, int kickCount, GuiState top, bool tabHeld)
{
    const bool shown = top == GuiLobby || (top == GuiGame && tabHeld);
    // Example: entry 3 with kickCount 2 moves to 1; with no rows it becomes -1.
    if (shown && currentEntry >= kickCount)
        return kickCount - 1;
    return currentEntry;
}
