/*
 * Forwards one client's TCP streams and UDP datagrams to a server on loopback and records each
 * crossing as a LinkEvent. LinkRelayWorker lives in the relay's own QThread and owns every socket
 * and the delay timer. Each accepted client stream gets a StreamPair with a connection of its own
 * to the server, and each client UDP address and port gets a back socket of its own. Every forward
 * in either direction goes through pass(), which keeps one queue per direction for the configured
 * delay. LinkRelay's public methods run in the test's thread and reach the worker only through
 * atomics, the mutex-guarded fields and queued invocations.
 */
#include "LinkRelay.h"

#include "Waiting.h"

#include "network/FrameCodec.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <ctime>
#include <deque>
#include <memory>

namespace {

// Every socket the relay opens or targets is on this address: the server is reached at it on
// serverPort, and each back socket is bound to it.
const QHostAddress loopback(QHostAddress::LocalHost);

} // namespace

// Lives in the relay's thread.
class LinkRelayWorker : public QObject
{
public:
    // Built in the test's thread and moved to the relay's thread before open() runs; relay must
    // outlive it, which the LinkRelay destructor ensures by deleting the worker first.
    LinkRelayWorker(quint16 serverPort, LinkRelay &relay) : serverPort(serverPort), relay(relay) {}

    // The port number both sides listen on; 0 when none could be had.
    quint16 open()
    {
        // A TCP listener and a UDP socket sharing one port number, so the client's two links reach
        // the relay as they would reach a server.
        const support::LoopbackPorts ports = support::listenOnLoopback(this);
        if (ports.port == 0)
            return 0;
        front = ports.socket;
        QTcpServer *listener = ports.listener;
        // Each accepted stream becomes a StreamPair parented to the worker, so it and its sockets
        // are deleted along with the worker.
        connect(listener, &QTcpServer::newConnection, this, [this, listener] {
            while (QTcpSocket *client = listener->nextPendingConnection())
                new StreamPair(client, *this);
        });
        connect(front, &QUdpSocket::readyRead, this, [this] { fromClients(); });
        // One single-shot timer serves both directions; passDue() always rearms it for whichever
        // queue front is due first.
        delayTimer = new QTimer(this);
        delayTimer->setSingleShot(true);
        connect(delayTimer, &QTimer::timeout, this, [this] { passDue(); });
        return ports.port;
    }

    // Passes on what the relay read at readNs, at once or once its
    // direction's delay has passed, after what waits before it.
    void pass(bool toClient, qint64 readNs, std::function<void()> go)
    {
        std::deque<Waiting> &queue = waiting[toClient ? 1 : 0];
        // Only an empty queue with a zero delay passes at once. With something already waiting,
        // even a zero delay queues the new item behind it so the order holds; a negative delay
        // always queues.
        if (queue.empty() && relay.delayMs[toClient ? 1 : 0].load() == 0) {
            go();
            return;
        }
        queue.push_back({readNs, std::move(go)});
        // Called at once so that, with a delay of 0, the queue drains in order right here;
        // otherwise it rearms the timer for the new front.
        passDue();
    }

    // Passes on whatever is due and wakes up for the next.
    void passDue()
    {
        qint64 next = -1;
        for (int direction = 0; direction < 2; ++direction) {
            std::deque<Waiting> &queue = waiting[direction];
            const int ms = relay.delayMs[direction].load();
            // A negative delay skips the direction: its queue stays put and sets no wake-up until
            // delay() is called again and queues another passDue().
            if (ms < 0)
                continue;
            // Milliseconds to nanoseconds: 250 ms gives 250,000,000 ns, compared against the read
            // stamp of each queue front.
            const qint64 wait = qint64(ms) * 1000000;
            while (!queue.empty() && queue.front().readNs + wait <= LinkRelay::now()) {
                // The callback is moved out and popped before it runs, so a callback that leads
                // back into pass() finds the queue already consistent.
                const std::function<void()> go = std::move(queue.front().go);
                queue.pop_front();
                go();
            }
            if (!queue.empty()) {
                const qint64 due = queue.front().readNs + wait;
                next = next < 0 ? due : std::min(next, due);
            }
        }
        // Rounds up to whole milliseconds so the timer never fires before the front is due:
        // 1,500,000 ns left gives (1,500,000 + 999,999) / 1,000,000 = 2 ms. A front already past
        // due gives 0.
        if (next >= 0)
            delayTimer->start(
                int(std::max<qint64>(0, (next - LinkRelay::now() + 999999) / 1000000)));
    }

private:
    // One TCP connection of the client and the relay's own to the server.
    class StreamPair : public QObject
    {
    public:
        StreamPair(QTcpSocket *client, LinkRelayWorker &worker)
            : QObject(&worker), client(client), worker(worker)
        {
            // The client socket comes from the listener; reparenting it ties its lifetime to this
            // pair.
            client->setParent(this);
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            server = new QTcpSocket(this);
            // Bytes the client sent before the server connection was up were kept in pending; they
            // are written first, in order, once it connects.
            connect(server, &QTcpSocket::connected, this, [this] {
                server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                if (!pending.isEmpty()) {
                    this->server->write(pending);
                    this->server->flush();
                    pending.clear();
                }
            });
            connect(client, &QTcpSocket::readyRead, this, [this] { fromClient(); });
            connect(server, &QTcpSocket::readyRead, this, [this] { fromServer(); });
            connect(client, &QTcpSocket::disconnected, this, [this] { clientClosed(); });
            connect(client, &QTcpSocket::errorOccurred, this, [this] { clientClosed(); });
            connect(server, &QTcpSocket::disconnected, this, [this] { serverClosed(); });
            connect(server, &QTcpSocket::errorOccurred, this, [this] { serverClosed(); });
            server->connectToHost(loopback, worker.serverPort);
        }

    private:
        void fromClient()
        {
            // All tags in this read are decoded before the hold decision, so a read is either held
            // whole or passed whole, even when the held tag sits behind other messages.
            const QByteArray bytes = client->readAll();
            const qint64 ns = LinkRelay::now();
            toServer.append(bytes);
            ConnectionMessage message;
            QStringList tags;
            while (toServer.next(message) == FrameCodec::StreamReader::GotMessage)
                tags.append(message.getType());
            const bool held = worker.relay.holds(tags);
            // Every message is noted, held or not, with the time of the read.
            for (const QString &tag : std::as_const(tags))
                worker.note(LinkEvent::Message, ns, false, true, held, tag);
            if (held) {
                // Held bytes are never queued or kept: they are gone for good, and the hook runs
                // only after the messages were noted.
                worker.relay.afterHeld();
                return;
            }
            worker.pass(false, ns, [this, bytes] {
                // With the server not yet connected the bytes wait in pending; once the server
                // side has closed, they are dropped.
                if (server->state() == QAbstractSocket::ConnectedState) {
                    server->write(bytes);
                    server->flush();
                } else if (!serverGone) {
                    pending += bytes;
                }
            });
        }

        void fromServer()
        {
            const QByteArray bytes = server->readAll();
            const qint64 readNs = LinkRelay::now();
            // An empty read, such as the drain after the server closed, notes and queues nothing.
            if (bytes.isEmpty())
                return;
            // readNs is captured so each event records both when the relay read it from the server
            // and when it was handed to the client.
            worker.pass(true, readNs, [this, bytes, readNs] {
                client->write(bytes);
                client->flush();
                // Handed to the system: it is at the client.
                const qint64 ns = LinkRelay::now();
                toClient.append(bytes);
                ConnectionMessage message;
                while (toClient.next(message) == FrameCodec::StreamReader::GotMessage)
                    worker.note(LinkEvent::Message, ns, true, true, false, message.getType(),
                                readNs);
            });
        }

        void clientClosed()
        {
            // disconnected and errorOccurred can both fire for one close; the flag makes the close
            // noted and passed once.
            if (clientGone)
                return;
            clientGone = true;
            const qint64 ns = LinkRelay::now();
            worker.note(LinkEvent::ClientClosed, ns, false, true, false, {});
            // The close is queued in the to-server direction, so the server sees it only after the
            // client bytes read before it.
            worker.pass(false, ns, [this] { server->disconnectFromHost(); });
        }

        void serverClosed()
        {
            if (serverGone)
                return;
            // Set before the drain, so bytes from the client arriving from now on are no longer
            // gathered in pending.
            serverGone = true;
            worker.note(LinkEvent::ServerClosed, LinkRelay::now(), true, true, false, {});
            // What the server said before is delivered; the client's side
            // stays open, so that only the messages tell the client.
            fromServer();
        }

        QTcpSocket *client;
        QTcpSocket *server = nullptr;
        LinkRelayWorker &worker;
        FrameCodec::StreamReader toServer;
        FrameCodec::StreamReader toClient;
        QByteArray pending;
        bool clientGone = false;
        bool serverGone = false;
    };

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
            // Sized from the pending datagram; the max guards against a negative size so the
            // buffer is never built with a negative length.
            QByteArray datagram(int(std::max<qint64>(0, front->pendingDatagramSize())),
                                Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 read =
                front->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
            const qint64 ns = LinkRelay::now();
            if (read < 0)
                return;
            datagram.resize(read);
            const auto message = FrameCodec::decodeDatagram(datagram);
            const QString tag = message ? message->getType() : QString();
            // Dropping is checked before the hold, so a dropped datagram never starts or counts
            // towards the hold, and it is noted with dropped set.
            if (relay.dropping.load()) {
                note(LinkEvent::Message, ns, false, false, false, tag, ns, true);
                continue;
            }
            const bool held = relay.holds({tag});
            note(LinkEvent::Message, ns, false, false, held, tag);
            if (held) {
                relay.afterHeld();
                continue;
            }
            // One back socket per client address and port, so the server sees each client socket
            // as a distinct source and its answers find their way back.
            QUdpSocket *back = peerFor(from, fromPort).back;
            pass(false, ns,
                 [this, back, datagram] { back->writeDatagram(datagram, loopback, serverPort); });
        }
    }

    void fromServer(Peer &peer)
    {
        while (peer.back->hasPendingDatagrams()) {
            QByteArray datagram(int(std::max<qint64>(0, peer.back->pendingDatagramSize())),
                                Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 read =
                peer.back->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
            if (read < 0)
                return;
            // Only the server's port is forwarded; anything else reaching a back socket is
            // skipped.
            if (fromPort != serverPort)
                continue;
            const qint64 readNs = LinkRelay::now();
            datagram.resize(read);
            const auto message = FrameCodec::decodeDatagram(datagram);
            const QString tag = message ? message->getType() : QString();
            if (relay.dropping.load()) {
                note(LinkEvent::Message, readNs, true, false, false, tag, readNs, true);
                continue;
            }
            // The peer's address and port are captured by value, so the callback does not depend
            // on the Peer still being reachable through the reference.
            pass(true, readNs, [this, datagram, tag, readNs, to = peer.address, port = peer.port] {
                front->writeDatagram(datagram, to, port);
                note(LinkEvent::Message, LinkRelay::now(), true, false, false, tag, readNs);
                // Runs after the datagram was written, so the datagram carrying the tag of
                // dropDatagramsAfter itself still crosses.
                relay.passedToClient(tag);
            });
        }
    }

    // A linear search over all peers known so far. A new Peer gets a back socket bound to an
    // ephemeral loopback port.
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
        // The pointer stays valid because the vector holds unique_ptrs: growing the vector moves
        // the pointers, not the Peers.
        Peer *raw = peer.get();
        connect(peer->back, &QUdpSocket::readyRead, this, [this, raw] { fromServer(*raw); });
        peers.push_back(std::move(peer));
        return *raw;
    }

    void note(LinkEvent::Kind kind, qint64 ns, bool toClient, bool stream, bool held,
              const QString &tag, qint64 readNs = 0, bool dropped = false)
    {
        LinkEvent event;
        event.kind = kind;
        event.ns = ns;
        // A readNs of 0 means the read and the stamp coincide, as with everything from the client.
        event.readNs = readNs != 0 ? readNs : ns;
        event.dropped = dropped;
        event.toClient = toClient;
        event.stream = stream;
        event.held = held;
        event.tag = tag;
        relay.note(std::move(event));
    }

    struct Waiting
    {
        qint64 readNs;
        std::function<void()> go;
    };

    quint16 serverPort;
    LinkRelay &relay;
    QUdpSocket *front = nullptr;
    // What waits for the delay: to the server, to the client.
    std::deque<Waiting> waiting[2];
    QTimer *delayTimer = nullptr;
    std::vector<std::unique_ptr<Peer>> peers;
};

LinkRelay::LinkRelay(quint16 serverPort)
{
    worker = new LinkRelayWorker(serverPort, *this);
    // open() must run in the relay's thread, so the call blocks until it has set listenPort;
    // port() is therefore valid as soon as the constructor returns.
    worker->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        worker, [this] { listenPort = worker->open(); }, Qt::BlockingQueuedConnection);
}

LinkRelay::~LinkRelay()
{
    // Deleted in its own thread, with its sockets, timer and stream pairs as children, before the
    // thread is stopped.
    QMetaObject::invokeMethod(
        worker, [this] { delete worker; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void LinkRelay::holdFromClientAt(const QString &tag, std::function<void()> hook)
{
    {
        QMutexLocker lock(&mutex);
        holdTag = tag;
        onFirstHeld = std::move(hook);
    }
    // armed is set only after the tag and hook are stored under the mutex, so holds() never sees
    // armed without the tag.
    armed.store(true);
}

void LinkRelay::delay(int toServerMs, int toClientMs)
{
    delayMs[0].store(toServerMs);
    delayMs[1].store(toClientMs);
    // Queued to the relay's thread so what already waits is reconsidered under the new delays;
    // this is what releases a direction that was held with a negative delay.
    QMetaObject::invokeMethod(
        worker, [this] { worker->passDue(); }, Qt::QueuedConnection);
}

bool LinkRelay::holds(const QStringList &tags)
{
    // Once true, holding stays true; the mutex is taken only while it is still undecided.
    if (!holding && armed.load()) {
        QMutexLocker lock(&mutex);
        holding = tags.contains(holdTag);
    }
    return holding;
}

void LinkRelay::afterHeld()
{
    if (hookRan)
        return;
    hookRan = true;
    std::function<void()> hook;
    {
        QMutexLocker lock(&mutex);
        // The hook is copied under the mutex and called outside it, so it can call events() or
        // first(), which lock the same mutex.
        hook = onFirstHeld;
    }
    if (hook)
        hook();
}

void LinkRelay::dropDatagramsAfter(const QString &tag)
{
    {
        QMutexLocker lock(&mutex);
        dropAfterTag = tag;
    }
    // The same order as for the hold: the tag is stored first, and only then is the flag armed.
    dropAfterArmed.store(true);
}

void LinkRelay::passedToClient(const QString &tag)
{
    if (!dropAfterArmed.load())
        return;
    QMutexLocker lock(&mutex);
    if (tag == dropAfterTag) {
        // Once: dropDatagrams(false) clears the path again.
        dropAfterArmed.store(false);
        // From here on both fromClients() and fromServer() drop every datagram until
        // dropDatagrams(false).
        dropping.store(true);
    }
}

std::vector<LinkEvent> LinkRelay::events() const
{
    QMutexLocker lock(&mutex);
    // Returns a copy, so the caller can read it while the relay keeps appending.
    return log;
}

LinkEvent LinkRelay::first(const std::function<bool(const LinkEvent &)> &accept) const
{
    QMutexLocker lock(&mutex);
    for (const LinkEvent &event : log) {
        if (accept(event))
            return event;
    }
    // A default LinkEvent: kind Message, ns 0.
    return {};
}

void LinkRelay::note(LinkEvent event)
{
    QMutexLocker lock(&mutex);
    log.push_back(std::move(event));
}

qint64 LinkRelay::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds folded into a single nanosecond count.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
