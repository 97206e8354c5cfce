#pragma once

// Links without sockets for the link targets. Both record what the link
// writes and can make the writes to chosen peers fail, as a lost peer does.
//   FakeLink  every peer a record of its own (as on the per-peer socket links)
//   UdpLink   the real shared-socket link with no socket: peers told apart by
//             address and port, messages handed in with forged senders

#include "FuzzSupport.h"

#include "network/ConnectionUdp.h"
#include "network/MasterBrowser.h"
#include "network/SocketAbstract.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace fuzz {

// Where the writes go: a record of each and the peers whose writes fail.
struct Wire
{
    QSet<int> failing;
    // Called with every message that reaches a peer.
    std::function<void(int connId, const ConnectionMessage &message)> onWrite;
};

// What the targets need besides the link's own face: its tables as lists,
// the expiries of its timers, and writes that can fail.
template <typename Base> class Inspected : public Base
{
public:
    using Base::Base;

    Wire wire;

    QList<ConnectionInfo *> establishedRecords() const
    {
        return this->peers().establishedPeers().values();
    }
    QList<ConnectionInfo *> pendingRecords() const { return this->peers().pendingPeers().values(); }
    QList<int> probeIds() const
    {
        QList<int> ids = this->peers().probeIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int maxPlayerCount() const { return this->getMaxPlayers(); }
    bool forcedDisconnectPending() const { return this->isForcedDisconnectPending(); }
    // The "address:port" a probe record was opened for.
    QString probeTarget(int connId) const
    {
        const auto *master = dynamic_cast<const MasterDispatch *>(this->getDispatcher());
        return master ? master->getBrowser().probeTarget(connId) : QString();
    }

    // What a record's timers do when they expire (the event loop never runs
    // them): nothing for a timer that is not running.
    void expireTimeout(int connId)
    {
        ConnectionInfo *info = this->findConnection(connId);
        if (!info || !info->getTimeoutTimer()->isActive())
            return;
        info->getTimeoutTimer()->stop();
        this->processTimeout(connId);
    }
    void expireResend(int connId)
    {
        ConnectionInfo *info = this->findConnection(connId);
        if (info && info->getResendTimer()->isActive())
            this->resendMessage(connId);
    }
    void expireForcedDisconnect()
    {
        if (forcedDisconnectPending())
            this->forceDisconnect();
    }

    // False when the write fails; the caller then loses the peer.
    bool write(ConnectionInfo *info, const ConnectionMessage &message)
    {
        trace(wire.failing.contains(info->getConnId()) ? "x>" : "->", info->getConnId(), message);
        if (wire.failing.contains(info->getConnId()))
            return false;
        if (wire.onWrite)
            wire.onWrite(info->getConnId(), message);
        return true;
    }

    // What a transport does when a write to one peer fails.
    void losePeer(ConnectionInfo *info)
    {
        const int connId = info->getConnId();
        if (this->findConnection(connId) != info)
            return;
        this->reportLostPeer(info);
        this->closeConnection(connId);
    }
};

class FakeLink : public ConnectionAbstract
{
public:
    FakeLink(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
             bool peerTimeouts, int serverId, bool usePassword, const QString &password,
             LinkRole role)
        : ConnectionAbstract(serverName, maxPlayers, singleplayer, ranked, 0, peerTimeouts,
                             serverId, usePassword, password, 3000, role, nullptr)
    {
        setDispatcher(roleDispatcher(role, *this));
    }

    int acceptConnection(qintptr) override { return -1; }

    int connectToMasterserver(const QHostAddress &address, int port) override
    {
        ownPlayerCount = -1;
        serverId = -1;
        ownClientId = -1;
        ConnectionInfo *info = newRecord(address, port);
        info->setOutgoing(true);
        info->setState(StateEstablished);
        return info->getConnId();
    }

    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override
    {
        ownPlayerCount = playerCount;
        this->serverId = serverId;
        ownClientId = clientId;
        this->password = password;
        ConnectionInfo *info = newRecord(address, port);
        info->setOutgoing(true);
        info->setState(StateNew);
        return info->getConnId();
    }

    // A peer that connected to us.
    int addIncoming(const QHostAddress &address, int port)
    {
        limitPendingPeers(address);
        ConnectionInfo *info = newRecord(address, port);
        info->setState(StateNew);
        info->getTimeoutTimer()->start(getTiming().registrationTimeout);
        return info->getConnId();
    }

    void dropConnection(int connId) override { closeConnection(connId); }

    void transmitMessage(int connId, bool numbered, const QString &type,
                         const QString &content) override
    {
        ConnectionInfo *info = findConnection(connId);
        if (!info || info->getState() == StateNone)
            return;
        deliver(info, outgoingMessage(info, numbered, type, content));
    }

    void retransmit(int connId, const ConnectionMessage &message) override
    {
        ConnectionInfo *info = findConnection(connId);
        if (info && info->getState() != StateNone)
            deliver(info, message);
    }

    void processMessage(int id, QHostAddress, int, ConnectionMessage message) override
    {
        trace("<-", id, message);
        if (findConnection(id))
            processContent(id, message);
    }

    void processSocketError(int connId, QAbstractSocket::SocketError) override
    {
        ConnectionInfo *info = findConnection(connId);
        if (!info)
            return;
        if (peers().isProbe(connId)) {
            dropFailedProbe(connId);
            return;
        }
        reportLostPeer(info);
        closeConnection(connId);
    }

    QHostAddress peerAddress(const ConnectionInfo *info) const override
    {
        return info->getAddress();
    }

protected:
    // Writes to one peer: true when the write went out.
    virtual bool writeTo(ConnectionInfo *info, const ConnectionMessage &message) = 0;
    virtual void loseWritePeer(ConnectionInfo *info) = 0;

private:
    ConnectionInfo *newRecord(const QHostAddress &address, int port)
    {
        ConnectionInfo *info = registerConnection(allocateConnId());
        info->setAddress(normalizedAddress(address), port);
        info->setSource(sourceKey(address));
        return info;
    }

    void deliver(ConnectionInfo *info, const ConnectionMessage &message)
    {
        if (!writeTo(info, message))
            loseWritePeer(info);
    }
};

class FuzzFakeLink : public Inspected<FakeLink>
{
public:
    using Inspected<FakeLink>::Inspected;

protected:
    bool writeTo(ConnectionInfo *info, const ConnectionMessage &message) override
    {
        return write(info, message);
    }
    void loseWritePeer(ConnectionInfo *info) override { losePeer(info); }
};

class FuzzUdpLink : public Inspected<ConnectionUdp>
{
public:
    FuzzUdpLink(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
                bool peerTimeouts, int serverId, bool usePassword, const QString &password,
                LinkRole role)
        : Inspected<ConnectionUdp>(serverName, maxPlayers, singleplayer, ranked, 0, peerTimeouts,
                                   serverId, usePassword, password, 3000, nullptr, role, nullptr)
    {}

    void processMessage(int id, QHostAddress address, int port, ConnectionMessage message) override
    {
        trace("<=", findPeer(address, port), message);
        ConnectionUdp::processMessage(id, address, port, message);
    }

    // Without a socket the base writes nothing: record, then let it number.
    void transmitMessage(int connId, bool numbered, const QString &type,
                         const QString &content) override
    {
        ConnectionInfo *info = findConnection(connId);
        if (!info || info->getState() == StateNone)
            return;
        const int number = numbered ? info->getSendSequence() + 1 : -1;
        if (!write(info, ConnectionMessage(type, content, number))) {
            losePeer(info);
            return;
        }
        ConnectionUdp::transmitMessage(connId, numbered, type, content);
    }

    void retransmit(int connId, const ConnectionMessage &message) override
    {
        ConnectionInfo *info = findConnection(connId);
        if (!info || info->getState() == StateNone)
            return;
        if (!write(info, message))
            losePeer(info);
    }
};

} // namespace fuzz
