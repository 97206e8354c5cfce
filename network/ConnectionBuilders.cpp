#include "network/ConnectionAbstract.h"

#include "model/GameBlock.h"
#include "network/MessageContent.h"

namespace MC = MessageContent;

namespace {

MC::Block blockContent(const GameBlock *block)
{
    return {block->id, block->color, block->kind, block->x, block->y, block->rotation};
}

QList<MC::Movement> movementsOf(const QList<GameBlock *> &blocks)
{
    QList<MC::Movement> movements;
    for (const GameBlock *block : blocks) {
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
    const int connId = connIdOfClient(clientId);
    if (connId >= 0)
        closeConnection(connId);
}

void ConnectionAbstract::sendStartRequest(bool numbered)
{
    sendToEstablished(numbered, QStringLiteral("CSRT"), QStringLiteral("S"), {StateEstablished});
}

void ConnectionAbstract::sendGameStart(bool numbered, int clientId, int fieldsizeX, int countDown)
{
    const QString content = MC::writeGameStart({clientId, fieldsizeX, countDown});
    // A failed write may close a peer on the way: walk a copy of the ids.
    const QList<int> ids = establishedTable.keys();
    for (const int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (!info || (info->getState() != StateEstablished && info->getState() != StateInGame))
            continue;
        info->setState(StateInGame);
        sendContent(id, numbered, QStringLiteral("SSRT"), content);
    }
}

void ConnectionAbstract::sendRestartRequest(bool numbered)
{
    sendToEstablished(numbered, QStringLiteral("CRST"), QStringLiteral("R"), {StateInGame});
}

void ConnectionAbstract::sendGameRestart(bool numbered, int clientId)
{
    const QString content = MC::writeClientId(clientId);
    const QList<int> ids = establishedTable.keys();
    for (const int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (!info || info->getState() != StateInGame)
            continue;
        info->setState(StateEstablished);
        sendContent(id, numbered, QStringLiteral("SRST"), content);
    }
}

void ConnectionAbstract::sendGameState(bool numbered, int clientId, int fieldsizeX, bool paused,
                                       int score, const QString &playtime, const QByteArray &field,
                                       const QList<GameBlock *> &blocks)
{
    const int connId = connIdOfClient(clientId);
    ConnectionInfo *info = establishedTable.value(connId);
    if (!info)
        return;
    info->setState(StateInGame);
    MC::GameState state{fieldsizeX, paused, score, playtime, field, {}};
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
    if (!block)
        return;
    sendToEstablished(numbered, QStringLiteral("SBLC"), MC::writeBlock(blockContent(block)),
                      {StateInGame});
}

void ConnectionAbstract::sendMoveBlocks(bool numbered, const QList<GameBlock *> &blocks,
                                        const QList<int> &activeBlockIds)
{
    const QString movementPart = MC::writeMovements(movementsOf(blocks));
    const QList<int> ids = establishedTable.keys();
    for (const int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (!info || info->getState() != StateInGame)
            continue;
        // Each client gets the active blocks of its own pair; a client id
        // without a pair in the list gets none.
        const qsizetype first = qsizetype(info->getClientId()) * 2;
        const bool hasPair = first >= 0 && first + 1 < activeBlockIds.size();
        sendContent(id, numbered, QStringLiteral("SMVE"),
                    MC::writeMoveBlocks(movementPart, hasPair ? activeBlockIds.at(first) : -1,
                                        hasPair ? activeBlockIds.at(first + 1) : -1));
    }
}

void ConnectionAbstract::sendMergeBlocks(bool numbered, const QList<GameBlock *> &blocks)
{
    sendToEstablished(numbered, QStringLiteral("SMRG"), MC::writeMovements(movementsOf(blocks)),
                      {StateInGame});
}

void ConnectionAbstract::sendPauseRequest(bool numbered)
{
    sendToEstablished(numbered, QStringLiteral("CPSE"), QStringLiteral("P"), {StateInGame});
}

void ConnectionAbstract::sendGamePause(bool numbered, int clientId, int countDown)
{
    sendToEstablished(numbered, QStringLiteral("SPSE"), MC::writePause({clientId, countDown}),
                      {StateInGame});
}

void ConnectionAbstract::sendGameOver(bool numbered, int score, int lines, const QString &playtime)
{
    const QString content = MC::writeGameOver({score, lines, playtime});
    const QList<int> ids = establishedTable.keys();
    for (const int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (!info || info->getState() != StateInGame)
            continue;
        info->setState(StateEstablished);
        sendContent(id, numbered, QStringLiteral("SSTP"), content);
    }
}
