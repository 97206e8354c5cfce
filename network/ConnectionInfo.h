#pragma once

#include "network/ConnectionMessage.h"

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

// One peer of a link: its state, its socket or address, its sequence counters
// with the last numbered messages sent to it, the stored message that is being
// resent, its two timers and its ping. A plain holder: the link decides.
//
// Each direction has its own counter. A numbered message sent to the peer
// takes the next send number; a numbered message from the peer is accepted
// only as the next receive number. One shared counter would let two numbered
// messages that cross on the wire both be dropped as already counted.
class ConnectionInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxSentMessages = 20;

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
    QTimer *getResendTimer() { return &resendTimer; }

    int getResendCount() const { return resendCount; }
    void incResendCount() { ++resendCount; }

    ConnectionMessage getLastMessage() const { return lastMessage; }
    void setLastMessage(const ConnectionMessage &message) { lastMessage = message; }

    int getSendSequence() const { return sendSequence; }
    int incSendSequence() { return ++sendSequence; }
    int getReceiveSequence() const { return receiveSequence; }
    void incReceiveSequence() { ++receiveSequence; }

    // Numbered messages last sent to the peer, oldest first, at most 20.
    QList<ConnectionMessage> &getSentMessages() { return sentMessages; }
    // Appends a numbered message, dropping the oldest beyond 20.
    void addSentMessage(const ConnectionMessage &message);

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
    int resendCount = 0;
    ConnectionMessage lastMessage;
    QTimer resendTimer{this};
    int sendSequence = 0;
    int receiveSequence = 0;
    QList<ConnectionMessage> sentMessages;
    int clientId = -1;
    int playerCount = 0;
    QElapsedTimer pingClock;
    int ping = 999;
};
