#pragma once

// Fixtures of the dispatcher tests: game links on loopback, and raw peers that
// write any frame they like (what a hostile program would send) and collect
// what the link answers.

#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"
#include "network/FrameCodec.h"
#include "Waiting.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dispatch_test {

inline const QHostAddress loopback{QHostAddress::LocalHost};
constexpr int hostServerId = 777;

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    return support::waitUntil(condition, timeoutMs);
}

struct ServerSettings
{
    int maxPlayers = 4;
    bool singleplayer = false;
    bool usePassword = false;
    QString password;
};

inline ConnectionSocketTcp *serverTcpLink(const ServerSettings &s = {}, QObject *parent = nullptr)
{
    return new ConnectionSocketTcp(QStringLiteral("test"), s.maxPlayers, s.singleplayer, false, 0,
                                   false, hostServerId, s.usePassword, s.password, 3000,
                                   LinkRole::GameServer, parent);
}

inline ConnectionSocketTcp *clientTcpLink(QObject *parent = nullptr)
{
    return new ConnectionSocketTcp(QString(), 4, false, false, 0, false, -1, false, QString(), 3000,
                                   LinkRole::GameClient, parent);
}

// Hands accepted connections to a server link, as the game server does.
class Listener : public QTcpServer
{
public:
    explicit Listener(ConnectionInterface *link) : link(link) { listen(loopback, 0); }
    quint16 port() const { return serverPort(); }

protected:
    void incomingConnection(qintptr descriptor) override { link->acceptConnection(descriptor); }

private:
    ConnectionInterface *link;
};

// Stands in for a game server: keeps what it accepts as raw descriptors.
class FakeServer : public QTcpServer
{
public:
    FakeServer() { listen(loopback, 0); }
    quint16 port() const { return serverPort(); }
    QList<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.append(descriptor); }
};

// Collects frames and takes them out by tag.
class Inbox
{
public:
    // The oldest message with this tag, waiting for it up to timeoutMs.
    std::optional<ConnectionMessage> take(const QString &tag, int timeoutMs = 3000)
    {
        std::optional<ConnectionMessage> found;
        waitFor(
            [&] {
                poll();
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    if (messages.at(i).getType() == tag) {
                        found = messages.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // The content of the next message with this tag, or "(none)".
    QString content(const QString &tag, int timeoutMs = 3000)
    {
        const std::optional<ConnectionMessage> message = take(tag, timeoutMs);
        return message ? message->getData() : QStringLiteral("(none)");
    }

    // Whether a message with this tag is there now, after the event loop ran.
    bool has(const QString &tag)
    {
        QTest::qWait(1);
        poll();
        for (const ConnectionMessage &message : std::as_const(messages)) {
            if (message.getType() == tag)
                return true;
        }
        return false;
    }

    QList<ConnectionMessage> messages;

protected:
    virtual void poll() = 0;
    ~Inbox() = default;
};

// A TCP peer writing raw frames.
class RawTcp : public Inbox
{
public:
    explicit RawTcp(quint16 port)
    {
        socket.connectToHost(loopback, port);
        socket.waitForConnected(3000);
        // Frames go out as they are written, not held for an acknowledgement.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    // The server end of a connection that a FakeServer accepted.
    explicit RawTcp(qintptr descriptor) { socket.setSocketDescriptor(descriptor); }

    void send(const QString &tag, const QString &content, int number = -1)
    {
        socket.write(FrameCodec::encode(ConnectionMessage(tag, content, number)));
        socket.flush();
    }

    // Says hello and returns the answer's content.
    QString hello(const QString &content)
    {
        send(QStringLiteral("CHI"), content);
        return this->content(QStringLiteral("SHI"));
    }

    bool isClosed()
    {
        return waitFor([this] {
            poll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    QTcpSocket socket;

protected:
    void poll() override
    {
        reader.append(socket.readAll());
        ConnectionMessage message;
        while (reader.next(message) == FrameCodec::StreamReader::GotMessage)
            messages.append(message);
    }

private:
    FrameCodec::StreamReader reader;
};

// A UDP peer writing raw datagrams from a loopback address of its choice.
class RawUdp : public Inbox
{
public:
    RawUdp(quint16 serverPort, const QHostAddress &from = loopback) : serverPort(serverPort)
    {
        socket.bind(from, 0);
    }

    void send(const QString &tag, const QString &content, int number = -1)
    {
        socket.writeDatagram(FrameCodec::encode(ConnectionMessage(tag, content, number)), loopback,
                             serverPort);
    }

    QString hello(const QString &content)
    {
        send(QStringLiteral("CHI"), content);
        return this->content(QStringLiteral("SHI"));
    }

    QUdpSocket socket;

protected:
    void poll() override
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            socket.readDatagram(datagram.data(), datagram.size());
            if (const auto message = FrameCodec::decodeDatagram(datagram))
                messages.append(*message);
        }
    }

private:
    quint16 serverPort;
};

// Counts every signal of a server-role link. (Not for client-role links: the
// block and movement objects of their signals belong to the receiver.)
class SignalLog
{
public:
    explicit SignalLog(ConnectionInterface *link)
    {
        const QMetaObject &meta = ConnectionInterface::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(link, method));
        }
    }

    // The names of the signals raised so far.
    QStringList raised() const
    {
        QStringList names;
        for (const auto &spy : spies) {
            if (!spy->isEmpty())
                names << QString::fromLatin1(spy->signal());
        }
        return names;
    }

    void clear()
    {
        for (const auto &spy : spies)
            spy->clear();
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace dispatch_test
