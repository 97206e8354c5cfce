#include "network/GameServerDispatch.h"

#include "network/ConnectionAbstract.h"
#include "network/MessageContent.h"

#include <algorithm>
#include <limits>

namespace MC = MessageContent;

bool GameServerDispatch::receives(MessageTag tag) const
{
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
}

void GameServerDispatch::dispatch(const Sender &sender, MessageTag tag, const QString &content)
{
    ConnectionInfo *info = sender.info;
    const int id = info->getConnId();
    const int state = info->getState();
    const int clientId = info->getClientId();
    const bool fromHost = link.hasHostLink() && id == link.getHostConnId();
    const bool lobbyOrGame = state == StateEstablished || state == StateInGame;
    const bool inGame = state == StateInGame;

    switch (tag) {
    case MessageTag::CHI:
        if (state == StateNew)
            acceptHello(info, content);
        else if (state == StateEstablished && sender.established)
            link.sendHelloAnswer(false, id, clientId, fromHost); // the first answer was lost
        break;
    case MessageTag::CPLR:
        if (sender.established && lobbyOrGame) {
            if (const auto players = MC::readPlayers(content))
                Q_EMIT link.changedSPlayers(clientId, players->names, players->colors,
                                            players->status);
        }
        break;
    case MessageTag::CMSG:
        if (sender.established) {
            if (const auto chat = MC::readClientChat(content))
                Q_EMIT link.changedSMessage(clientId, chat->player, chat->message);
        }
        break;
    case MessageTag::CPNG:
        if (lobbyOrGame && info->getPingClock().isValid()) {
            const qint64 elapsed = info->getPingClock().elapsed();
            info->setPing(int(std::min<qint64>(elapsed, std::numeric_limits<int>::max())));
        }
        break;
    case MessageTag::CSRT:
        if (state == StateEstablished && fromHost)
            Q_EMIT link.changedSPlayerStart(clientId);
        break;
    case MessageTag::CRST:
        if (inGame && fromHost)
            Q_EMIT link.changedSPlayerRestart(clientId);
        break;
    case MessageTag::CINP:
        if (inGame) {
            if (const auto input = MC::readInput(content))
                Q_EMIT link.changedSPlayerInput(clientId, *input);
        }
        break;
    case MessageTag::CPSE:
        if (inGame)
            Q_EMIT link.changedSPlayerPause(clientId);
        break;
    case MessageTag::CDSC:
        if (lobbyOrGame)
            clientLeaving(info);
        break;
    case MessageTag::CKCK:
        if (lobbyOrGame && fromHost) {
            if (const auto kicked = MC::readClientId(content, false))
                Q_EMIT link.changedSPlayerKick(id, *kicked);
        }
        break;
    case MessageTag::BRES:
        if (const auto number = MC::readResendRequest(content))
            link.serveResendRequest(id, *number);
        break;
    case MessageTag::CIN:
        // Probes come as strangers. Answering a player's request would close
        // its record without a word to the owner, which keeps the seats
        // while the link hands the client id to the next hello.
        if (!sender.established)
            responder.answer(info);
        break;
    default:
        break;
    }
}

void GameServerDispatch::acceptHello(ConnectionInfo *info, const QString &content)
{
    const std::optional<MC::Hello> hello = MC::readHello(content);
    if (!hello)
        return;
    const int id = info->getConnId();
    const auto refuse = [this, id](int answer) {
        link.sendHelloAnswer(false, id, answer, false);
        link.closeConnection(id);
    };
    const HelloRules &rules = link.getHelloRules();

    // A hosted server's first player must be its host: only the hosting
    // client knows the server id.
    const bool serverIdTest =
        link.isSingleplayer() || (rules.hostHelloFirst && link.getPlayerCount() == 0);
    if (serverIdTest && hello->serverId != link.getServerId()) {
        refuse(MC::answerWrongServer);
        return;
    }
    if (link.usesPassword() && !MC::passwordsEqual(hello->password, link.getPassword())) {
        refuse(MC::answerWrongPassword);
        return;
    }
    // The server's datagram link: every peer speaks for a player connection
    // that the stream link established from the same address, under that
    // connection's id, with its player count, and only once. Anything else
    // could act as another player (now or once a player gets that id) or
    // hold seats it never took.
    const bool claimed = bool(rules.clientIdCheck);
    const int claim = hello->clientId;
    const int claimedCount =
        claimed && claim >= 0 ? rules.clientIdCheck(claim, link.peerAddress(info)) : -1;
    const int count = claimedCount >= 0 ? claimedCount : hello->playerCount;
    if (qint64(count) + link.getPlayerCount() > link.getMaxPlayers()) {
        refuse(MC::answerServerFull);
        return;
    }

    int cid = -1;
    if (claimed) {
        if (claimedCount < 0 || link.connIdOfClient(claim) >= 0) {
            refuse(MC::answerWrongServer);
            return;
        }
        cid = claim;
    } else {
        cid = freeClientId();
        if (cid < 0) {
            refuse(MC::answerServerFull);
            return;
        }
    }

    // A link without a server id of its own has no host.
    const bool host = link.getServerId() >= 0 && hello->serverId == link.getServerId();
    link.admitPeer(info, cid, count, host);
    if (claimed && rules.claimAccepted)
        rules.claimAccepted(cid);
}

int GameServerDispatch::freeClientId() const
{
    const HelloRules &rules = link.getHelloRules();
    const int idCount = std::min(link.getMaxPlayers(), MC::clientIdCount);
    for (int candidate = 0; candidate < idCount; ++candidate) {
        if (link.connIdOfClient(candidate) < 0 &&
            !(rules.clientIdReserved && rules.clientIdReserved(candidate)))
            return candidate;
    }
    return -1;
}

void GameServerDispatch::clientLeaving(ConnectionInfo *info)
{
    const int id = info->getConnId();
    const int clientId = info->getClientId();
    const bool hostLeaves = link.hasHostLink() && id == link.getHostConnId();
    // Disconnecting before the signal: an owner that disconnects this client
    // in return finds it leaving already.
    info->setState(StateDisconnecting);
    const QPointer<ConnectionAbstract> self(&link);
    const QPointer<ConnectionInfo> record(info);
    const ConnectionAbstract::LinkMark before = link.mark();
    Q_EMIT link.changedSPlayerDisconnect(clientId);
    if (!self)
        return;
    if (hostLeaves) {
        link.sendShutdown(false, clientId);
        link.closeAllSince(before);
        Q_EMIT link.serverShutdown(clientId);
    } else {
        link.sendDisconnectNotice(false, clientId);
        link.closeIfCurrent(record, id);
    }
}
