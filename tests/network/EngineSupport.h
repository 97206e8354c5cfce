#pragma once

// Fixtures shared by the engine tests: links with their protected parts
// opened up, a plain UDP peer on loopback that reads the link's frames, and
// a TCP listener that hands accepted descriptors to a link.

#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"
#include "network/FrameCodec.h"
#include "Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <optional>

namespace engine_test {

inline const QHostAddress loopback{QHostAddress::LocalHost};

// Opens the engine's protected operations to the tests and can watch (or
// replace) what reaches the dispatcher.
template <typename Base> class Open : public Base
{
public:
    using Base::Base;
    using Base::peerAddress;
    using ConnectionAbstract::establish;
    using ConnectionAbstract::serveResendRequest;
    using ConnectionAbstract::storeAndSend;

    void setNextConnId(int value) { this->nextConnId = value; }

    struct Delivery
    {
        int connId;
        ConnectionMessage message;
    };
    QList<Delivery> delivered;
    // When set, replaces the dispatcher.
    std::function<void(int, const ConnectionMessage &)> dispatcher;

    void processContent(int id, ConnectionMessage message) override
    {
        delivered.append({id, message});
        if (dispatcher)
            dispatcher(id, message);
        else
            Base::processContent(id, message);
    }

    // A record in the given state with a client id, filed where its state
    // belongs.
    ConnectionInfo *shape(int connId, int state, int clientId)
    {
        ConnectionInfo *info = this->findConnection(connId);
        info->setClientId(clientId);
        if (state >= StateEstablished)
            this->establish(info);
        info->setState(state);
        return info;
    }
};

class UdpLink : public Open<ConnectionUdp>
{
public:
    explicit UdpLink(QUdpSocket *socket, LinkRole role = LinkRole::GameServer, int pingInterval = 0,
                     int timeout = 3000)
        : Open<ConnectionUdp>(QStringLiteral("test"), 4, false, false, pingInterval, true, 7, false,
                              QString(), timeout, socket, role, nullptr)
    {}
};

class TcpLink : public Open<ConnectionSocketTcp>
{
public:
    explicit TcpLink(LinkRole role = LinkRole::GameServer)
        : Open<ConnectionSocketTcp>(QStringLiteral("test"), 4, false, false, 0, false, 7, false,
                                    QString(), 3000, role, nullptr)
    {}
};

class SocketUdpLink : public Open<ConnectionSocketUdp>
{
public:
    explicit SocketUdpLink(LinkRole role = LinkRole::GameClient)
        : Open<ConnectionSocketUdp>(QString(), 4, false, false, 0, true, -1, false, QString(),
                                    10000, role, nullptr)
    {}
};

inline QUdpSocket *boundSocket(QObject *parent = nullptr)
{
    auto *socket = new QUdpSocket(parent);
    if (!socket->bind(loopback, 0)) {
        qWarning("cannot bind a loopback UDP socket: %s", qPrintable(socket->errorString()));
    }
    return socket;
}

// A peer that speaks to a link with raw datagrams.
class Peer
{
public:
    explicit Peer(const QHostAddress &from = loopback) { socket.bind(from, 0); }

    int port() const { return socket.localPort(); }

    void send(const ConnectionMessage &message, quint16 toPort)
    {
        socket.writeDatagram(FrameCodec::encode(message), loopback, toPort);
    }

    // The next frame, waiting up to timeoutMs while the event loop runs.
    std::optional<ConnectionMessage> next(int timeoutMs = 1000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (socket.hasPendingDatagrams()) {
                QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
                socket.readDatagram(datagram.data(), datagram.size());
                if (auto message = FrameCodec::decodeDatagram(datagram))
                    return message;
            }
            if (clock.elapsed() >= timeoutMs)
                return std::nullopt;
            QTest::qWait(1);
        }
    }

    // Every frame up to (not including) the first of the given type.
    QList<ConnectionMessage> until(const QString &type, int timeoutMs = 1000)
    {
        QList<ConnectionMessage> got;
        while (auto message = next(timeoutMs)) {
            if (message->getType() == type)
                return got;
            got.append(*message);
        }
        got.append(ConnectionMessage(QStringLiteral("TIMEOUT"), QString(), -1));
        return got;
    }

    QUdpSocket socket;
};

// Hands each accepted descriptor to a callback, as the game server does.
class Listener : public QTcpServer
{
public:
    std::function<void(qintptr)> onDescriptor;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (onDescriptor)
            onDescriptor(descriptor);
    }
};

// Runs the event loop until the condition holds; false on timeout.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 2000)
{
    return support::waitUntil(condition, timeoutMs);
}

inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

inline QList<int> numbersOf(const QList<ConnectionMessage> &messages)
{
    QList<int> numbers;
    for (const ConnectionMessage &message : messages)
        numbers.append(message.getNumber());
    return numbers;
}

} // namespace engine_test
