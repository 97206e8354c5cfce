/*
 * Takes each decoded message a link receives and turns it into peer state changes, replies and
 * signals. processContent drops tags the link's role never receives, refreshes the peer's timeout,
 * checks the sequence number, then finds the peer in the established, pending or probe table and
 * switches on the tag. A message whose content fails to parse is dropped without a reply.
 * acceptHello (server side) and processHelloAnswer (client side) carry the hello handshake out of
 * StateNew, and processClientLeaving and processClientLeft handle leaving. Around signals whose
 * receivers may delete the link, a QPointer and a mark() taken first decide whether closeAllSince
 * still runs.
 */
#include "network/ConnectionAbstract.h"

#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "network/ConnectionUdp.h"
#include "network/MessageContent.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace MC = MessageContent;

namespace {

bool isOneOf(int state, std::initializer_list<int> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

QString joinFields(const QStringList &fields)
{
    return fields.join(QLatin1Char(' '));
}

// The objects a signal hands out are children of owner: the link's, for the
// signal's delivery only.
QList<GameMovement *> createMovements(const QList<MC::Movement> &movements, QObject *owner)
{
    QList<GameMovement *> objects;
    objects.reserve(movements.size());
    for (const MC::Movement &m : movements)
        objects.append(new GameMovement(m.blockId, m.x, m.y, m.rotation, owner));
    return objects;
}

} // namespace

// Per-role whitelist: a game server takes the client tags plus CIN probes and BRES, a game client
// takes the server tags plus BRES, and a master-role link takes the master answers and SIN. Every
// other tag, including one that Tags::fromText could not map, gives false.
bool ConnectionAbstract::roleReceives(MessageTag tag) const
{
    switch (role) {
    case LinkRole::GameServer:
        switch (tag) {
        case MessageTag::CHI:
        case MessageTag::CPLR:
        case MessageTag::CMSG:
        case MessageTag::CPNG:
        case MessageTag::CSRT:
        case MessageTag::CRST:
        case MessageTag::CINP:
        case MessageTag::CPSE:
        case MessageTag::CDSC:
        case MessageTag::CKCK:
        case MessageTag::BRES:
        case MessageTag::CIN:
            return true;
        default:
            return false;
        }
    case LinkRole::GameClient:
        switch (tag) {
        case MessageTag::SHI:
        case MessageTag::SPLR:
        case MessageTag::SMSG:
        case MessageTag::SPNG:
        case MessageTag::SSRT:
        case MessageTag::SRST:
        case MessageTag::SCST:
        case MessageTag::SBLC:
        case MessageTag::SMVE:
        case MessageTag::SMRG:
        case MessageTag::SPSE:
        case MessageTag::SSTP:
        case MessageTag::SDSC:
        case MessageTag::SSHD:
        case MessageTag::SKCK:
        case MessageTag::BRES:
            return true;
        default:
            return false;
        }
    case LinkRole::Master:
        switch (tag) {
        case MessageTag::MTS:
        case MessageTag::MLS:
        case MessageTag::MON:
        case MessageTag::MOF:
        case MessageTag::SIN:
            return true;
        default:
            return false;
        }
    }
    // Reached only for a role value outside the three cases.
    return false;
}

void ConnectionAbstract::processConnected(int connId)
{
    // A link without player data (master server, probes) says no hello.
    if (ownPlayerCount != -1)
        sendHello(true, connId, ownClientId, ownPlayerCount, serverId, password);
}

void ConnectionAbstract::processContent(int id, ConnectionMessage message)
{
    // A tag that this side never receives is dropped before it can count,
    // refresh or change anything: a player cannot speak as a server.
    if (ConnectionInfo *peer = pendingTable.value(id))
        peer->markSpoken();
    // The pending peer was marked spoken above even if its tag is dropped here, so hasSpoken
    // reports traffic, not valid traffic.
    const MessageTag tag = Tags::fromText(message.getType());
    if (!roleReceives(tag))
        return;
    const QString content = message.getData();

    // Only established peers get their timeout restarted, and only for tags that passed the role
    // check; a pending peer's timer keeps running.
    if (peerTimeouts) {
        if (ConnectionInfo *peer = establishedTable.value(id))
            peer->getTimeoutTimer()->start(timeout);
    }
    // Unnumbered messages carry a negative number and skip checkSequence; a numbered one that
    // checkSequence refuses is dropped before any table is searched.
    if (message.getNumber() >= 0 && !checkSequence(id, message.getNumber()))
        return;

    // Lookup order is established, then pending, then probe; established and inProbeTable record
    // where the peer was found, because several cases accept only one of them.
    ConnectionInfo *info = establishedTable.value(id);
    const bool established = info != nullptr;
    if (!info)
        info = pendingTable.value(id);
    bool inProbeTable = false;
    if (!info) {
        info = probeTable.value(id);
        inProbeTable = info != nullptr;
    }
    if (!info)
        return;

    const int state = info->getState();
    const int clientId = info->getClientId();
    // fromHost holds only after acceptHello has set hasHost and hostConnId for the peer that sent
    // the matching server id.
    const bool fromHost = hasHost && id == hostConnId;
    const bool lobbyOrGame = isOneOf(state, {StateEstablished, StateInGame});
    const bool inGame = state == StateInGame;

    switch (tag) {
    // A repeated hello from an established peer gets the same answer again, unnumbered and with
    // its existing client id; it is not run through acceptHello a second time.
    case MessageTag::CHI:
        if (state == StateNew)
            acceptHello(info, MC::splitFields(content));
        else if (state == StateEstablished && established)
            sendHelloAnswer(false, id, clientId, fromHost); // the first answer was lost
        break;
    case MessageTag::SHI:
        if (state == StateNew)
            processHelloAnswer(info, MC::splitFields(content));
        break;
    case MessageTag::CPLR:
        if (established && lobbyOrGame) {
            if (const auto players = MC::readPlayers(content))
                Q_EMIT changedSPlayers(clientId, players->names, players->colors, players->status);
        }
        break;
    case MessageTag::SPLR:
        if (established && lobbyOrGame) {
            if (const auto list = MC::readPlayerlist(content))
                Q_EMIT changedCPlayerlist(list->clientIds, list->names, list->colors, list->status);
        }
        break;
    case MessageTag::CMSG:
        if (established) {
            if (const auto chat = MC::readClientChat(content))
                Q_EMIT changedSMessage(clientId, chat->player, chat->message);
        }
        break;
    case MessageTag::SMSG:
        if (established) {
            if (const auto chat = MC::readServerChat(content))
                Q_EMIT changedCMessage(chat->player, chat->message);
        }
        break;
    case MessageTag::SPNG:
        // The ping answer goes out before the list is parsed, so even a malformed ping list still
        // gets a CPNG reply.
        if (lobbyOrGame) {
            sendPingAnswer(false);
            if (const auto list = MC::readPinglist(content))
                Q_EMIT changedCPinglist(list->clientIds, list->pings);
        }
        break;
    case MessageTag::CPNG:
        // An invalid clock means no ping list was broadcast yet; otherwise the elapsed
        // milliseconds since sendPinglist are clamped to the int range before storing.
        if (lobbyOrGame && info->getPingClock().isValid()) {
            const qint64 elapsed = info->getPingClock().elapsed();
            info->setPing(int(std::min<qint64>(elapsed, std::numeric_limits<int>::max())));
        }
        break;
    case MessageTag::CSRT:
        // Start requests count only in the lobby and only from the host connection; a start from
        // any other peer is ignored.
        if (state == StateEstablished && fromHost)
            Q_EMIT changedSPlayerStart(clientId);
        break;
    case MessageTag::SSRT:
        if (lobbyOrGame) {
            if (const auto start = MC::readGameStart(content)) {
                // The state changes before the signal, so a receiver that sends or reads the state
                // already sees StateInGame.
                info->setState(StateInGame);
                Q_EMIT changedCGameStart(start->clientId, start->fieldsizeX, start->countDown);
            }
        }
        break;
    case MessageTag::CRST:
        if (inGame && fromHost)
            Q_EMIT changedSPlayerRestart(clientId);
        break;
    case MessageTag::SRST:
        if (inGame) {
            if (const auto restartId = MC::readClientId(content, true)) {
                info->setState(StateEstablished);
                Q_EMIT changedCGameRestart(*restartId);
            }
        }
        break;
    case MessageTag::SCST:
        if (state == StateEstablished) {
            // A full game state is taken only in the lobby and moves the peer into the game; while
            // already in game it is ignored.
            const auto snapshot = MC::readGameState(content);
            if (!snapshot)
                break;
            info->setState(StateInGame);
            // The blocks go when the last receiver has returned (see ConnectionInterface).
            QObject owner;
            QList<GameBlock *> blocks;
            for (const MC::Block &b : snapshot->blocks) {
                auto *block = new GameBlock(b.id, b.color, b.kind, b.x, b.y, b.rotation,
                                            snapshot->fieldsizeX);
                block->setParent(&owner);
                blocks.append(block);
            }
            Q_EMIT changedCGameState(snapshot->fieldsizeX, snapshot->paused, snapshot->score,
                                     snapshot->playtime, snapshot->field, blocks);
        }
        break;
    case MessageTag::CINP:
        if (inGame) {
            if (const auto input = MC::readInput(content))
                Q_EMIT changedSPlayerInput(clientId, *input);
        }
        break;
    case MessageTag::SBLC:
        if (inGame) {
            if (const auto b = MC::readNewBlock(content))
                Q_EMIT changedCNewBlock(b->id, b->color, b->kind, b->x, b->y, b->rotation);
        }
        break;
    case MessageTag::SMVE:
        if (inGame) {
            if (const auto moves = MC::readMoveBlocks(content)) {
                // Same pattern as the game state: the movements die with owner when the case scope
                // ends.
                QObject owner;
                Q_EMIT changedCMoveBlocks(createMovements(moves->movements, &owner),
                                          {moves->firstActive, moves->secondActive});
            }
        }
        break;
    case MessageTag::SMRG:
        if (inGame) {
            if (const auto merged = MC::readMergeBlocks(content)) {
                QObject owner;
                Q_EMIT changedCMergeBlocks(createMovements(*merged, &owner));
            }
        }
        break;
    case MessageTag::CPSE:
        if (inGame)
            Q_EMIT changedSPlayerPause(clientId);
        break;
    case MessageTag::SPSE:
        if (inGame) {
            if (const auto pause = MC::readPause(content))
                Q_EMIT changedCPause(pause->clientId, pause->countDown);
        }
        break;
    case MessageTag::SSTP:
        if (inGame) {
            if (const auto over = MC::readGameOver(content)) {
                info->setState(StateEstablished);
                Q_EMIT changedCGameOver(over->score, over->lines, over->playtime);
            }
        }
        break;
    case MessageTag::CDSC:
        // A client's disconnect request is handled only in lobby or game, so a repeat while
        // already disconnecting does nothing.
        if (lobbyOrGame)
            processClientLeaving(info);
        break;
    case MessageTag::SDSC:
        // StateDisconnecting is accepted here so that a client which asked to leave still receives
        // the server's confirmation of its own leaving.
        if (lobbyOrGame || state == StateDisconnecting)
            processClientLeft(info, MC::splitFields(content));
        break;
    case MessageTag::SSHD:
        if (lobbyOrGame || state == StateDisconnecting) {
            if (const auto hostId = MC::readClientId(content, false)) {
                // A receiver of serverShutdown may delete the link; self turns null then and the
                // closing is skipped.
                const QPointer<ConnectionAbstract> self(this);
                const LinkMark before = mark();
                Q_EMIT serverShutdown(*hostId);
                if (self)
                    closeAllSince(before);
            }
        }
        break;
    case MessageTag::CKCK:
        if (lobbyOrGame && fromHost) {
            if (const auto kicked = MC::readClientId(content, false))
                Q_EMIT changedSPlayerKick(id, *kicked);
        }
        break;
    case MessageTag::SKCK:
        if (lobbyOrGame) {
            if (const auto kicked = MC::readClientId(content, false)) {
                const QPointer<ConnectionAbstract> self(this);
                const LinkMark before = mark();
                Q_EMIT changedCPlayerKick(*kicked);
                // The connections close only when the kicked client id equals this peer record's
                // own client id; a kick of another player is reported but nothing closes.
                if (self && *kicked == clientId)
                    closeAllSince(before);
            }
        }
        break;
    case MessageTag::BRES:
        // Resend requests are served in every state, established or not.
        if (const auto number = MC::readResendRequest(content))
            serveResendRequest(id, *number);
        break;
    case MessageTag::MTS:
    case MessageTag::MLS:
    case MessageTag::MON:
    case MessageTag::MOF:
    case MessageTag::CIN:
    case MessageTag::SIN:
        // inProbeTable lets processMasterContent tell a probe opened from a server list apart from
        // a master link.
        processMasterContent(info, tag, content, inProbeTable);
        break;
    default:
        break;
    }
}

void ConnectionAbstract::acceptHello(ConnectionInfo *info, const QStringList &fields)
{
    // The fields are rejoined with spaces so readHello parses the same text that was split.
    const std::optional<MC::Hello> hello = MC::readHello(joinFields(fields));
    if (!hello)
        return;
    const int id = info->getConnId();
    // Every refusal sends its code unnumbered and then closes the connection at once.
    const auto refuse = [this, id](int answer) {
        sendHelloAnswer(false, id, answer, false);
        closeConnection(id);
    };

    // A hosted server's first player must be its host: only the hosting
    // client knows the server id.
    const bool serverIdTest = singleplayer || (hostHelloFirst && playerCount == 0);
    // The server id is checked in single-player mode, or when hostHelloFirst is set and no seat is
    // taken yet; later hellos to a hosted server skip this test.
    if (serverIdTest && hello->serverId != serverId) {
        refuse(MC::answerWrongServer);
        return;
    }
    if (usePassword && !MC::passwordsEqual(hello->password, password)) {
        refuse(MC::answerWrongPassword);
        return;
    }
    // The server's datagram link: every peer speaks for a player connection
    // that the stream link established from the same address, under that
    // connection's id, with its player count, and only once. Anything else
    // could act as another player (now or once a player gets that id) or
    // hold seats it never took.
    const bool claimed = clientIdCheck && qobject_cast<const ConnectionUdp *>(this);
    const int claim = hello->clientId;
    // clientIdCheck gives the player count of the stream connection that holds the claimed id at
    // the peer's address, or a negative value when there is none.
    const int claimedCount = claimed && claim >= 0 ? clientIdCheck(claim, peerAddress(info)) : -1;
    const int count = claimedCount >= 0 ? claimedCount : hello->playerCount;
    // Summing in qint64 keeps a huge claimed count from wrapping, e.g. maxPlayers 4 with 3 seats
    // taken and a hello for 2 gives 5 and is refused.
    if (qint64(count) + playerCount > maxPlayers) {
        refuse(MC::answerServerFull);
        return;
    }

    int cid = -1;
    if (claimed) {
        // A claim is refused if clientIdCheck rejected it or if an established peer already holds
        // that id, so each id is claimed only once.
        if (claimedCount < 0 || connIdOfClient(claim) >= 0) {
            refuse(MC::answerWrongServer);
            return;
        }
        cid = claim;
    } else {
        // The lowest id that no established peer holds (nor the owner, for
        // what is left of a connection that has gone).
        const int idCount = std::min(maxPlayers, MC::clientIdCount);
        for (int candidate = 0; candidate < idCount && cid < 0; ++candidate) {
            if (connIdOfClient(candidate) < 0 && !(clientIdReserved && clientIdReserved(candidate)))
                cid = candidate;
        }
        if (cid < 0) {
            refuse(MC::answerServerFull);
            return;
        }
    }

    info->setClientId(cid);
    // With peer timeouts the normal timeout runs; otherwise awaitDatagramHello gives the peer
    // registrationTimeout to follow up, and if neither applies the timer stops.
    if (peerTimeouts)
        info->getTimeoutTimer()->start(timeout);
    else if (awaitDatagramHello)
        info->getTimeoutTimer()->start(timing.registrationTimeout);
    else
        info->getTimeoutTimer()->stop();
    info->setPlayerCount(count);
    // The link's seat total grows by the accepted count; the same count is stored on the record.
    playerCount += count;
    // A link without a server id of its own has no host.
    if (serverId >= 0 && hello->serverId == serverId) {
        hasHost = true;
        hostConnId = id;
    }
    sendHelloAnswer(false, id, cid, hasHost && id == hostConnId);
    // claimAccepted is called only after the answer is sent, and only for claims on the datagram
    // link.
    if (claimed && claimAccepted)
        claimAccepted(cid);
}

void ConnectionAbstract::processHelloAnswer(ConnectionInfo *info, const QStringList &fields)
{
    // Refusal codes are checked first; any other value is taken as this side's client id.
    const std::optional<MC::HelloAnswer> answer = MC::readHelloAnswer(joinFields(fields));
    if (!answer)
        return;
    // A refusal leaves the stored hello running: the link ends by its resends
    // unless the owner closes it first.
    switch (answer->value) {
    case MC::answerServerFull:
        Q_EMIT errorOccured(-1, ServerFull);
        return;
    case MC::answerWrongServer:
        Q_EMIT errorOccured(-1, WrongServer);
        return;
    case MC::answerWrongPassword:
        Q_EMIT errorOccured(-1, WrongPassword);
        return;
    default:
        break;
    }
    // Stopping the resend timer ends the repeating of the stored hello; a refusal returns before
    // this, so the stored hello keeps repeating.
    info->getResendTimer()->stop();
    info->setClientId(answer->value);
    establish(info);
    if (peerTimeouts)
        info->getTimeoutTimer()->start(timeout);
    else
        info->getTimeoutTimer()->stop();
    // The host flag is passed on as the signal's second argument.
    Q_EMIT connectionEstablished(answer->value, answer->host);
}

void ConnectionAbstract::processClientLeaving(ConnectionInfo *info)
{
    const int id = info->getConnId();
    const int clientId = info->getClientId();
    const bool hostLeaves = hasHost && id == hostConnId;
    // Disconnecting before the signal: an owner that disconnects this client
    // in return finds it leaving already.
    info->setState(StateDisconnecting);
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    const LinkMark before = mark();
    Q_EMIT changedSPlayerDisconnect(clientId);
    if (!self)
        return;
    // When the host leaves, every peer is told of the shutdown, the connections close and the
    // owner gets serverShutdown; any other player's leaving is only announced.
    if (hostLeaves) {
        sendShutdown(false, clientId);
        closeAllSince(before);
        Q_EMIT serverShutdown(clientId);
    } else {
        sendDisconnectNotice(false, clientId);
        // The record was guarded by a QPointer because receivers of the signal may already have
        // closed this connection.
        closeIfCurrent(record, id);
    }
}

void ConnectionAbstract::processClientLeft(ConnectionInfo *info, const QStringList &fields)
{
    // A field that does not parse as a client id is dropped without a signal.
    const std::optional<int> leftId = MC::readClientId(joinFields(fields), false);
    if (!leftId)
        return;
    if (*leftId == info->getClientId()) {
        // The server confirms this side's own leaving.
        const QPointer<ConnectionAbstract> self(this);
        const LinkMark before = mark();
        Q_EMIT connectionClosed(*leftId);
        if (self)
            closeAllSince(before);
    } else {
        // Another player's leaving is only reported; this side's connections stay open.
        Q_EMIT changedCPlayerDisconnect(*leftId);
    }
}
