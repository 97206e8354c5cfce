/*
 * Forwards one client's TCP and UDP traffic to a server on loopback from a worker thread, decoding
 * each frame and appending a stamped event to a mutex-guarded log that the owner drains with
 * take(). The constructor moves the worker into the relay's thread and waits until it has opened
 * the port; the destructor waits until the worker is deleted in that thread, then stops the
 * thread. Each accepted TCP connection becomes a StreamPair with its own socket to the server.
 * Each UDP source address and port gets a Peer with its own socket, so that the server's replies
 * can be sent back to the right sender.
 */
#include "TimedRelay.h"

#include "Waiting.h"

#include "network/FrameCodec.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <ctime>

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);

// Copies the decoded message's type and data into an event, together with its stamp, its direction
// and whether it came over TCP.
RelayEvent eventOf(const ConnectionMessage &message, qint64 ns, bool toClient, bool stream)
{
    RelayEvent event;
    event.ns = ns;
    event.toClient = toClient;
    event.stream = stream;
    event.tag = message.getType();
    event.content = message.getData();
    return event;
}

// One TCP connection of the client and the relay's own to the server.
class StreamPair : public QObject
{
public:
    // The pair is created with the worker as parent and takes the client socket as its child. It
    // deletes itself once either side disconnects.
    StreamPair(QTcpSocket *client, quint16 serverPort, RelayLog &log, QObject *parent)
        : QObject(parent), client(client), log(log)
    {
        client->setParent(this);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        server = new QTcpSocket(this);
        connect(server, &QTcpSocket::connected, this, [this] {
            server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Bytes the client sent before the server connection was up are written first and in
            // order, then cleared so they are not sent twice.
            if (!pending.isEmpty()) {
                server->write(pending);
                server->flush();
                pending.clear();
            }
        });
        connect(client, &QTcpSocket::readyRead, this, [this] { fromClient(); });
        connect(server, &QTcpSocket::readyRead, this, [this] { fromServer(); });
        connect(client, &QTcpSocket::disconnected, this, [this] { close(); });
        connect(server, &QTcpSocket::disconnected, this, [this] { close(); });
        server->connectToHost(loopback, serverPort);
    }

private:
    void fromClient()
    {
        const QByteArray bytes = client->readAll();
        // Read: it has left the client.
        note(toServer, bytes, TimedRelay::now(), false);
        if (server->state() == QAbstractSocket::ConnectedState) {
            server->write(bytes);
            server->flush();
        } else {
            // Held until connected; the connected handler writes them ahead of anything later.
            pending += bytes;
        }
    }

    void fromServer()
    {
        const QByteArray bytes = server->readAll();
        client->write(bytes);
        client->flush();
        // Handed to the system: it is at the client.
        note(toClient, bytes, TimedRelay::now(), true);
    }

    // Each direction keeps its own reader because one TCP read may hold part of a frame or several
    // frames. The reader keeps the partial tail, and every complete message gets the same stamp,
    // that of this read.
    void note(FrameCodec::StreamReader &reader, const QByteArray &bytes, qint64 ns, bool down)
    {
        reader.append(bytes);
        ConnectionMessage message;
        while (reader.next(message) == FrameCodec::StreamReader::GotMessage)
            log.add(eventOf(message, ns, down, true));
    }

    void close()
    {
        // Both sockets can report a disconnect, and disconnectFromHost may itself emit one; the
        // flag makes the teardown and deleteLater run once.
        if (closing)
            return;
        closing = true;
        client->disconnectFromHost();
        server->disconnectFromHost();
        deleteLater();
    }

    QTcpSocket *client;
    QTcpSocket *server = nullptr;
    RelayLog &log;
    FrameCodec::StreamReader toServer;
    FrameCodec::StreamReader toClient;
    QByteArray pending;
    bool closing = false;
};

} // namespace

// Lives in the relay's thread.
class RelayWorker : public QObject
{
public:
    RelayWorker(quint16 serverPort, RelayLog &log) : serverPort(serverPort), log(log) {}

    // The port number both sides listen on; 0 when none could be had.
    quint16 open()
    {
        // A port of 0 means opening failed; nothing is connected and the caller sees 0 from
        // port().
        const support::LoopbackPorts ports = support::listenOnLoopback(this);
        if (ports.port == 0)
            return 0;
        front = ports.socket;
        QTcpServer *listener = ports.listener;
        connect(listener, &QTcpServer::newConnection, this, [this, listener] {
            // Takes every pending connection, since one signal may stand for several.
            while (QTcpSocket *client = listener->nextPendingConnection())
                new StreamPair(client, serverPort, log, this);
        });
        connect(front, &QUdpSocket::readyRead, this, [this] { fromClients(); });
        return ports.port;
    }

private:
    // Each socket of the client (its game link, the probe before the join)
    // gets a socket of its own towards the server.
    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
        QUdpSocket *back = nullptr;
    };

    void fromClients()
    {
        while (front->hasPendingDatagrams()) {
            // The buffer is sized from pendingDatagramSize, clamped to 0 if that is negative.
            QByteArray datagram(int(std::max<qint64>(0, front->pendingDatagramSize())),
                                Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 read = front->readDatagram(datagram.data(), datagram.size(), &from,
                                                    &fromPort);
            // The stamp is taken right after the read, before decoding or forwarding, so neither
            // delays it.
            const qint64 ns = now();
            if (read < 0)
                return;
            datagram.resize(read);
            note(datagram, ns, false);
            // Forwarded whether or not it decodes; only the log depends on decoding.
            peerFor(from, fromPort).back->writeDatagram(datagram, loopback, serverPort);
        }
    }

    void fromServer(Peer &peer)
    {
        while (peer.back->hasPendingDatagrams()) {
            QByteArray datagram(int(std::max<qint64>(0, peer.back->pendingDatagramSize())),
                                Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 read = peer.back->readDatagram(datagram.data(), datagram.size(), &from,
                                                        &fromPort);
            if (read < 0)
                return;
            // Only datagrams from the server's port are passed back to the client; anything else
            // on this socket is dropped.
            if (fromPort != serverPort)
                continue;
            datagram.resize(read);
            front->writeDatagram(datagram, peer.address, peer.port);
            note(datagram, now(), true);
        }
    }

    // Linear search on address and port. The raw pointer captured in the lambda stays valid
    // because each Peer is heap-allocated and never removed from peers.
    Peer &peerFor(const QHostAddress &address, quint16 port)
    {
        for (auto &peer : peers) {
            if (peer->port == port && peer->address == address)
                return *peer;
        }
        auto peer = std::make_unique<Peer>();
        peer->address = address;
        peer->port = port;
        peer->back = new QUdpSocket(this);
        peer->back->bind(loopback, 0);
        Peer *raw = peer.get();
        connect(peer->back, &QUdpSocket::readyRead, this, [this, raw] { fromServer(*raw); });
        peers.push_back(std::move(peer));
        return *raw;
    }

    void note(const QByteArray &datagram, qint64 ns, bool toClient)
    {
        // Datagrams that do not decode are still forwarded but leave no event.
        if (const auto message = FrameCodec::decodeDatagram(datagram))
            log.add(eventOf(*message, ns, toClient, false));
    }

    static qint64 now() { return TimedRelay::now(); }

    quint16 serverPort;
    RelayLog &log;
    QUdpSocket *front = nullptr;
    std::vector<std::unique_ptr<Peer>> peers;
};

TimedRelay::TimedRelay(quint16 serverPort)
{
    // The worker has no parent so that it can be moved to the thread; the destructor deletes it
    // explicitly.
    worker = new RelayWorker(serverPort, log);
    worker->moveToThread(&thread);
    thread.start();
    // BlockingQueuedConnection makes the constructor wait until open() has run in the relay's
    // thread, so listenPort is set on return and the sockets belong to that thread.
    QMetaObject::invokeMethod(
        worker, [this] { listenPort = worker->open(); }, Qt::BlockingQueuedConnection);
}

TimedRelay::~TimedRelay()
{
    // Deleting the worker in its own thread destroys its sockets and StreamPairs there, before the
    // event loop quits.
    QMetaObject::invokeMethod(
        worker, [this] { delete worker; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

std::vector<RelayEvent> TimedRelay::take()
{
    return log.take();
}

qint64 TimedRelay::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 1e9 plus nanoseconds; for example, 12 s and 345 ns gives 12000000345.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void RelayLog::add(RelayEvent event)
{
    QMutexLocker lock(&mutex);
    events.push_back(std::move(event));
}

std::vector<RelayEvent> RelayLog::take()
{
    QMutexLocker lock(&mutex);
    std::vector<RelayEvent> result;
    // Swapping under the lock hands over the whole vector and leaves the log empty, so each event
    // is returned by exactly one call to take.
    result.swap(events);
    return result;
}
