#pragma once

#include "network/ConnectionInfo.h"
#include "network/ConnectionInterface.h"
#include "network/ConnectionMessage.h"
#include "network/LinkDispatcher.h"
#include "network/MasterProtocol.h"
#include "network/PeerTable.h"
#include "network/Timing.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

// How a game server's link accepts hellos beyond the protocol's own tests.
struct HelloRules
{
    // A hosted server accepts no hello until the hello carrying its own
    // server id has been accepted (only the hosting client knows that id).
    bool hostHelloFirst = false;
    // On a server's datagram link: a hello that names its own client id is
    // honoured only when this check confirms that the id belongs to a
    // connection the server established (on its stream link) from the same
    // IP address. The check gives that connection's player count, which the
    // datagram peer then counts with (whatever its own hello says), or -1
    // when there is no such connection. Without a check no claim is honoured.
    std::function<int(int clientId, const QHostAddress &address)> clientIdCheck;
    // Told the client id of each accepted claim.
    std::function<void(int clientId)> claimAccepted;
    // On a server's stream link: a new hello is not given a client id that
    // the owner still holds for a connection that has gone (its players, its
    // datagram peer or an error not yet handled).
    std::function<bool(int clientId)> clientIdReserved;
    // On a server's stream link: an accepted peer must say hello on the
    // datagram link too within the registration time, or it times out.
    bool awaitDatagramHello = false;
};

// The engine of every link, and the face that the game server, the client and
// the transports see. It implements the link interface over small parts:
//   PeerTable            the three tables, connection ids, serials, strangers
//   ReliableChannel      per peer (in its ConnectionInfo): numbering, the sent
//                        list, the stored message and its repeats
//   LinkDispatcher       per role: what an incoming message does; the master
//                        role's with its MasterBrowser (the server list and its
//                        probes), the game server's with its ServerInfoResponder
//                        (answers to probes, rate-limited)
// Itself it keeps the settings, the players and the host, the timers of the
// link (pings, forced disconnect), closing and the reporting of failures; its
// message builders, which take their contents from the plain writers and
// their recipients from the peer table, are in ConnectionBuilders.cpp. The
// transports (ConnectionUdp, ConnectionSocketTcp, ConnectionSocketUdp) add the
// sockets.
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
    static constexpr int unansweredPing = 999;

    ConnectionAbstract(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
                       int pingInterval, bool peerTimeouts, int serverId, bool usePassword,
                       const QString &password, int timeout, LinkRole role, QObject *parent);
    ~ConnectionAbstract() override;

    LinkRole getRole() const { return role; }

    // --- settings ---
    const QString &getServerName() const { return serverName; }
    const QString &getPassword() const { return password; }
    bool isSingleplayer() const { return singleplayer; }
    bool isRanked() const { return ranked; }
    bool usesPassword() const { return usePassword; }
    bool hasPeerTimeouts() const { return peerTimeouts; }
    int getMaxPlayers() const { return maxPlayers; }
    int getServerId() const { return serverId; }
    int getTimeout() const { return timeout; }
    // The resend interval, the registration timeout and the forced
    // disconnect (the ping interval and the peer timeout are the
    // constructor's).
    void setTiming(const Timing &value) { timing = value; }
    const Timing &getTiming() const { return timing; }
    // The suffix that signs server information and the master messages.
    void setSigningSuffix(const QString &suffix) { signingSuffix = suffix; }
    const QString &getSigningSuffix() const { return signingSuffix; }
    // What this link says about itself in server information.
    MasterProtocol::ServerInfo serverInfo() const;

    // --- a game server's hellos (see HelloRules) ---
    const HelloRules &getHelloRules() const { return helloRules; }
    void setHostHelloFirst(bool value) { helloRules.hostHelloFirst = value; }
    void setClientIdCheck(std::function<int(int clientId, const QHostAddress &address)> check)
    {
        helloRules.clientIdCheck = std::move(check);
    }
    void setClaimAccepted(std::function<void(int clientId)> hook)
    {
        helloRules.claimAccepted = std::move(hook);
    }
    void setClientIdReserved(std::function<bool(int clientId)> reserved)
    {
        helloRules.clientIdReserved = std::move(reserved);
    }
    void setAwaitDatagramHello(bool value) { helloRules.awaitDatagramHello = value; }
    // The datagram hello of this client has been accepted: its deadline ends.
    void datagramHelloArrived(int clientId);
    // The player count of the established peer that carries this client id
    // and comes from this IP address; -1 when there is none.
    int playersOfClient(int clientId, const QHostAddress &address) const;
    // Files a peer whose hello was accepted: its client id and players, the
    // host link when its hello carried this link's server id, its timeout,
    // and the hello answer that establishes it.
    void admitPeer(ConnectionInfo *info, int clientId, int players, bool host);

    // What acts on incoming messages: the transports put in their role's
    // (roleDispatcher); a test may put in another that watches what arrives.
    void setDispatcher(std::unique_ptr<LinkDispatcher> value);
    const LinkDispatcher *getDispatcher() const { return dispatcher.get(); }

    // During an errorOccured emission for one peer: the serial of the record
    // that failed (0 for the link's own failures), so that a receiver that
    // handles the error later can tell whether that client id now belongs to
    // another connection.
    quint64 reportedSerial() const { return reportingSerial; }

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

    // --- peers ---
    const PeerTable &peers() const { return table; }
    ConnectionInfo *registerConnection(int connId);
    ConnectionInfo *findConnection(int connId) const { return table.find(connId); }
    int connIdOfClient(int clientId) const { return table.connIdOfClient(clientId); }
    // The serial of the established peer that carries this client id; 0 if none.
    quint64 serialOfClient(int clientId) const { return table.serialOfClient(clientId); }
    // Pending to established (state 2), as the hello exchange does.
    void establish(ConnectionInfo *info) { table.establish(info); }
    // Pending to the probe table.
    ConnectionInfo *makeProbe(int connId);
    // The IP address a peer speaks from.
    virtual QHostAddress peerAddress(const ConnectionInfo *info) const = 0;

    int getPlayerCount() const { return playerCount; }
    // The connection whose hello carried this link's server id, if any.
    bool hasHostLink() const { return hasHost; }
    int getHostConnId() const { return hasHost ? hostConnId : -1; }
    int getNextConnId() const { return table.getNextConnId(); }
    int establishedCount() const { return table.establishedCount(); }
    int pendingCount() const { return table.pendingCount(); }
    int probeCount() const { return table.probeCount(); }
    bool isEstablished(int connId) const { return table.isEstablished(connId); }
    bool isPending(int connId) const { return table.isPending(connId); }
    bool isProbe(int connId) const { return table.isProbe(connId); }
    bool isForcedDisconnectPending() const { return forcedDisconnectTimer.isActive(); }

    // --- the engine ---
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
    // Makes a message the peer's stored message: sent now, unnumbered, and
    // repeated every resend interval until its answer stops the resend timer.
    void storeAndSend(int connId, const QString &type, const QString &content);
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
    // Serves a resend request: the last messages after `number`, oldest first.
    void serveResendRequest(int connId, int number);
    virtual void probeNextServer();

    // --- after a signal ---
    // A signal's receiver may reset the link and open new connections, which
    // can get the ids of the old ones. What the link does after such a signal
    // touches only the records that raised it.
    struct LinkMark
    {
        quint64 lastSerial;
        quint64 resets;
    };
    LinkMark mark() const { return {table.lastSerial(), table.resets()}; }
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
    // Hands a server-list entry to the receivers of changedCNewServer; with
    // nobody to take it over, it is deleted rather than left under the link.
    void announceServer(int clientId, ServerData *entry);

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
    // --- for the transports ---
    int allocateConnId() { return table.allocateConnId(); }
    // The message a send writes: a numbered one takes the peer's next send
    // number and is kept for resending.
    static ConnectionMessage outgoingMessage(ConnectionInfo *info, bool numbered,
                                             const QString &type, const QString &content)
    {
        return info->getChannel().outgoing(numbered, type, content);
    }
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
    // A probe of the master role's list failed: it is closed and the next
    // entry is probed.
    void dropFailedProbe(int connId);
    // Makes room for a new stranger from this address (the record `except`
    // excluded): drops strangers of its source beyond the share of one
    // source, then strangers beyond the table's bound; silent ones first,
    // oldest first.
    void limitPendingPeers(const QHostAddress &address, int except = -1);
    // Discards one stranger (the oldest silent one, else the oldest); false
    // when there is none.
    bool evictOneStranger();

    // This side's hello, set by the opening operations of the transports.
    int ownClientId = -1;
    int ownPlayerCount = -1;

private:
    // Sends one content to every established peer in the given states.
    void sendToEstablished(bool numbered, const QString &type, const QString &content,
                           std::initializer_list<int> states);
    // Sends one content to every established peer in the given states, each
    // of which takes the new state first.
    void sendMovingState(bool numbered, const QString &type, const QString &content,
                         std::initializer_list<int> from, int to);
    // Sends a master message to every master link, stored or once.
    void sendToMasterLinks(bool store, const QString &type, const QString &content);

    LinkRole role;
    Timing timing;
    HelloRules helloRules;
    QString signingSuffix = MasterProtocol::defaultSigningSuffix();
    PeerTable table;
    int playerCount = 0;
    bool hasHost = false;
    int hostConnId = -1;
    // Children of the link, so that they follow it into another thread.
    QTimer pingTimer{this};
    QTimer forcedDisconnectTimer{this};
    std::unique_ptr<LinkDispatcher> dispatcher;
    quint64 reportingSerial = 0;
    // Owner send calls in progress (see emitSafely).
    int sendDepth = 0;
};
