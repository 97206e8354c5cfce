/*
 * Seats players in the server's slots and keeps the lobby's shared state: the map from a
 * connection's local player to its slot, the players' colours and the ready check that starts a
 * game. A player message passes the rate gate, then updatePlayers seats or updates up to two local
 * players per connection. Each change ends in assignColors and sendPlayerList, and checkAllReady
 * may then start the game or call it off. A disconnect or kick empties the connection's slots,
 * moves its blocks off the field and ends a running game that has no players left. Chat is relayed
 * by slot under a per-connection limit.
 */
#include "server/Server.h"

#include "model/GameConstants.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"

#include <QMutexLocker>

namespace {
// A connection seats at most two local players, numbered 0 and 1; player colours run from 0 to 5.
constexpr int localPlayers = 2;
constexpr int firstPlayerColor = 0;
constexpr int lastPlayerColor = 5;
// The player list carries an automatic colour as the assigned one minus this.
constexpr int autoColorOffset = 10;

// Connection ids key the slot map and the limits; only 0 to slotCount - 1 are accepted.
bool validConnId(int connId)
{
    return connId >= 0 && connId < Server::slotCount;
}
} // namespace

// The key packs both numbers: connection 3's second player is 3 * 2 + 1 = 7; a key that is not in
// the map gives -1.
int Server::playerSlot(int connId, int localNr) const
{
    // Out-of-range numbers would alias another connection's key.
    if (!validConnId(connId) || localNr < 0 || localNr >= localPlayers)
        return -1;
    return slotHash.value(connId * 2 + localNr, -1);
}

// Callers check the numbers; an earlier slot under the same key is overwritten.
void Server::setPlayerSlot(int connId, int localNr, int slot)
{
    slotHash.insert(connId * 2 + localNr, slot);
}

void Server::removePlayerSlot(int connId, int localNr)
{
    slotHash.remove(connId * 2 + localNr);
}

bool Server::isInGame(const GamePlayer *player) const
{
    return player &&
           (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused);
}

// Looks up the TCP connection behind the client id; an unknown connection, or one not yet
// established, announces nobody, and a count above two is cut to two.
int Server::announcedPlayers(int connId) const
{
    const ConnectionInfo *info = tcpLink->findConnection(tcpLink->connIdOfClient(connId));
    if (!info || !tcpLink->isEstablished(info->getConnId()))
        return 0;
    return qBound(0, info->getPlayerCount(), localPlayers);
}

// There are always slotCount × 2 entries, in connection and then local-player order, with -1 where
// that player is missing, outside the game or without a block; index 5 is connection 2's second
// player.
QList<int> Server::activeBlockIds() const
{
    QList<int> ids;
    ids.reserve(slotCount * localPlayers);
    for (int connId = 0; connId < slotCount; ++connId) {
        for (int j = 0; j < localPlayers; ++j) {
            const int slot = playerSlot(connId, j);
            const GamePlayer *player = slot >= 0 ? players[slot] : nullptr;
            ids.append(isInGame(player) && player->currentBlock ? player->currentBlock->id : -1);
        }
    }
    return ids;
}

void Server::offerPlayers(int connId, const QStringList &names, const QList<int> &colors,
                          const QList<int> &status)
{
    if (!validConnId(connId))
        return;
    // The gate keeps the message under the connection and its current serial; it is not applied
    // here.
    playerGate.offer(connId, tcpLink->serialOfClient(connId), {names, colors, status});
}

void Server::updatePlayers(int connId, QStringList names, QList<int> colors, QList<int> statusInt)
{
    if (!validConnId(connId))
        return;
    // A connection gets no more seats than its hello announced.
    const int allowed = announcedPlayers(connId);
    bool joined = false;

    for (int j = 0; j < localPlayers; ++j) {
        // Missing list entries mean no name, an automatic colour and Connected.
        const QString name = j < names.size() ? names.at(j) : QString();
        const int color = j < colors.size() ? colors.at(j) : automaticColor;
        const int wanted = j < statusInt.size() ? statusInt.at(j) : GamePlayer::Connected;
        const bool colorValid =
            color == automaticColor || (color >= firstPlayerColor && color <= lastPlayerColor);

        int slot = playerSlot(connId, j);
        if (slot < 0) {
            // An unseated player needs a name and must lie within the announced count; the lowest
            // free slot is taken, and with no slot free the player is skipped.
            if (name.isEmpty() || j >= allowed)
                continue;
            for (int s = 0; s < slotCount && slot < 0; ++s) {
                if (!players[s])
                    slot = s;
            }
            if (slot < 0)
                continue;
            setPlayerSlot(connId, j, slot);
            // A newcomer watches a running game; otherwise it starts out as it says.
            const int status = running ? int(GamePlayer::Spectating)
                                       : (wanted == GamePlayer::Ready ? int(GamePlayer::Ready)
                                                                      : int(GamePlayer::Connected));
            const int startColor = colorValid ? color : automaticColor;
            // A negative start colour marks the player's colour as automatic.
            players[slot] = new GamePlayer(connId, name, startColor, startColor < 0, status);
            log(tr("New player '%2' at #%3.").arg(name, QString::number(connId)));
            joined = true;
        }

        GamePlayer *player = players[slot];
        // A seated player's name is replaced every time, even by an empty one.
        player->name = name;
        // A refused colour leaves the player's colour as it was.
        if (colorValid) {
            // A valid negative colour can only be the automatic one.
            if (color < 0) {
                player->autoColor = true;
            } else {
                player->color = color;
                player->autoColor = false;
            }
        }
        // Only Connected and Ready come from a client, and only in the lobby;
        // while a game runs the server alone decides who plays, pauses or watches.
        if (!running)
            player->status =
                wanted == GamePlayer::Ready ? GamePlayer::Ready : GamePlayer::Connected;
    }

    assignColors();
    sendPlayerList();
    // A newcomer to a running game gets the snapshot at once.
    if (joined && running)
        sendGameState(connId);
    checkAllReady();
}

// Each automatic player outside the game gets the first colour, counting up from the previous
// automatic player's, that no fixed or in-game player and no earlier automatic player holds. A
// fixed 0 in slot 0 and automatic players in slots 1 and 2 give colours 1 and 2. If every colour
// from the start up to 5 is taken, the start colour is used and may be shared.
void Server::assignColors()
{
    int previous = firstPlayerColor;
    for (int i = 0; i < slotCount; ++i) {
        GamePlayer *player = players[i];
        if (!player || !player->autoColor || isInGame(player))
            continue;
        const int start = previous;
        int c = start;
        for (;;) {
            bool taken = false;
            for (int k = 0; k < slotCount && !taken; ++k) {
                const GamePlayer *other = players[k];
                if (!other || other->color != c)
                    continue;
                // From slot i on, automatic players outside the game are
                // about to be given a colour and do not count.
                if (k >= i && other->autoColor && !isInGame(other))
                    continue;
                taken = true;
            }
            if (!taken)
                break;
            if (++c > lastPlayerColor) {
                c = start;
                break;
            }
        }
        player->color = c;
        previous = c;
    }
}

// One entry per slot, in slot order; an empty slot goes out as -1, an empty name, colour -1 and
// NotConnected. An automatic colour 2 goes out as -8.
void Server::sendPlayerList()
{
    QList<int> connIds;
    QStringList names;
    QList<int> colors;
    QList<int> status;
    for (const GamePlayer *player : players) {
        if (player) {
            connIds.append(player->connId);
            names.append(player->name);
            colors.append(player->autoColor ? player->color - autoColorOffset : player->color);
            status.append(player->status);
        } else {
            connIds.append(-1);
            names.append(QString());
            colors.append(-1);
            status.append(GamePlayer::NotConnected);
        }
    }
    tcpLink->sendPlayerlist(true, connIds, names, colors, status);
}

// The start is asked in the name of the connection in the last occupied slot. Otherwise a running
// countdown stops, and when it is the start countdown the start is called off.
void Server::checkAllReady()
{
    int lastConnId = -1;
    bool allReady = true;
    for (const GamePlayer *player : players) {
        if (!player)
            continue;
        lastConnId = player->connId;
        if (player->status != GamePlayer::Ready)
            allReady = false;
    }
    if (lastConnId >= 0 && allReady) {
        processPlayerStart(lastConnId);
        return;
    }
    if (countdownTimer.isActive()) {
        countdownTimer.stop();
        if (ticks == 0) {
            tcpLink->sendGameRestart(true, -1);
            udpLink->sendGameRestart(true, -1);
            endGame();
        }
    }
}

void Server::processPlayerDisconnect(int connId)
{
    // A negative id would close every connection of the links.
    if (connId < 0)
        return;
    QMutexLocker locker(&mutex);
    log(tr("Players at #%2 disconnected.").arg(connId));
    // The connection's rate state goes, so a later connection under this id starts afresh.
    playerGate.forget(connId);
    chatLimit.forget(connId);

    QList<GamePlayer *> removed;
    QList<GameBlock *> movedBlocks;
    for (int j = 0; j < localPlayers; ++j) {
        const int slot = playerSlot(connId, j);
        if (slot < 0 || !players[slot])
            continue;
        GamePlayer *player = players[slot];
        // A player who holds the pause releases it first, through the same toggle that a pause
        // message uses.
        if (paused && player->status == GamePlayer::Paused)
            processPlayerPause(connId);
        if (GameBlock *block = player->currentBlock) {
            // The block's cells are cleared so that the grid keeps no pointer to it.
            for (auto &column : grid) {
                for (GameBlock *&cell : column) {
                    if (cell == block)
                        cell = nullptr;
                }
            }
            // The blocks move far off the field, 5000 units per slot below zero: slot 1's go to
            // -10000, -10000, and one move message tells the clients. A next block moves only
            // along with a current one.
            const int park = -(slot + 1) * 5000;
            block->setPosition(park, park, block->rotation);
            movedBlocks.append(block);
            if (GameBlock *next = player->nextBlock) {
                next->setPosition(park, park, next->rotation);
                movedBlocks.append(next);
            }
        }
        players[slot] = nullptr;
        removePlayerSlot(connId, j);
        removed.append(player);
    }

    tcpLink->disconnectClient(connId, false);
    udpLink->disconnectClient(connId, false);
    assignColors();
    sendPlayerList();
    if (!movedBlocks.isEmpty())
        udpLink->sendMoveBlocks(false, movedBlocks, activeBlockIds());
    // The players are deleted last, once every message about them has gone out.
    qDeleteAll(removed);

    if (!running) {
        checkAllReady();
        return;
    }
    // A running game goes on while any player is Playing or Paused; with none left it is called
    // off and the lobby is checked again.
    for (const GamePlayer *player : players) {
        if (isInGame(player))
            return;
    }
    tcpLink->sendGameRestart(true, -1);
    udpLink->sendGameRestart(true, -1);
    endGame();
    checkAllReady();
}

void Server::processPlayerKick(int, int id)
{
    // The link reports kicks from the host link only; the id still comes off
    // the wire, and a negative one would mean "everybody" further down.
    if (id < 0)
        return;
    tcpLink->sendKickNotice(true, id);
    udpLink->sendKickNotice(true, id);
    processPlayerDisconnect(id);
}

void Server::processMessage(int connId, int playerNr, QString message)
{
    // Negative player numbers are the server's own notices: a chat line from
    // a local player without a seat would pass for one, so it is dropped.
    const int slot = playerSlot(connId, playerNr);
    if (slot < 0)
        return;
    // Limited per connection and its current serial, timed by limitClock; only the first dropped
    // line of a run is logged, so a flood writes a single console line.
    switch (chatLimit.check(connId, tcpLink->serialOfClient(connId), limitClock.elapsed())) {
    case ConnectionRateLimit::Allowed:
        // The relay names the sender by slot, not by connection.
        udpLink->relayChatMessage(true, slot, message);
        break;
    case ConnectionRateLimit::FirstDropped:
        log(tr("Chat from #%2 is coming too fast: lines are dropped.").arg(connId));
        break;
    case ConnectionRateLimit::Dropped:
        break;
    }
}
