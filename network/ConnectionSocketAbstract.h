#pragma once

#include "network/ConnectionAbstract.h"

class SocketAbstract;

// A link that gives every peer a socket of its own.
class ConnectionSocketAbstract : public ConnectionAbstract
{
    Q_OBJECT

public:
    using ConnectionAbstract::ConnectionAbstract;

    int acceptConnection(qintptr socketDescriptor) override;
    int connectToMasterserver(const QHostAddress &address, int port) override;
    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override;

    void dropConnection(int connId) override;
    void closeConnection(int connId) override;
    void retransmit(int connId, const ConnectionMessage &message) override;

public Q_SLOTS:
    void processMessage(int id, QHostAddress address, int port,
                        ConnectionMessage message) override;
    void processSocketError(int connId, QAbstractSocket::SocketError error) override;

protected:
    virtual QAbstractSocket *createSocket() = 0;
    // Creates a framed socket under the next connection id and files its record.
    ConnectionInfo *attachSocket();
    QHostAddress peerAddress(const ConnectionInfo *info) const override;
};

// Per-peer TCP sockets. Nothing sent over TCP is ever numbered, kept or counted.
class ConnectionSocketTcp : public ConnectionSocketAbstract
{
    Q_OBJECT

public:
    using ConnectionSocketAbstract::ConnectionSocketAbstract;

    void transmitMessage(int connId, bool numbered, const QString &type,
                         const QString &content) override;

protected:
    QAbstractSocket *createSocket() override;
};

// Per-peer connected UDP sockets; numbers what its callers ask to have numbered.
class ConnectionSocketUdp : public ConnectionSocketAbstract
{
    Q_OBJECT

public:
    using ConnectionSocketAbstract::ConnectionSocketAbstract;

    void transmitMessage(int connId, bool numbered, const QString &type,
                         const QString &content) override;

protected:
    QAbstractSocket *createSocket() override;
};
