/*
 * Runs a whole link over one shared UDP socket and tells peers apart only by normalized address
 * and port. Every datagram comes through processMessage, which looks the sender up among
 * established and then pending records and files a new pending record for an unknown one. Writes
 * go out through writeToPeer to the address stored on the record. Outgoing connections are records
 * marked outgoing, opened by sending the hello at once. Errors of single datagrams are ignored;
 * only a shared socket that is no longer bound or connected ends every record of the link.
 */
#include "network/ConnectionUdp.h"

#include "network/SocketAbstract.h"

#include <QPointer>
#include <QUdpSocket>

ConnectionUdp::ConnectionUdp(const QString &serverName, int maxPlayers, bool singleplayer,
                             bool ranked, int pingInterval, bool peerTimeouts, int serverId,
                             bool usePassword, const QString &password, int timeout,
                             QUdpSocket *socket, LinkRole role, QObject *parent)
    : ConnectionAbstract(serverName, maxPlayers, singleplayer, ranked, pingInterval, peerTimeouts,
                         serverId, usePassword, password, timeout, role, parent)
{
    setDispatcher(roleDispatcher(role, *this));
    if (socket)
        attachSharedSocket(socket);
}

void ConnectionUdp::attachSharedSocket(QUdpSocket *socket)
{
    // A previous shared socket is cut off from the slots and released before the new one takes its
    // place, so it no longer feeds this link.
    if (sharedSocket) {
        QObject::disconnect(sharedSocket, nullptr, this, nullptr);
        sharedSocket->release();
    }
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // The link takes ownership of the QUdpSocket. Its SocketDatagram gets id 0 because the slots
    // ignore that id and find peers by address and port.
    sharedSocket = new SocketDatagram(0, socket, this);
    connect(sharedSocket, &SocketAbstract::gotConnection, this, &ConnectionUdp::processConnected);
    connect(sharedSocket, &SocketAbstract::gotMessage, this, &ConnectionUdp::processMessage);
    connect(sharedSocket, &SocketAbstract::gotError, this, &ConnectionUdp::processSocketError);
}

int ConnectionUdp::acceptConnection(qintptr socketDescriptor)
{
    auto *socket = new QUdpSocket(this);
    if (socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite)) {
        attachSharedSocket(socket);
    } else {
        delete socket;
    }
    // The descriptor becomes the shared socket rather than a peer of its own, so no connection id
    // exists and -1 is returned whether adoption succeeded or not.
    return -1;
}

int ConnectionUdp::connectToMasterserver(const QHostAddress &address, int port)
{
    // UDP has no connection step: the record is filed and the hello goes out at once, with -1 for
    // client id, player count and server id and no password.
    const int connId = addPeer(address, port);
    findConnection(connId)->setOutgoing(true);
    sendHello(true, connId, -1, -1, -1, QString());
    return connId;
}

int ConnectionUdp::connectToServer(const QHostAddress &address, int port, int playerCount,
                                   int serverId, const QString &password, int clientId)
{
    ownPlayerCount = playerCount;
    this->serverId = serverId;
    ownClientId = clientId;
    this->password = password;
    const int connId = addPeer(address, port);
    findConnection(connId)->setOutgoing(true);
    sendHello(true, connId, clientId, playerCount, serverId, password);
    return connId;
}

int ConnectionUdp::findPeer(const QHostAddress &address, int port) const
{
    // Addresses are compared in the normalized form that addPeer stores. Established records are
    // searched before pending ones, and -1 means neither has this address and port.
    const QHostAddress wanted = normalizedAddress(address);
    for (const auto *table : {&peers().establishedPeers(), &peers().pendingPeers()}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (it.value()->getPort() == port && it.value()->getAddress() == wanted)
                return it.key();
        }
    }
    return -1;
}

int ConnectionUdp::addPeer(const QHostAddress &address, int port)
{
    const int connId = allocateConnId();
    ConnectionInfo *info = registerConnection(connId);
    info->setAddress(normalizedAddress(address), port);
    info->setSource(sourceKey(address));
    info->setState(StateNew);
    // A peer filed here must register within registrationTimeout, the same as an accepted socket
    // stranger.
    info->getTimeoutTimer()->start(getTiming().registrationTimeout);
    return connId;
}

void ConnectionUdp::dropConnection(int connId)
{
    closeConnection(connId);
}

void ConnectionUdp::transmitMessage(int connId, bool numbered, const QString &type,
                                    const QString &content)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info || info->getState() == StateNone)
        return;
    writeToPeer(info, outgoingMessage(info, numbered, type, content));
}

void ConnectionUdp::retransmit(int connId, const ConnectionMessage &message)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info || info->getState() == StateNone)
        return;
    writeToPeer(info, message);
}

void ConnectionUdp::writeToPeer(ConnectionInfo *info, const ConnectionMessage &message)
{
    // Without a shared socket, nothing is sent and no loss is reported.
    if (!sharedSocket)
        return;
    const int connId = info->getConnId();
    if (sharedSocket->writeMessage(info->getAddress(), info->getPort(), message))
        return;
    // The socket itself failing has closed everything already; otherwise only
    // this peer is unreachable.
    if (findConnection(connId) != info)
        return;
    // The owner's slot for the lost peer may delete the link or replace the record, so both are
    // guarded before closing.
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    reportLostPeer(info);
    if (self)
        closeIfCurrent(record, connId);
}

void ConnectionUdp::processMessage(int, QHostAddress address, int port, ConnectionMessage message)
{
    // Datagrams from a socket this link no longer uses are ignored.
    if (sender() && sender() != sharedSocket)
        return;
    int connId = findPeer(address, port);
    // An unknown address and port are taken as a new peer: limitPendingPeers runs first, then a
    // pending record is filed and the datagram is handled as its first message.
    if (connId < 0) {
        limitPendingPeers(address);
        connId = addPeer(address, port);
    }
    processContent(connId, message);
}

void ConnectionUdp::processSocketError(int, QAbstractSocket::SocketError)
{
    if (sender() && sender() != sharedSocket)
        return;
    // A shared socket reports the errors of single datagrams too (an ICMP
    // refusal from one peer, a write that one address did not take); only a
    // socket that is no longer usable ends the link.
    if (sharedSocket && sharedSocket->getSocket()) {
        const QAbstractSocket::SocketState state = sharedSocket->getSocket()->state();
        if (state == QAbstractSocket::BoundState || state == QAbstractSocket::ConnectedState)
            return;
    }
    const QPointer<ConnectionAbstract> self(this);
    // The mark is taken before the signal, so closeAllSince is given the link's state from before
    // any slot ran. It is called only if the slot left the link alive.
    const LinkMark before = mark();
    emitPeerError(-1, 0, ConnectionLost);
    if (self)
        closeAllSince(before);
}

QHostAddress ConnectionUdp::peerAddress(const ConnectionInfo *info) const
{
    // addPeer has already normalized the stored address, so it is returned as it is.
    return info->getAddress();
}
