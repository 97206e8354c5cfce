/*
 * Gives every peer of a link its own socket, which a subclass creates as TCP or connected UDP, and
 * wires that socket's signals to the record filed under the same connection id. Accepted sockets
 * must first pass a descriptor check and start in StateNew under the registration timeout;
 * outgoing ones start by connecting to the host. Closing a record either closes its socket at once
 * or lets a released socket linger in a bounded, oldest-first list. That list is also the first
 * place room is taken from when descriptors run short. Sockets signal by connection id, so the
 * slots ignore any sender that is no longer the record's current socket.
 */
#include "network/ConnectionSocketAbstract.h"

#include "network/Descriptors.h"
#include "network/SocketAbstract.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <unistd.h>

ConnectionSocketAbstract::ConnectionSocketAbstract(const QString &serverName, int maxPlayers,
                                                   bool singleplayer, bool ranked, int pingInterval,
                                                   bool peerTimeouts, int serverId,
                                                   bool usePassword, const QString &password,
                                                   int timeout, LinkRole role, QObject *parent)
    : ConnectionAbstract(serverName, maxPlayers, singleplayer, ranked, pingInterval, peerTimeouts,
                         serverId, usePassword, password, timeout, role, parent)
{
    setDispatcher(roleDispatcher(role, *this));
}

ConnectionInfo *ConnectionSocketAbstract::attachSocket()
{
    // The id is taken before the socket is built because the SocketAbstract carries it in every
    // signal, and the slots look the record up by it.
    const int connId = allocateConnId();
    auto *socket = new SocketAbstract(connId, createSocket(), this);
    connect(socket, &SocketAbstract::gotConnection, this,
            &ConnectionSocketAbstract::processConnected);
    connect(socket, &SocketAbstract::gotMessage, this, &ConnectionSocketAbstract::processMessage);
    connect(socket, &SocketAbstract::gotError, this, &ConnectionSocketAbstract::processSocketError);
    // The record gets the socket after the signals are wired; the slots compare sender() against
    // this socket to reject stale ones.
    ConnectionInfo *info = registerConnection(connId);
    info->setSocket(socket);
    return info;
}

int ConnectionSocketAbstract::acceptConnection(qintptr socketDescriptor)
{
    // Checked before anything is allocated, so turning a stranger away costs no record and no
    // connection id.
    if (!makeDescriptorRoom()) {
        // Turned away with a closed socket: accepting itself never fails.
        ::close(int(socketDescriptor));
        return -1;
    }
    ConnectionInfo *info = attachSocket();
    const int connId = info->getConnId();
    info->setState(StateNew);
    // The timer starts before the descriptor is adopted; if adoption fails, closeConnection below
    // removes the record again and the caller gets -1, as when no room was left.
    info->getTimeoutTimer()->start(getTiming().registrationTimeout);
    QAbstractSocket *socket = info->getSocket()->getSocket();
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        closeConnection(connId);
        return -1;
    }
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Each message is written as it is sent; none waits for the last one's
    // acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The source key groups this peer with others from the same place, which addLingering uses to
    // cap lingering sockets per source.
    info->setSource(sourceKey(socket->peerAddress()));
    limitPendingPeers(socket->peerAddress(), connId);
    return connId;
}

int ConnectionSocketAbstract::connectToMasterserver(const QHostAddress &address, int port)
{
    // A master-server link carries no player count, server id or client id, so values left from an
    // earlier game connection are reset to -1. Unlike a game connection, the record starts as
    // StateEstablished.
    ownPlayerCount = -1;
    serverId = -1;
    ownClientId = -1;
    ConnectionInfo *info = attachSocket();
    info->setOutgoing(true);
    info->setState(StateEstablished);
    info->getSocket()->getSocket()->connectToHost(address, quint16(port), QIODevice::ReadWrite);
    return info->getConnId();
}

int ConnectionSocketAbstract::connectToServer(const QHostAddress &address, int port,
                                              int playerCount, int serverId,
                                              const QString &password, int clientId)
{
    // These are kept on the link, not the record, so a second connectToServer overwrites them.
    ownPlayerCount = playerCount;
    this->serverId = serverId;
    ownClientId = clientId;
    this->password = password;
    ConnectionInfo *info = attachSocket();
    info->setOutgoing(true);
    info->setState(StateNew);
    info->getSocket()->getSocket()->connectToHost(address, quint16(port), QIODevice::ReadWrite);
    return info->getConnId();
}

void ConnectionSocketAbstract::dropConnection(int connId)
{
    // Dropping goes through the same lingering close, so the socket's last written message can
    // still reach the peer.
    closeConnection(connId);
}

void ConnectionSocketAbstract::closeConnection(int connId)
{
    closeRecord(connId, true);
}

void ConnectionSocketAbstract::discardConnection(int connId)
{
    closeRecord(connId, false);
}

void ConnectionSocketAbstract::closeRecord(int connId, bool linger)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    SocketAbstract *socket = info->getSocket();
    // The record gives up its socket first; from here on, only the local pointer decides what
    // happens to that socket.
    info->setSocket(nullptr);
    ConnectionAbstract::closeConnection(connId);
    if (!socket)
        return;
    // Ids restart at 0: the old socket must never speak for a new record.
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (!linger) {
        socket->closeNow();
        return;
    }
    // The source is read before release() while the socket is still in hand; a SocketAbstract
    // without a QAbstractSocket lingers under an empty source.
    const QString source =
        socket->getSocket() ? sourceKey(socket->getSocket()->peerAddress()) : QString();
    if (socket->release())
        addLingering(socket, source);
}

int ConnectionSocketAbstract::lingeringCount() const
{
    // Entries whose QPointer has gone null belong to sockets already deleted and are not counted,
    // though they stay in the list until the next addLingering.
    return int(std::count_if(lingering.cbegin(), lingering.cend(),
                             [](const Lingering &l) { return !l.socket.isNull(); }));
}

void ConnectionSocketAbstract::addLingering(SocketAbstract *socket, const QString &source)
{
    // Sockets whose peers closed have gone by themselves.
    lingering.removeIf([](const Lingering &l) { return l.socket.isNull(); });
    const auto ofSource = [this, &source] {
        return std::count_if(lingering.cbegin(), lingering.cend(),
                             [&source](const Lingering &l) { return l.source == source; });
    };
    // Example: with four entries from one source already listed, the oldest of them is closed, so
    // the new one makes four again. Each loop also stops when closeOldestLingering finds nothing
    // to close.
    while (ofSource() >= maxLingeringPerSource && closeOldestLingering(source)) {
    }
    while (lingering.size() >= maxLingering && closeOldestLingering()) {
    }
    lingering.append({socket, source});
}

bool ConnectionSocketAbstract::closeOldestLingering(const QString &source)
{
    for (qsizetype i = 0; i < lingering.size(); ++i) {
        // An empty source matches every entry.
        if (!source.isEmpty() && lingering.at(i).source != source)
            continue;
        const QPointer<SocketAbstract> socket = lingering.takeAt(i).socket;
        if (!socket) {
            // takeAt has already removed the dead entry, so i steps back to look at the entry that
            // moved into its place.
            --i;
            continue;
        }
        // Its last message has almost always been written by now.
        socket->closeNow();
        return true;
    }
    return false;
}

bool ConnectionSocketAbstract::makeDescriptorRoom()
{
    const int limit = Descriptors::limit();
    // A negative limit means the limit is unknown, and a negative open count likewise counts as
    // room.
    if (limit < 0)
        return true;
    const auto roomLeft = [limit] {
        const int open = Descriptors::openCount();
        return open < 0 || open <= limit - descriptorReserve;
    };
    // Example: with a limit of 1024, room is left while at most 1008 descriptors are open. Above
    // that, each round closes the oldest lingering socket or else evicts one stranger, until the
    // check passes or neither can close anything.
    while (!roomLeft()) {
        if (!closeOldestLingering() && !evictOneStranger())
            return false;
    }
    return true;
}

void ConnectionSocketAbstract::retransmit(int connId, const ConnectionMessage &message)
{
    ConnectionInfo *info = findConnection(connId);
    // The stored message is written unchanged, number included. A record in StateNone or without a
    // socket gets nothing.
    if (!info || info->getState() == StateNone || !info->getSocket())
        return;
    info->getSocket()->writeMessage(QHostAddress(), -1, message);
}

void ConnectionSocketAbstract::processMessage(int id, QHostAddress, int, ConnectionMessage message)
{
    ConnectionInfo *info = findConnection(id);
    if (!info)
        return;
    // sender() is null on a direct call. A signal from any other socket comes from a stale socket
    // whose id may now belong to a new record, and it is ignored.
    if (sender() && sender() != info->getSocket())
        return;
    processContent(id, message);
}

void ConnectionSocketAbstract::processSocketError(int connId, QAbstractSocket::SocketError)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    if (sender() && sender() != info->getSocket())
        return;
    // A failed probe is dropped without reporting a lost peer.
    if (peers().isProbe(connId)) {
        dropFailedProbe(connId);
        return;
    }
    // The owner may delete the link in its slot, or reset it.
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    reportLostPeer(info);
    // closeIfCurrent gets both the id and the guarded record, so it can pass over a record that
    // went away or was replaced while the owner's slot ran.
    if (self)
        closeIfCurrent(record, connId);
}

QHostAddress ConnectionSocketAbstract::peerAddress(const ConnectionInfo *info) const
{
    const SocketAbstract *socket = info->getSocket();
    if (!socket || !socket->getSocket())
        return QHostAddress();
    return normalizedAddress(socket->getSocket()->peerAddress());
}

// --- TCP ---

void ConnectionSocketTcp::transmitMessage(int connId, bool, const QString &type,
                                          const QString &content)
{
    ConnectionInfo *info = findConnection(connId);
    // TCP ignores the numbered flag, so every message carries -1. An empty address and port -1 are
    // enough because the socket is connected to its one peer.
    if (!info || info->getState() == StateNone || !info->getSocket())
        return;
    info->getSocket()->writeMessage(QHostAddress(), -1, ConnectionMessage(type, content, -1));
}

QAbstractSocket *ConnectionSocketTcp::createSocket()
{
    return new QTcpSocket(this);
}

// --- connected UDP ---

void ConnectionSocketUdp::transmitMessage(int connId, bool numbered, const QString &type,
                                          const QString &content)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info || info->getState() == StateNone || !info->getSocket())
        return;
    // Unlike TCP, the numbered flag reaches outgoingMessage, which builds the message for this
    // record.
    info->getSocket()->writeMessage(QHostAddress(), -1,
                                    outgoingMessage(info, numbered, type, content));
}

QAbstractSocket *ConnectionSocketUdp::createSocket()
{
    return new QUdpSocket(this);
}
