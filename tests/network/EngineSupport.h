#pragma once

// Fixtures shared by the engine tests: links as the programs make them, a
// dispatcher that records what arrives, a plain UDP peer on loopback that
// reads the link's frames, and a TCP listener that hands accepted descriptors
// to a link.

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
#include <memory>
#include <optional>

namespace engine_test {

inline const QHostAddress loopback{QHostAddress::LocalHost};

// What reaches a link's dispatcher, in order.
struct Delivery
{
    int connId;
    ConnectionMessage message;
};
using Deliveries = std::shared_ptr<QList<Delivery>>;

// Takes the place of a link's dispatcher: records every message that reaches
// it, whatever its tag, and acts on none.
inline Deliveries recordDeliveries(ConnectionAbstract &link)
{
    class Recorder : public LinkDispatcher
    {
    public:
        Recorder(ConnectionAbstract &link, Deliveries list)
            : LinkDispatcher(link), list(std::move(list))
        {}
        bool receives(MessageTag) const override { return true; }
        void dispatch(const Sender &sender, MessageTag tag, const QString &content) override
        {
            list->append(
                {sender.info->getConnId(), ConnectionMessage(Tags::text(tag), content, -1)});
        }

    private:
        Deliveries list;
    };
    auto list = std::make_shared<QList<Delivery>>();
    link.setDispatcher(std::make_unique<Recorder>(link, list));
    return list;
}

// Puts a peer's record in the given state with a client id, filed where its
// state belongs.
inline ConnectionInfo *shape(ConnectionAbstract &link, int connId, int state, int clientId)
{
    ConnectionInfo *info = link.findConnection(connId);
    info->setClientId(clientId);
    if (state >= StateEstablished)
        link.establish(info);
    info->setState(state);
    return info;
}

class UdpLink : public ConnectionUdp
{
public:
    explicit UdpLink(QUdpSocket *socket, LinkRole role = LinkRole::GameServer, int pingInterval = 0,
                     int timeout = 3000)
        : ConnectionUdp(QStringLiteral("test"), 4, false, false, pingInterval, true, 7, false,
                        QString(), timeout, socket, role, nullptr)
    {}
};

class TcpLink : public ConnectionSocketTcp
{
public:
    explicit TcpLink(LinkRole role = LinkRole::GameServer)
        : ConnectionSocketTcp(QStringLiteral("test"), 4, false, false, 0, false, 7, false,
                              QString(), 3000, role, nullptr)
    {}
};

class SocketUdpLink : public ConnectionSocketUdp
{
public:
    explicit SocketUdpLink(LinkRole role = LinkRole::GameClient)
        : ConnectionSocketUdp(QString(), 4, false, false, 0, true, -1, false, QString(), 10000,
                              role, nullptr)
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
