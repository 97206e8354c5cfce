#pragma once

#include "network/ConnectionMessage.h"
#include "network/ReliableChannel.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class SocketAbstract;

// Connection state of one peer of a link.
enum ConnectionState {
    StateNone = 0,          // just created
    StateNew = 1,           // transport up or being opened, hello pending
    StateEstablished = 2,   // hello done: lobby; master links and probes start here
    StateInGame = 3,        // a game is running for the peer
    StateDisconnecting = 4, // a disconnect was requested or announced
};

// One peer of a link: its state, its socket or address, its reliable channel
// (sequence counters, the last numbered messages sent to it, the stored
// message that is being resent with its timer), its timeout timer and its
// ping. A plain holder: the link decides.
class ConnectionInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxSentMessages = ReliableChannel::maxSentMessages;

    ConnectionInfo(int connId, QObject *parent);
    ~ConnectionInfo() override;

    int getConnId() const { return connId; }

    // Unique for the life of the link, in the order of registration: tells a
    // record from a later one that was given the same connection id.
    quint64 getSerial() const { return serial; }
    void setSerial(quint64 value) { serial = value; }

    SocketAbstract *getSocket() const { return socket; }
    void setSocket(SocketAbstract *value) { socket = value; }

    QHostAddress getAddress() const { return address; }
    int getPort() const { return port; }
    void setAddress(const QHostAddress &value, int portValue)
    {
        address = value;
        port = portValue;
    }

    int getState() const { return state; }
    void setState(int value) { state = value; }

    // True for a record this side opened itself (a connection to a game
    // server or a master link); false for a peer that came to us.
    bool isOutgoing() const { return outgoing; }
    void setOutgoing(bool value) { outgoing = value; }

    // The sending machine as sourceKey() names it; empty until the link
    // first needs it.
    const QString &getSource() const { return source; }
    void setSource(const QString &value) { source = value; }

    // True once a message from the peer has reached the dispatcher.
    bool hasSpoken() const { return spoken; }
    void markSpoken() { spoken = true; }

    // True for a link opened to probe one game server: it is no master link.
    bool isServerProbe() const { return serverProbe; }
    void setServerProbe(bool value) { serverProbe = value; }

    QTimer *getTimeoutTimer() { return &timeoutTimer; }

    // Numbering, the sent list and the stored message.
    ReliableChannel &getChannel() { return channel; }
    const ReliableChannel &getChannel() const { return channel; }

    QTimer *getResendTimer() { return channel.getResendTimer(); }
    int getResendCount() const { return channel.getResendCount(); }
    void incResendCount() { channel.incResendCount(); }
    ConnectionMessage getLastMessage() const { return channel.getLastMessage(); }
    void setLastMessage(const ConnectionMessage &message) { channel.setLastMessage(message); }
    int getSendSequence() const { return channel.getSendSequence(); }
    int incSendSequence() { return channel.incSendSequence(); }
    int getReceiveSequence() const { return channel.getReceiveSequence(); }
    void incReceiveSequence() { channel.incReceiveSequence(); }
    // Numbered messages last sent to the peer, oldest first, at most 20.
    QList<ConnectionMessage> &getSentMessages() { return channel.getSentMessages(); }

    int getClientId() const { return clientId; }
    void setClientId(int value) { clientId = value; }

    int getPlayerCount() const { return playerCount; }
    void setPlayerCount(int value) { playerCount = value; }

    QElapsedTimer &getPingClock() { return pingClock; }
    int getPing() const { return ping; }
    void setPing(int value) { ping = value; }

Q_SIGNALS:
    void gotTimeout(int connId);
    void gotResend(int connId);

private Q_SLOTS:
    void processTimeout();
    void processResend();

private:
    int connId;
    quint64 serial = 0;
    SocketAbstract *socket = nullptr;
    QHostAddress address;
    QString source;
    int port = -1;
    int state = StateNone;
    bool outgoing = false;
    bool spoken = false;
    bool serverProbe = false;
    QTimer timeoutTimer{this}; // children: they follow the record to its thread
    ReliableChannel channel{this};
    int clientId = -1;
    int playerCount = 0;
    QElapsedTimer pingClock;
    int ping = 999;
};
