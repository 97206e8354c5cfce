#pragma once

#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "network/ServerData.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Outcome of a server-list request to the master server. 0 is never emitted
// by a link; NoMasterserver only by the client program.
enum class MasterserverResult {
    NoServers = 1,
    ServersFound = 2,
    ListExhausted = 3,
    NoMasterserver = 4,
};
Q_DECLARE_METATYPE(MasterserverResult)

// The one type through which the game server and the client use a link.
// Operations send at once and report nothing; events come back as signals,
// emitted synchronously in the link's thread.
//
// Ids in signals are client ids (the id a server gives a player connection in
// its hello answer) or -1 where no particular peer is meant. The exception is
// changedSPlayerKick, whose first parameter is the asking peer's connection id
// on that link object.
//
// Ownership of what the signals carry:
// - The GameBlock objects of changedCGameState and the GameMovement objects
//   of changedCMoveBlocks and changedCMergeBlocks belong to the link, which
//   makes them for every such message (whether or not anyone listens) and
//   deletes them as soon as the last receiver has returned. A receiver reads
//   them during its call and copies what it keeps, for example
//   new GameBlock(b->id, b->color, b->kind, b->x, b->y, b->rotation,
//   b->fieldsizeX) or new GameMovement(m->getBlockId(), m->getX(), m->getY(),
//   m->getRotation()); it never deletes, re-parents or stores them. So any
//   number of receivers can take the same signal, and none of them frees an
//   object that another still reads. Connect these signals directly (the
//   default within one thread): a queued receiver would get them too late.
// - A ServerData entry is created with the link as its parent; a receiver
//   that keeps it takes it over with setParent() (or deletes it), so it is
//   deleted exactly once whoever goes first.
// - Lists and strings are copies.
class ConnectionInterface : public QObject
{
    Q_OBJECT

public:
    // A fixed underlying type: a value outside the list (a receiver's own
    // test of hostile input, say) is still a valid value of the type.
    enum ConnectionError : int
    {
        InitFailed = 0,
        NotFound = 1,
        WrongServer = 2,
        ServerFull = 3,
        WrongPassword = 4,
        ConnectionLost = 5,
        TimedOut = 6,
        PacketLoss = 7,
    };
    Q_ENUM(ConnectionError)

    ConnectionInterface(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
                        int pingInterval, bool peerTimeouts, int serverId, bool usePassword,
                        const QString &password, int timeout, QObject *parent)
        : QObject(parent), serverName(serverName), password(password), singleplayer(singleplayer),
          ranked(ranked), usePassword(usePassword), peerTimeouts(peerTimeouts),
          maxPlayers(maxPlayers), pingInterval(pingInterval), serverId(serverId), timeout(timeout)
    {
    }
    ~ConnectionInterface() override = default;

    virtual int acceptConnection(qintptr socketDescriptor) = 0;
    virtual int connectToMasterserver(const QHostAddress &address, int port) = 0;
    virtual int connectToServer(const QHostAddress &address, int port, int playerCount,
                                int serverId, const QString &password, int clientId) = 0;
    virtual void reportPacketLoss() = 0;
    virtual void disconnectClient(int clientId, bool immediately) = 0;
    virtual void requestServerInfo(const QHostAddress &address, int port) = 0;
    virtual void sendPlayers(bool numbered, const QStringList &names, const QList<int> &colors,
                             const QList<int> &status) = 0;
    virtual void sendPlayerlist(bool numbered, const QList<int> &clientIds,
                                const QStringList &names, const QList<int> &colors,
                                const QList<int> &status) = 0;
    virtual void sendChatMessage(bool numbered, int playerNr, const QString &message) = 0;
    virtual void relayChatMessage(bool numbered, int playerId, const QString &message) = 0;
    virtual void sendKickRequest(bool numbered, int clientId) = 0;
    virtual void sendKickNotice(bool numbered, int clientId) = 0;
    virtual void sendStartRequest(bool numbered) = 0;
    virtual void sendGameStart(bool numbered, int clientId, int fieldsizeX, int countDown) = 0;
    virtual void sendRestartRequest(bool numbered) = 0;
    virtual void sendGameRestart(bool numbered, int clientId) = 0;
    virtual void sendGameState(bool numbered, int clientId, int fieldsizeX, bool paused,
                               int score, const QString &playtime, const QByteArray &field,
                               const QList<GameBlock *> &blocks) = 0;
    virtual void sendInput(bool numbered, const QList<int> &input) = 0;
    virtual void sendNewBlock(bool numbered, GameBlock *block) = 0;
    virtual void sendMoveBlocks(bool numbered, const QList<GameBlock *> &blocks,
                                const QList<int> &activeBlockIds) = 0;
    virtual void sendMergeBlocks(bool numbered, const QList<GameBlock *> &blocks) = 0;
    virtual void sendPauseRequest(bool numbered) = 0;
    virtual void sendGamePause(bool numbered, int clientId, int countDown) = 0;
    virtual void sendGameOver(bool numbered, int score, int lines, const QString &playtime) = 0;
    virtual void sendServerOnline(bool store, int port) = 0;
    virtual void sendServerOffline(bool store, int port) = 0;
    virtual void checkMasterserver(bool store) = 0;
    virtual void requestServerlist(bool store) = 0;

Q_SIGNALS:
    void connectionEstablished(int connId, bool isAuthed);
    void errorOccured(int connId, ConnectionInterface::ConnectionError error);
    void serverShutdown(int clientId);
    void connectionClosed(int connId);
    void changedSPlayers(int connId, QStringList names, QList<int> colors, QList<int> status);
    void changedCPlayerlist(QList<int> connIds, QStringList names, QList<int> colors,
                            QList<int> status);
    void changedCPinglist(QList<int> connIds, QList<int> pings);
    void changedSMessage(int connId, int playerNr, QString message);
    void changedCMessage(int playerId, QString message);
    void changedSPlayerStart(int connId);
    void changedCGameStart(int clientId, int fieldsizeX, int countDown);
    void changedSPlayerRestart(int connId);
    void changedCGameRestart(int clientId);
    void changedCGameState(int fieldsizeX, bool paused, int score, QString playtime,
                           QByteArray field, QList<GameBlock *> blocks);
    void changedSPlayerInput(int connId, QList<int> input);
    void changedCNewBlock(int blockId, int color, int kind, int xPos, int yPos, int rot);
    void changedCMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds);
    void changedCMergeBlocks(QList<GameMovement *> movements);
    void changedSPlayerPause(int connId);
    void changedCPause(int clientId, int countDown);
    void changedCGameOver(int score, int lines, QString playtime);
    void changedSPlayerDisconnect(int connId);
    void changedCPlayerDisconnect(int clientId);
    void changedSPlayerKick(int connId, int clientId);
    void changedCPlayerKick(int clientId);
    void masterserverOnline(int connId);
    void masterserverResult(int connId, MasterserverResult result);
    void changedCNewServer(int connId, ServerData *server);

protected:
    QString serverName;
    QString password;
    bool singleplayer;
    bool ranked;
    bool usePassword;
    bool peerTimeouts;
    int maxPlayers;
    int pingInterval;
    int serverId;
    int timeout;
};
