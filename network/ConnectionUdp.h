#pragma once

#include "network/ConnectionAbstract.h"

class QUdpSocket;
class SocketDatagram;

// A link over one shared, bound UDP socket: peers are told apart by their
// address and port. The game server's link for the players' datagrams.
class ConnectionUdp : public ConnectionAbstract
{
    Q_OBJECT

public:
    ConnectionUdp(const QString &serverName, int maxPlayers, bool singleplayer, bool ranked,
                  int pingInterval, bool peerTimeouts, int serverId, bool usePassword,
                  const QString &password, int timeout, QUdpSocket *socket, LinkRole role,
                  QObject *parent);

    int acceptConnection(qintptr socketDescriptor) override;
    int connectToMasterserver(const QHostAddress &address, int port) override;
    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override;

    int findPeer(const QHostAddress &address, int port) const;
    QHostAddress peerAddress(const ConnectionInfo *info) const override;
    virtual int addPeer(const QHostAddress &address, int port);

    void dropConnection(int connId) override;
    void transmitMessage(int connId, bool numbered, const QString &type,
                         const QString &content) override;
    void retransmit(int connId, const ConnectionMessage &message) override;

public Q_SLOTS:
    void processMessage(int id, QHostAddress address, int port,
                        ConnectionMessage message) override;
    void processSocketError(int connId, QAbstractSocket::SocketError error) override;

private:
    void attachSharedSocket(QUdpSocket *socket);
    // Writes to one peer; a failed write closes that peer only.
    void writeToPeer(ConnectionInfo *info, const ConnectionMessage &message);

    SocketDatagram *sharedSocket = nullptr;
};
