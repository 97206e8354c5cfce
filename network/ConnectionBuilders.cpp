// The builders of every message a link sends: the content comes from the
// plain writers (MessageContent, MasterProtocol), the recipients from the
// peer table; some builders move their peers' states on the way.
#include "network/ConnectionAbstract.h"

#include "model/GameBlock.h"
#include "network/MessageContent.h"

#include <QTime>

#include <algorithm>

namespace MC = MessageContent;

// Sends to each established peer whose current state is one of `states`, in the table's id order;
// pending peers and probes are never reached, and an empty state list sends to nobody.
void ConnectionAbstract::sendToEstablished(bool numbered, const QString &type,
                                           const QString &content,
                                           std::initializer_list<int> states)
{
    for (int id : table.establishedIds()) {
        ConnectionInfo *info = table.established(id);
        if (info && std::find(states.begin(), states.end(), info->getState()) != states.end())
            sendContent(id, numbered, type, content);
    }
}

// Like sendToEstablished, but each matching peer is moved to state `to` before its send, so the
// record already holds the new state while sendContent runs; peers outside `from` keep their state
// and get nothing.
void ConnectionAbstract::sendMovingState(bool numbered, const QString &type, const QString &content,
                                         std::initializer_list<int> from, int to)
{
    for (int id : table.establishedIds()) {
        ConnectionInfo *info = table.established(id);
        if (!info || std::find(from.begin(), from.end(), info->getState()) == from.end())
            continue;
        info->setState(to);
        sendContent(id, numbered, type, content);
    }
}

// --- the master exchange ---

void ConnectionAbstract::sendToMasterLinks(bool store, const QString &type, const QString &content)
{
    // Each master link's channel is first told which answer tag to await, taken from the message
    // type text. A stored send repeats the message every resend interval until that answer
    // arrives; otherwise it goes once, unnumbered. A link id with no record still reaches the send
    // calls.
    for (const int connId : table.masterLinks()) {
        if (ConnectionInfo *info = findConnection(connId))
            info->getChannel().awaitAnswer(Tags::fromText(type));
        if (store)
            storeAndSend(connId, type, content);
        else
            sendContent(connId, false, type, content);
    }
}

void ConnectionAbstract::sendServerOnline(bool store, int port)
{
    // The current local time in Qt's text format goes into the presence content with the port, the
    // ranked flag and the signing suffix. SON and SOF carry the same content and differ only in
    // their type.
    const QString time = QTime::currentTime().toString(Qt::TextDate);
    sendToMasterLinks(store, QStringLiteral("SON"),
                      MasterProtocol::presenceContent(port, ranked, time, signingSuffix));
}

void ConnectionAbstract::sendServerOffline(bool store, int port)
{
    const QString time = QTime::currentTime().toString(Qt::TextDate);
    sendToMasterLinks(store, QStringLiteral("SOF"),
                      MasterProtocol::presenceContent(port, ranked, time, signingSuffix));
}

void ConnectionAbstract::checkMasterserver(bool store)
{
    // The content is the fixed one-letter "T"; the type alone asks the master to answer.
    sendToMasterLinks(store, QStringLiteral("CTS"), QStringLiteral("T"));
}

void ConnectionAbstract::requestServerlist(bool store)
{
    // The content is the fixed "L"; the list that comes back is awaited through the CLS tag set in
    // sendToMasterLinks.
    sendToMasterLinks(store, QStringLiteral("CLS"), QStringLiteral("L"));
}

void ConnectionAbstract::sendServerInfoRequest(bool store, int connId)
{
    // An unknown connection id sends nothing and sets no awaited answer.
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // The CIN answer is awaited before sending, so the channel is already waiting when the first
    // copy goes out.
    info->getChannel().awaitAnswer(MessageTag::CIN);
    if (store)
        storeAndSend(connId, QStringLiteral("CIN"), QStringLiteral("I"));
    else
        sendContent(connId, false, QStringLiteral("CIN"), QStringLiteral("I"));
}

void ConnectionAbstract::sendServerInfo(bool numbered, int connId)
{
    // Only a known connection is answered; the content is this link's own serverInfo(), signed
    // with the current suffix.
    if (!findConnection(connId))
        return;
    sendContent(connId, numbered, QStringLiteral("SIN"),
                MasterProtocol::serverInfoContent(serverInfo(), signingSuffix));
}

// --- the builders of the link's own messages ---

void ConnectionAbstract::sendHello(bool store, int connId, int clientId, int playerCount,
                                   int serverId, const QString &password)
{
    // Only a pending connection gets a hello: once a peer is established or has become a probe,
    // nothing is sent.
    if (!table.isPending(connId))
        return;
    const QString content = MC::writeHello({clientId, playerCount, serverId, password});
    if (store)
        storeAndSend(connId, QStringLiteral("CHI"), content);
    else
        sendContent(connId, false, QStringLiteral("CHI"), content);
}

void ConnectionAbstract::sendHelloAnswer(bool numbered, int connId, int value, bool host)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // A value of zero or more accepts the hello. The peer moves from pending to established before
    // the answer goes out, so sendContent already finds it established. A negative value refuses:
    // the peer stays where it was and still hears the answer.
    if (value >= 0)
        establish(info);
    sendContent(connId, numbered, QStringLiteral("SHI"), MC::writeHelloAnswer({value, host}));
}

void ConnectionAbstract::sendPinglist(bool numbered, const QList<int> &clientIds,
                                      const QList<int> &pings)
{
    for (ConnectionInfo *info : table.establishedPeers())
        info->getPingClock().restart();
    sendToAll(numbered, QStringLiteral("SPNG"), MC::writePinglist({clientIds, pings}));
}

void ConnectionAbstract::sendPingAnswer(bool numbered)
{
    sendToAll(numbered, QStringLiteral("CPNG"), QStringLiteral("P"));
}

void ConnectionAbstract::sendResendRequest(bool numbered, int connId, int number)
{
    // Goes to one peer only; a negative id sends nothing.
    sendContent(connId, numbered, QStringLiteral("BRES"), MC::writeResendRequest(number));
}

void ConnectionAbstract::sendDisconnectRequest(bool numbered)
{
    sendToAll(numbered, QStringLiteral("CDSC"), QStringLiteral("D"));
}

void ConnectionAbstract::sendDisconnectNotice(bool numbered, int clientId)
{
    sendToAll(numbered, QStringLiteral("SDSC"), MC::writeClientId(clientId));
}

void ConnectionAbstract::sendShutdown(bool numbered, int clientId)
{
    sendToAll(numbered, QStringLiteral("SSHD"), MC::writeClientId(clientId));
}

// --- the builders of the game and lobby messages ---

namespace {

MC::Block blockContent(const GameBlock *block)
{
    // The fields are copied in the order MC::Block declares them: id, color, kind, position,
    // rotation.
    return {block->id, block->color, block->kind, block->x, block->y, block->rotation};
}

QList<MC::Movement> movementsOf(const QList<GameBlock *> &blocks)
{
    QList<MC::Movement> movements;
    for (const GameBlock *block : blocks) {
        // Null entries are skipped, so the movement list can be shorter than `blocks`.
        if (block)
            movements.append({block->id, block->x, block->y, block->rotation});
    }
    return movements;
}

} // namespace

void ConnectionAbstract::sendPlayers(bool numbered, const QStringList &names,
                                     const QList<int> &colors, const QList<int> &status)
{
    sendToAll(numbered, QStringLiteral("CPLR"), MC::writePlayers({names, colors, status}));
}

void ConnectionAbstract::sendPlayerlist(bool numbered, const QList<int> &clientIds,
                                        const QStringList &names, const QList<int> &colors,
                                        const QList<int> &status)
{
    sendToAll(numbered, QStringLiteral("SPLR"),
              MC::writePlayerlist({clientIds, names, colors, status}));
}

void ConnectionAbstract::sendChatMessage(bool numbered, int playerNr, const QString &message)
{
    sendToAll(numbered, QStringLiteral("CMSG"), MC::writeChat({playerNr, message}));
}

void ConnectionAbstract::relayChatMessage(bool numbered, int playerId, const QString &message)
{
    sendToAll(numbered, QStringLiteral("SMSG"), MC::writeChat({playerId, message}));
}

void ConnectionAbstract::sendKickRequest(bool numbered, int clientId)
{
    sendToAll(numbered, QStringLiteral("CKCK"), MC::writeClientId(clientId));
}

void ConnectionAbstract::sendKickNotice(bool numbered, int clientId)
{
    // The kicked client hears it too, before its connection closes.
    sendToAll(numbered, QStringLiteral("SKCK"), MC::writeClientId(clientId));
    // When no peer carries the client id, a negative id comes back and nothing is closed.
    const int connId = connIdOfClient(clientId);
    if (connId >= 0)
        closeConnection(connId);
}

void ConnectionAbstract::sendStartRequest(bool numbered)
{
    // Only peers still in the lobby state hear a start request; peers already in a game are
    // skipped.
    sendToEstablished(numbered, QStringLiteral("CSRT"), QStringLiteral("S"), {StateEstablished});
}

void ConnectionAbstract::sendGameStart(bool numbered, int clientId, int fieldsizeX, int countDown)
{
    // Lobby peers and peers already in a game all end up in the in-game state, so a start also
    // reaches those still playing.
    sendMovingState(numbered, QStringLiteral("SSRT"),
                    MC::writeGameStart({clientId, fieldsizeX, countDown}),
                    {StateEstablished, StateInGame}, StateInGame);
}

void ConnectionAbstract::sendRestartRequest(bool numbered)
{
    sendToEstablished(numbered, QStringLiteral("CRST"), QStringLiteral("R"), {StateInGame});
}

void ConnectionAbstract::sendGameRestart(bool numbered, int clientId)
{
    // A restart moves in-game peers back to the lobby state; lobby peers hear nothing.
    sendMovingState(numbered, QStringLiteral("SRST"), MC::writeClientId(clientId), {StateInGame},
                    StateEstablished);
}

void ConnectionAbstract::sendGameState(bool numbered, int clientId, int fieldsizeX, bool paused,
                                       int score, const QString &playtime, const QByteArray &field,
                                       const QList<GameBlock *> &blocks)
{
    // The game state goes to a single client. If no established peer carries that id, it is
    // dropped, and no state changes.
    const int connId = connIdOfClient(clientId);
    ConnectionInfo *info = table.established(connId);
    if (!info)
        return;
    // The recipient is put into the in-game state before sending, so the later in-game broadcasts
    // reach it.
    info->setState(StateInGame);
    MC::GameState state{fieldsizeX, paused, score, playtime, field, {}};
    // Null block pointers are left out of the block list.
    for (const GameBlock *block : blocks) {
        if (block)
            state.blocks.append(blockContent(block));
    }
    sendContent(connId, numbered, QStringLiteral("SCST"), MC::writeGameState(state));
}

void ConnectionAbstract::sendInput(bool numbered, const QList<int> &input)
{
    sendToEstablished(numbered, QStringLiteral("CINP"), MC::writeInput(input), {StateInGame});
}

void ConnectionAbstract::sendNewBlock(bool numbered, GameBlock *block)
{
    // A null block sends nothing to anyone.
    if (!block)
        return;
    sendToEstablished(numbered, QStringLiteral("SBLC"), MC::writeBlock(blockContent(block)),
                      {StateInGame});
}

void ConnectionAbstract::sendMoveBlocks(bool numbered, const QList<GameBlock *> &blocks,
                                        const QList<int> &activeBlockIds)
{
    // The movement text is built once and shared by every recipient; only the active ids differ
    // per peer.
    const QString movementPart = MC::writeMovements(movementsOf(blocks));
    for (const int id : table.establishedIds()) {
        ConnectionInfo *info = table.established(id);
        if (!info || info->getState() != StateInGame)
            continue;
        // Each client gets the active blocks of its own pair; a client id
        // without a pair in the list gets none.
        const qsizetype first = qsizetype(info->getClientId()) * 2;
        // Client id c owns entries 2c and 2c+1. For example, c = 3 needs at least eight entries
        // and gets those at 6 and 7. With seven entries both ids are -1, and a negative client id
        // never has a pair.
        const bool hasPair = first >= 0 && first + 1 < activeBlockIds.size();
        sendContent(id, numbered, QStringLiteral("SMVE"),
                    MC::writeMoveBlocks(movementPart, hasPair ? activeBlockIds.at(first) : -1,
                                        hasPair ? activeBlockIds.at(first + 1) : -1));
    }
}

void ConnectionAbstract::sendMergeBlocks(bool numbered, const QList<GameBlock *> &blocks)
{
    // Merges reach in-game peers only; null blocks are left out as in sendMoveBlocks.
    sendToEstablished(numbered, QStringLiteral("SMRG"), MC::writeMovements(movementsOf(blocks)),
                      {StateInGame});
}

void ConnectionAbstract::sendPauseRequest(bool numbered)
{
    // A pause request, like the other in-game messages here, is skipped for peers in the lobby.
    sendToEstablished(numbered, QStringLiteral("CPSE"), QStringLiteral("P"), {StateInGame});
}

void ConnectionAbstract::sendGamePause(bool numbered, int clientId, int countDown)
{
    // The pause notice reaches only in-game peers, and their state stays unchanged.
    sendToEstablished(numbered, QStringLiteral("SPSE"), MC::writePause({clientId, countDown}),
                      {StateInGame});
}

void ConnectionAbstract::sendGameOver(bool numbered, int score, int lines, const QString &playtime)
{
    // Game over moves every in-game peer back to the lobby state, so a later sendStartRequest
    // reaches it again.
    sendMovingState(numbered, QStringLiteral("SSTP"), MC::writeGameOver({score, lines, playtime}),
                    {StateInGame}, StateEstablished);
}
