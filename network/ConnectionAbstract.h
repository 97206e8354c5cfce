#pragma once

#include "network/ConnectionInfo.h"
#include "network/ConnectionInterface.h"
#include "network/ConnectionMessage.h"
#include "network/MasterProtocol.h"
#include "network/Timing.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// What a link is for. A link acts only on the tags that its role receives:
// a game server's link on the client tags (C...), a game client's link on the
// server tags (S...), a master/probe link on the master tags and SIN; BRES on
// the two game roles. Everything else is dropped.
enum class LinkRole
{
    GameServer,
    GameClient,
    Master,
};

// The engine of every link: peer tables and connection ids, numbering and
// the sequence check, resend requests, stored messages with the resend timer,
// timeouts, pings, disconnecting and closing; the message builders, the
// incoming dispatcher and the master-server exchange. The transports
// (ConnectionUdp, ConnectionSocketTcp, ConnectionSocketUdp) add the sockets.
//
// The operations are spread over several files by concern:
//   ConnectionAbstract.cpp  tables, numbering, timers, closing
//   ConnectionBuilders.cpp  the game and lobby message builders
//   ConnectionDispatch.cpp  processContent, the hello handshake, leaving
//   ConnectionMaster.cpp    master-server exchange and server probes
class ConnectionAbstract : public ConnectionInterface
{
    Q_OBJECT

public:
    // Strangers that never say hello: at most this many pending records of
    // peers that came to us, and at most maxPendingPerSource of one source
    // (an IPv4 address or an IPv6 /64); those that have sent nothing go
    // first, the oldest first.
    static constexpr int maxPendingPeers = 64;
    static constexpr int maxPendingPerSource = 16;
    static constexpr int maxResends = 5;
    static constexpr int unansweredPing = 999;

    ConnectionAbstract(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
                       int pingInterval, bool peerTimeouts, int serverId, bool usePassword,
                       const QString &password, int timeout, LinkRole role, QObject *parent);
    ~ConnectionAbstract() override;

    LinkRole getRole() const { return role; }

    // A hosted server accepts no hello until the hello carrying its own
    // server id has been accepted (only the hosting client knows that id).
    void setHostHelloFirst(bool value) { hostHelloFirst = value; }

    // On a server's UDP link: a hello that names its own client id is honoured
    // only when this check confirms that the id belongs to a connection the
    // server established (on TCP) from the same IP address. The check gives
    // that connection's player count, which the UDP peer then counts with
    // (whatever its own hello says), or -1 when there is no such connection.
    // Without a check no such claim is honoured.
    void setClientIdCheck(std::function<int(int clientId, const QHostAddress &address)> check)
    {
        clientIdCheck = std::move(check);
    }

    // The player count of the established peer that carries this client id
    // and comes from this IP address; -1 when there is none.
    int playersOfClient(int clientId, const QHostAddress &address) const;

    // On a server's TCP link: a peer whose hello was accepted must say hello
    // on the UDP link too within the registration time, or it times out
    // (TimedOut) and is closed; until then its seats are held for nothing.
    void setAwaitDatagramHello(bool value) { awaitDatagramHello = value; }
    // The UDP hello of this client has been accepted: its deadline ends.
    void datagramHelloArrived(int clientId);
    // On a server's TCP link: a new hello is not given a client id that the
    // owner still holds for a connection that has gone (its players, its
    // datagram peer or an error not yet handled): that id would otherwise
    // speak for what is left of the old connection.
    void setClientIdReserved(std::function<bool(int clientId)> reserved)
    {
        clientIdReserved = std::move(reserved);
    }
    // During an errorOccured emission for one peer: the serial of the record
    // that failed (0 for the link's own failures), so that a receiver that
    // handles the error later can tell whether that client id now belongs to
    // another connection.
    quint64 reportedSerial() const { return reportingSerial; }

    // On a server's UDP link: told the client id of each accepted claim.
    void setClaimAccepted(std::function<void(int clientId)> hook)
    {
        claimAccepted = std::move(hook);
    }

    // The resend interval, the registration timeout and the forced
    // disconnect (the ping interval and the peer timeout are the
    // constructor's).
    void setTiming(const Timing &value) { timing = value; }
    const Timing &getTiming() const { return timing; }

    // The suffix that signs server information and the master messages.
    void setSigningSuffix(const QString &suffix) { signingSuffix = suffix; }

    // --- ConnectionInterface ---
    void reportPacketLoss() override;
    void disconnectClient(int clientId, bool immediately) override;
    void requestServerInfo(const QHostAddress &address, int port) override;
    void sendPlayers(bool numbered, const QStringList &names, const QList<int> &colors,
                     const QList<int> &status) override;
    void sendPlayerlist(bool numbered, const QList<int> &clientIds, const QStringList &names,
                        const QList<int> &colors, const QList<int> &status) override;
    void sendChatMessage(bool numbered, int playerNr, const QString &message) override;
    void relayChatMessage(bool numbered, int playerId, const QString &message) override;
    void sendKickRequest(bool numbered, int clientId) override;
    void sendKickNotice(bool numbered, int clientId) override;
    void sendStartRequest(bool numbered) override;
    void sendGameStart(bool numbered, int clientId, int fieldsizeX, int countDown) override;
    void sendRestartRequest(bool numbered) override;
    void sendGameRestart(bool numbered, int clientId) override;
    void sendGameState(bool numbered, int clientId, int fieldsizeX, bool paused, int score,
                       const QString &playtime, const QByteArray &field,
                       const QList<GameBlock *> &blocks) override;
    void sendInput(bool numbered, const QList<int> &input) override;
    void sendNewBlock(bool numbered, GameBlock *block) override;
    void sendMoveBlocks(bool numbered, const QList<GameBlock *> &blocks,
                        const QList<int> &activeBlockIds) override;
    void sendMergeBlocks(bool numbered, const QList<GameBlock *> &blocks) override;
    void sendPauseRequest(bool numbered) override;
    void sendGamePause(bool numbered, int clientId, int countDown) override;
    void sendGameOver(bool numbered, int score, int lines, const QString &playtime) override;
    void sendServerOnline(bool store, int port) override;
    void sendServerOffline(bool store, int port) override;
    void checkMasterserver(bool store) override;
    void requestServerlist(bool store) override;

    // --- engine ---
    ConnectionInfo *registerConnection(int connId);
    ConnectionInfo *findConnection(int connId) const;
    int connIdOfClient(int clientId) const;
    // The serial of the established peer that carries this client id; 0 if none.
    quint64 serialOfClient(int clientId) const;

    int getPlayerCount() const { return playerCount; }
    // The connection whose hello carried this link's server id, if any.
    bool hasHostLink() const { return hasHost; }
    int getHostConnId() const { return hasHost ? hostConnId : -1; }
    int getNextConnId() const { return nextConnId; }
    int establishedCount() const { return establishedTable.size(); }
    int pendingCount() const { return pendingTable.size(); }
    int probeCount() const { return probeTable.size(); }
    bool isEstablished(int connId) const { return establishedTable.contains(connId); }
    bool isPending(int connId) const { return pendingTable.contains(connId); }
    bool isProbe(int connId) const { return probeTable.contains(connId); }
    // A peer that has sent nothing at all, not even part of a frame.
    static bool isSilent(const ConnectionInfo *info);

    virtual void dropConnection(int connId) = 0;
    virtual void closeAllConnections();
    virtual void closeConnection(int connId);
    // Closes a connection that is owed nothing more (an evicted stranger):
    // on a per-peer transport its socket closes at once instead of lingering.
    virtual void discardConnection(int connId) { closeConnection(connId); }
    // Sends to one peer; a negative id sends nothing.
    virtual void sendContent(int connId, bool numbered, const QString &type,
                             const QString &content);
    // Sends to every established peer, restarting each one's ping clock.
    void sendToAll(bool numbered, const QString &type, const QString &content);
    virtual void transmitMessage(int connId, bool numbered, const QString &type,
                                 const QString &content) = 0;
    virtual void retransmit(int connId, const ConnectionMessage &message) = 0;
    virtual void sendHello(bool store, int connId, int clientId, int playerCount, int serverId,
                           const QString &password);
    virtual void sendHelloAnswer(bool numbered, int connId, int value, bool host);
    virtual void sendPinglist(bool numbered, const QList<int> &clientIds, const QList<int> &pings);
    virtual void sendPingAnswer(bool numbered);
    virtual void sendResendRequest(bool numbered, int connId, int number);
    virtual void sendDisconnectRequest(bool numbered);
    virtual void sendDisconnectNotice(bool numbered, int clientId);
    virtual void sendShutdown(bool numbered, int clientId);
    virtual void sendServerInfoRequest(bool store, int connId);
    virtual void sendServerInfo(bool numbered, int connId);
    virtual bool checkSequence(int connId, int number);
    virtual void probeNextServer();

public Q_SLOTS:
    virtual void processConnected(int connId);
    virtual void processMessage(int id, QHostAddress address, int port,
                                ConnectionMessage message) = 0;
    virtual void processContent(int id, ConnectionMessage message);
    virtual void processSocketError(int connId, QAbstractSocket::SocketError error) = 0;
    virtual void updatePings();
    virtual void forceDisconnect();
    virtual void processTimeout(int connId);
    virtual void resendMessage(int connId);

protected:
    // The IP address a peer speaks from (for the hello's client-id claim).
    virtual QHostAddress peerAddress(const ConnectionInfo *info) const = 0;

    // The message a send writes: a numbered one takes the peer's next send
    // number and is kept for resending.
    static ConnectionMessage outgoingMessage(ConnectionInfo *info, bool numbered,
                                             const QString &type, const QString &content);
    // Makes a message the peer's stored message: sent now, unnumbered, and
    // repeated every 250 ms until its answer stops the resend timer.
    void storeAndSend(int connId, const QString &type, const QString &content);
    // Sends one content to every established peer in the given states
    // (an empty list means every state).
    void sendToEstablished(bool numbered, const QString &type, const QString &content,
                           std::initializer_list<int> states = {});
    // Serves a resend request: the last k sent messages, oldest first.
    void serveResendRequest(int connId, int number);
    // Reports an error for a peer. A peer that came to us and has no client
    // id yet is a stranger: its failures stay inside the link. -1 is kept for
    // the link's own failures and the connections this side opened.
    void reportPeerError(ConnectionInfo *info, ConnectionError error);
    // Emits errorOccured for a peer (at once or deferred, see emitSafely)
    // with reportedSerial() telling which record failed.
    void emitPeerError(int clientId, quint64 serial, ConnectionError error);
    // Reports a peer whose transport failed, by its state: connectionClosed
    // in state 4, NotFound before the hello answer, ConnectionLost after it.
    // A stranger's failure stays inside the link. The caller closes.
    void reportLostPeer(ConnectionInfo *info);
    // A peer that came to us and has no client id yet.
    static bool isStranger(const ConnectionInfo *info);

    // A signal's receiver may reset the link and open new connections, which
    // can get the ids of the old ones. What the link does after such a signal
    // touches only the records that raised it.
    struct LinkMark
    {
        quint64 lastSerial;
        quint64 resets;
    };
    LinkMark mark() const { return {lastSerial, resetCount}; }
    // Closes the record, if it is still filed under its id.
    void closeIfCurrent(const QPointer<ConnectionInfo> &record, int connId);
    // Closes every connection that was open at the mark: all of them (and
    // resets the link) unless a receiver reset the link or opened new ones
    // meanwhile; then only those that are left of the old ones.
    void closeAllSince(const LinkMark &mark);
    // Raises a signal at once, or, when the failure was found inside one of
    // the owner's send calls, right after that call has returned: an owner
    // never hears of a lost peer from inside its own send.
    void emitSafely(std::function<void()> signal);
    // Makes room for a new stranger from this address (the record `except`
    // excluded): drops strangers of its source beyond the share of one
    // source, then strangers beyond the table's bound; silent ones first,
    // oldest first.
    void limitPendingPeers(const QHostAddress &address, int except = -1);
    // Discards one stranger (the oldest silent one, else the oldest); false
    // when there is none.
    bool evictOneStranger();
    // The stranger to discard first (of that source, if one is given; never
    // `except`): the oldest silent one, else the oldest; null if none.
    ConnectionInfo *strangerToEvict(const QString &source, int except);
    // The record's source (see ConnectionInfo::getSource), worked out once.
    const QString &sourceOf(ConnectionInfo *info);
    // The next free connection id: 0 .. INT_MAX, never negative; after
    // INT_MAX the count starts at 0 again and skips the ids still in use.
    int allocateConnId();
    // Moves a record from the pending to the established table (state 2).
    void establish(ConnectionInfo *info);

    // Dispatcher pieces (ConnectionDispatch.cpp).
    bool roleReceives(MessageTag tag) const;
    void acceptHello(ConnectionInfo *info, const QStringList &fields);
    void processHelloAnswer(ConnectionInfo *info, const QStringList &fields);
    void processClientLeaving(ConnectionInfo *info);
    void processClientLeft(ConnectionInfo *info, const QStringList &fields);

    // Master pieces (ConnectionMaster.cpp).
    void processMasterContent(ConnectionInfo *info, MessageTag tag, const QString &content,
                              bool inProbeTable);
    void processServerInfo(ConnectionInfo *info, const QStringList &fields, bool inProbeTable);
    void answerServerInfoRequest(ConnectionInfo *info);

    LinkRole role;
    Timing timing;
    bool hostHelloFirst = false;
    std::function<int(int, const QHostAddress &)> clientIdCheck;
    std::function<void(int)> claimAccepted;
    std::function<bool(int)> clientIdReserved;
    quint64 reportingSerial = 0;
    bool awaitDatagramHello = false;

    int nextConnId = 0;
    quint64 lastSerial = 0; // never reset
    quint64 resetCount = 0; // closeAllConnections calls
    QHash<int, ConnectionInfo *> establishedTable;
    QHash<int, ConnectionInfo *> pendingTable;
    QHash<int, ConnectionInfo *> probeTable;
    int playerCount = 0;
    bool hasHost = false;
    int hostConnId = -1;
    // Children of the link, so that they follow it into another thread.
    QTimer pingTimer{this};
    QTimer forcedDisconnectTimer{this};
    int ownClientId = -1;
    int ownPlayerCount = -1;
    QStringList serverList;
    QHash<int, QString> probeAddresses;
    QString signingSuffix = MasterProtocol::defaultSigningSuffix();
    ServerInfoLimiter serverInfoLimiter;
    // Owner send calls in progress (see emitSafely).
    int sendDepth = 0;
};
