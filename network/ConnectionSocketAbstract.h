#pragma once

#include "network/ConnectionAbstract.h"

class SocketAbstract;

// A link that gives every peer a socket of its own.
class ConnectionSocketAbstract : public ConnectionAbstract
{
    Q_OBJECT

public:
    // A released TCP socket lingers (up to 2 s) until its peer has closed
    // too, so that its last message is not lost to a reset. At most this
    // many linger at once, and this many per source (an IPv4 address or an
    // IPv6 /64); beyond that the oldest is closed at once.
    static constexpr int maxLingering = 32;
    static constexpr int maxLingeringPerSource = 4;
    // Descriptors kept free for accepting and answering a new player: when
    // fewer are left, lingering sockets and then silent strangers make
    // room, and failing that the new stranger is turned away with a closed
    // socket (never by failing to accept).
    static constexpr int descriptorReserve = 16;

    ConnectionSocketAbstract(const QString &serverName, int maxPlayers, bool singleplayer,
                             bool ranked, int pingInterval, bool peerTimeouts, int serverId,
                             bool usePassword, const QString &password, int timeout, LinkRole role,
                             QObject *parent);

    int lingeringCount() const;

    int acceptConnection(qintptr socketDescriptor) override;
    int connectToMasterserver(const QHostAddress &address, int port) override;
    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override;

    QHostAddress peerAddress(const ConnectionInfo *info) const override;
    void dropConnection(int connId) override;
    void closeConnection(int connId) override;
    void discardConnection(int connId) override;
    void retransmit(int connId, const ConnectionMessage &message) override;

public Q_SLOTS:
    void processMessage(int id, QHostAddress address, int port,
                        ConnectionMessage message) override;
    void processSocketError(int connId, QAbstractSocket::SocketError error) override;

protected:
    virtual QAbstractSocket *createSocket() = 0;
    // Creates a framed socket under the next connection id and files its record.
    ConnectionInfo *attachSocket();

private:
    struct Lingering
    {
        QPointer<SocketAbstract> socket;
        QString source;
    };
    // Closes the record; its socket lingers (bounded) or closes at once.
    void closeRecord(int connId, bool linger);
    void addLingering(SocketAbstract *socket, const QString &source);
    // Closes the oldest lingering socket (of that source, if one is given);
    // false when there is none.
    bool closeOldestLingering(const QString &source = QString());
    // True when the descriptors left are above the reserve, after making room.
    bool makeDescriptorRoom();

    QList<Lingering> lingering; // oldest first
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
