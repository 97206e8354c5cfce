/*
 * Checks SocketAbstract and SocketDatagram over real loopback sockets: TCP streams that arrive
 * split, mixed with junk or with a frame that is too long, connected and shared UDP sockets where
 * one datagram is one frame, and releasing a socket while data is still queued. Each test wraps a
 * socket with an id, and a Recorder keeps the gotMessage, gotError and gotConnection emissions in
 * order. What was sent, encoded with FrameCodec, is then compared with what the wrapper reported.
 * TcpPair and boundUdp build the sockets. A few tests use poll, recv and raw descriptors to see
 * the wire without running this side's event loop. The last slots check normalizedAddress.
 */
#include "Waiting.h"
#include "network/FrameCodec.h"
#include "network/SocketAbstract.h"

#include <QtNetwork>
#include <QtTest>

#include <memory>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One gotMessage emission with all its arguments.
struct Received
{
    // The id the wrapper was built with, passed back in every signal.
    int id;
    QHostAddress address;
    // -1 for messages from a TCP stream; the sender's port for datagrams.
    int port;
    ConnectionMessage message;
};

// Everything a SocketAbstract emits, in order.
struct Recorder
{
    // Messages in arrival order; errors keep only the error code, since the id is checked through
    // messages.
    QList<Received> messages;
    QList<QAbstractSocket::SocketError> errors;
    int connections = 0;

    // Connections use context, so they end when the test object goes and the lambdas never outlive
    // the Recorder's use.
    void watch(SocketAbstract *socket, QObject *context)
    {
        QObject::connect(socket, &SocketAbstract::gotMessage, context,
                         [this](int id, const QHostAddress &address, int port,
                                const ConnectionMessage &message) {
                             messages.append({id, address, port, message});
                         });
        QObject::connect(socket, &SocketAbstract::gotError, context,
                         [this](int, QAbstractSocket::SocketError error) { errors.append(error); });
        QObject::connect(socket, &SocketAbstract::gotConnection, context,
                         [this](int) { ++connections; });
    }

    // Drops id and sender so received messages can be compared directly with a list of sent ones.
    QList<ConnectionMessage> contents() const
    {
        QList<ConnectionMessage> list;
        for (const Received &r : messages)
            list.append(r.message);
        return list;
    }
};

ConnectionMessage msg(const char *type, const QString &data, int number)
{
    // The type is taken as Latin-1 text.
    return ConnectionMessage(QString::fromLatin1(type), data, number);
}

// A connected TCP pair on loopback: a raw client socket and the accepted
// socket on the server side, which the tests wrap.
struct TcpPair
{
    QTcpServer server;
    // The client is owned here; accepted is created by the server and belongs to it, until a
    // wrapper takes it.
    std::unique_ptr<QTcpSocket> client = std::make_unique<QTcpSocket>();
    QTcpSocket *accepted = nullptr;

    // Returns false if listening, connecting or accepting fails, each waiting up to 5 s; port 0
    // lets the system pick a free port.
    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        // Turning off send coalescing lets the single-byte writes in tcpFrameInSingleBytes go out
        // one at a time.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client->waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        accepted = server.nextPendingConnection();
        return accepted != nullptr;
    }
};

QUdpSocket *boundUdp(QObject *parent = nullptr)
{
    auto *socket = new QUdpSocket(parent);
    // On a failed bind the socket is deleted and null is returned, so callers only check for null.
    if (!socket->bind(QHostAddress::LocalHost, 0)) {
        delete socket;
        return nullptr;
    }
    return socket;
}

} // namespace

class TestSocketAbstract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tcpFrameInSingleBytes();
    void tcpSeveralFramesAndJunk();
    void tcpOversizedFrameAbortsAndReports();
    void tcpWriteMessage();
    void tcpMessageIsOnTheWireWhenWritten();
    void releaseLetsWrittenDataThrough();
    void releaseInsideMessageHandler();
    void releaseAfterPeerClosedSparesReusedDescriptor();
    void connectedUdp();
    void sharedDatagramSenders();
    void sharedDatagramWrite();
    void normalized_data();
    void normalized();
};

void TestSocketAbstract::tcpFrameInSingleBytes()
{
    TcpPair pair;
    QVERIFY(pair.open());
    // Id 7 must come back in every signal.
    SocketAbstract wrapped(7, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);
    // One readyRead per byte proves that each byte was processed on its own.
    QSignalSpy reads(pair.accepted, &QTcpSocket::readyRead);

    const ConnectionMessage message = msg("SMSG", QStringLiteral("0 h\u00e9 y"), 42);
    const QByteArray frame = FrameCodec::encode(message);
    for (qsizetype i = 0; i < frame.size(); ++i) {
        // No message may appear until the frame's last byte has arrived.
        QCOMPARE(recorder.messages.size(), 0);
        pair.client->write(frame.mid(i, 1));
        pair.client->flush();
        // Each byte arrives on its own before the next is sent.
        WAIT_COMPARE(reads.size(), int(i) + 1);
    }
    QCOMPARE(recorder.messages.size(), 1);
    const Received &got = recorder.messages.first();
    QCOMPARE(got.id, 7);
    QCOMPARE(got.message, message);
    // A message from a stream carries a null address and port -1.
    QVERIFY(got.address.isNull());
    QCOMPARE(got.port, -1);
}

void TestSocketAbstract::tcpSeveralFramesAndJunk()
{
    TcpPair pair;
    QVERIFY(pair.open());
    SocketAbstract wrapped(1, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);

    const QList<ConnectionMessage> sent = {
        msg("CINP", QStringLiteral("1 0 2 0 0 0 0 0 0 0"), -1),
        msg("CMSG", QStringLiteral("0 two words"), -1),
        msg("CHI", QStringLiteral("a"), -1),
    };
    // Junk, including control bytes, lies between whole frames; each frame after it must still be
    // found.
    pair.client->write(FrameCodec::encode(sent.at(0)) + "junk! \x01\x02 " +
                       FrameCodec::encode(sent.at(1)) + "xx" + FrameCodec::encode(sent.at(2)));
    WAIT_COMPARE(recorder.messages.size(), sent.size());
    QCOMPARE(recorder.contents(), sent);
    // Skipped junk is not reported as an error.
    QVERIFY(recorder.errors.isEmpty());
}

void TestSocketAbstract::tcpOversizedFrameAbortsAndReports()
{
    TcpPair pair;
    QVERIFY(pair.open());
    SocketAbstract wrapped(1, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);

    // A valid CPNG frame is followed directly by the header of a frame that claims maxFrameLength
    // + 1 bytes; the first is delivered, and the second aborts the connection before any of its
    // data is sent.
    pair.client->write("CPNG 3 N PCHI " + QByteArray::number(FrameCodec::maxFrameLength + 1) +
                       " N ");
    WAIT_COMPARE(pair.client->state(), QAbstractSocket::UnconnectedState);
    // Only the frame before the oversized one is delivered.
    QCOMPARE(recorder.contents(), QList<ConnectionMessage>{msg("CPNG", QStringLiteral("P"), -1)});
    // The link hears of the abort once, so the peer's record does not linger.
    QCOMPARE(recorder.errors.size(), 1);
}

void TestSocketAbstract::tcpWriteMessage()
{
    TcpPair pair;
    QVERIFY(pair.open());
    SocketAbstract wrapped(3, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);

    const ConnectionMessage message = msg("SPLR", QStringLiteral("1 0 Anna"), 5);
    // A stream write ignores address and port.
    QVERIFY(wrapped.writeMessage(QHostAddress(), -1, message));
    QByteArray received;
    // Reads accumulate until at least one encoded frame's worth of bytes has arrived.
    WAIT_VERIFY((received += pair.client->readAll()).size() >= FrameCodec::encode(message).size());
    QCOMPARE(received, FrameCodec::encode(message));

    // A peer that does not read gets at most maxQueuedBytes queued: the
    // write that would go beyond fails and is reported.
    const ConnectionMessage big = msg("SPLR", QString(60000, QLatin1Char('x')), -1);
    const qint64 frame = FrameCodec::encode(big).size();
    // The client never reads, so the accepted socket's queue grows; the loop stops at the first
    // refused write, and the bound is checked after each accepted one.
    while (wrapped.writeMessage(QHostAddress(), -1, big)) {
        QVERIFY2(pair.accepted->bytesToWrite() <= SocketAbstract::maxQueuedBytes,
                 "the queue grew past its bound");
    }
    // The write was refused only because it would not fit: the queue was fuller than the bound
    // minus one frame.
    QVERIFY(pair.accepted->bytesToWrite() > SocketAbstract::maxQueuedBytes - frame);
    // The refusal is reported exactly once, as UnknownSocketError.
    QCOMPARE(recorder.errors,
             QList<QAbstractSocket::SocketError>{QAbstractSocket::UnknownSocketError});

    // A socket that is not connected takes nothing.
    SocketAbstract unconnected(4, new QTcpSocket, nullptr);
    Recorder failures;
    failures.watch(&unconnected, this);
    QVERIFY(!unconnected.writeMessage(QHostAddress(), -1, message));
    QCOMPARE(failures.errors,
             QList<QAbstractSocket::SocketError>{QAbstractSocket::UnknownSocketError});
}

// The message is with the system when the call returns: the peer can read
// it before this side's event loop runs again.
void TestSocketAbstract::tcpMessageIsOnTheWireWhenWritten()
{
    TcpPair pair;
    QVERIFY(pair.open());
    SocketAbstract wrapped(3, pair.accepted, nullptr);
    const ConnectionMessage message = msg("CPLR", QStringLiteral("Ann -1 3 Bob -1 -1"), 8);
    QVERIFY(wrapped.writeMessage(QHostAddress(), -1, message));
    const QByteArray frame = FrameCodec::encode(message);
    // Loopback may hand the bytes over a moment after the call returns: wait
    // for them, but without this side's event loop, which would send what Qt
    // still holds back.
    pollfd peer{int(pair.client->socketDescriptor()), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&peer, 1, 2000);
    } while (ready < 0 && errno == EINTR);
    QCOMPARE(ready, 1);
    // One byte larger than the frame, so any extra bytes on the wire would show in the count.
    QByteArray peeked(frame.size() + 1, '\0');
    // MSG_PEEK leaves the bytes in the system's buffer and MSG_DONTWAIT keeps the call from
    // blocking.
    const ssize_t got = ::recv(int(pair.client->socketDescriptor()), peeked.data(),
                               size_t(peeked.size()), MSG_PEEK | MSG_DONTWAIT);
    QCOMPARE(got, ssize_t(frame.size()));
    QCOMPARE(peeked.left(int(got)), frame);

    // A stream this side opens sends each message without waiting for the
    // peer's acknowledgement of the one before.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    SocketAbstract opened(4, new QTcpSocket, nullptr);
    QSignalSpy connected(&opened, &SocketAbstract::gotConnection);
    opened.getSocket()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    WAIT_COMPARE(connected.size(), 1);
    // After gotConnection, the wrapper has set low delay on a socket it connected itself; TcpPair
    // sets it on its client by hand.
    QCOMPARE(opened.getSocket()->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void TestSocketAbstract::releaseLetsWrittenDataThrough()
{
    TcpPair pair;
    QVERIFY(pair.open());
    // Heap-allocated and watched by QPointer, because a released wrapper deletes itself.
    QPointer<SocketAbstract> wrapped = new SocketAbstract(2, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(wrapped, this);

    QByteArray received;
    // The client reads everything as it arrives, so nothing is lost when the connection closes.
    connect(pair.client.get(), &QTcpSocket::readyRead, this,
            [&] { received += pair.client->readAll(); });
    // The peer's last frame is still unread when the refusal goes out and
    // the socket is released: a plain close would reset the connection and
    // lose the refusal.
    const QByteArray ping = FrameCodec::encode(msg("CPNG", QStringLiteral("P"), -1));
    pair.client->write(ping);
    pair.client->flush();
    // As much as the queue bound lets wait: all of it still queued when released.
    const ConnectionMessage refusal = msg("SHI", QString(60000, QLatin1Char('r')), -1);
    QByteArray expected;
    // Each write is checked as accepted, so all four frames are queued when release is called.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(wrapped->writeMessage(QHostAddress(), -1, refusal));
        expected += FrameCodec::encode(refusal);
    }
    wrapped->release();
    // Neither ping is reported: the first is still unread when release is called, and this one
    // arrives after it.
    pair.client->write(ping);

    // The peer sees the close only after every queued byte; the sizes are compared first, for a
    // short message on a mismatch.
    WAIT_COMPARE(pair.client->state(), QAbstractSocket::UnconnectedState);
    received += pair.client->readAll();
    QCOMPARE(received.size(), expected.size());
    QCOMPARE(received, expected);
    // The released wrapper deletes itself later, from the event loop.
    WAIT_VERIFY(wrapped.isNull());
    QVERIFY(recorder.messages.isEmpty());
    QVERIFY(recorder.errors.isEmpty());
}

void TestSocketAbstract::releaseInsideMessageHandler()
{
    TcpPair pair;
    QVERIFY(pair.open());
    QPointer<SocketAbstract> wrapped = new SocketAbstract(2, pair.accepted, nullptr);
    Recorder recorder;
    recorder.watch(wrapped, this);
    // The first message releases the wrapper from inside its own signal.
    connect(wrapped, &SocketAbstract::gotMessage, this, [&] { wrapped->release(); });

    // Both frames go in one write, so the second is already buffered when the first is handled.
    pair.client->write(FrameCodec::encode(msg("CHI", QStringLiteral("one"), -1)) +
                       FrameCodec::encode(msg("CHI", QStringLiteral("two"), -1)));
    WAIT_VERIFY(wrapped.isNull());
    // Only "one" is delivered: release stops the parsing of what is still buffered.
    QCOMPARE(recorder.contents(), QList<ConnectionMessage>{msg("CHI", QStringLiteral("one"), -1)});
    WAIT_COMPARE(pair.client->state(), QAbstractSocket::UnconnectedState);
}

void TestSocketAbstract::releaseAfterPeerClosedSparesReusedDescriptor()
{
    TcpPair pair;
    QVERIFY(pair.open());
    QPointer<SocketAbstract> wrapped = new SocketAbstract(2, pair.accepted, nullptr);
    // A link releases the socket inside the report of the peer's close. By
    // then the number the socket still names can belong to a socket just
    // opened elsewhere in the process (a hosted server's new player): here,
    // one end of a local pair put on exactly that number.
    int other[2] = {-1, -1};
    bool numberWasFree = false;
    bool onStale = false;
    // Runs when the peer's close is reported, before release.
    connect(wrapped, &SocketAbstract::gotError, this, [&](int, QAbstractSocket::SocketError) {
        const int stale = int(pair.accepted->socketDescriptor());
        // F_GETFD failing means the number Qt still holds is already closed and free for reuse.
        numberWasFree = stale >= 0 && ::fcntl(stale, F_GETFD) == -1;
        // socketpair hands out new descriptors, which may take the free number; if neither does,
        // dup2 moves one onto it.
        if (numberWasFree && ::socketpair(AF_UNIX, SOCK_STREAM, 0, other) == 0) {
            // Keeps the end on the stale number in other[0].
            if (other[1] == stale)
                std::swap(other[0], other[1]);
            // Moves the end onto the stale number, then closes its first number.
            if (other[0] != stale && ::dup2(other[0], stale) == stale) {
                ::close(other[0]);
                other[0] = stale;
            }
            onStale = other[0] == stale;
        }
        // Release happens with the stale number now open on the unrelated pair; it must neither
        // close it nor shut it down.
        wrapped->release();
    });
    pair.client->close();
    WAIT_VERIFY(wrapped.isNull());
    // Some Qt versions still hold the descriptor at this point, and then there is no freed number
    // to reuse.
    if (!numberWasFree)
        QSKIP("this Qt keeps the descriptor while it reports the peer's close");
    QVERIFY(onStale);

    // The other pair is untouched: not shut down, nothing to read yet.
    char byte = 0;
    // EAGAIN means the pair is open with nothing to read; a shutdown or closed other end would
    // instead make recv return 0.
    const ssize_t read = ::recv(other[1], &byte, 1, MSG_DONTWAIT);
    // Saved before the close calls, which may change errno.
    const int readError = errno;
    ::close(other[0]);
    ::close(other[1]);
    QCOMPARE(read, ssize_t(-1));
    QVERIFY(readError == EAGAIN || readError == EWOULDBLOCK);
}

void TestSocketAbstract::connectedUdp()
{
    std::unique_ptr<QUdpSocket> peer(boundUdp());
    QVERIFY(peer);
    auto *udp = new QUdpSocket;
    // A connected UDP socket: the wrapper sends without an address and sees the peer's datagrams.
    udp->connectToHost(QHostAddress::LocalHost, peer->localPort());
    QVERIFY(udp->waitForConnected(5000));
    SocketAbstract wrapped(5, udp, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);

    const ConnectionMessage message = msg("SPNG", QStringLiteral("12 999"), 3);
    // One datagram is one frame: a broken one is dropped whole.
    peer->writeDatagram("SPNG 3 N", QHostAddress::LocalHost, udp->localPort());
    peer->writeDatagram(FrameCodec::encode(message), QHostAddress::LocalHost, udp->localPort());
    WAIT_COMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().message, message);
    // Datagram messages carry the sender's address and port, unlike stream messages.
    QCOMPARE(recorder.messages.first().address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(recorder.messages.first().port, int(peer->localPort()));

    // The connected socket ignores the address and port passed in.
    QVERIFY(wrapped.writeMessage(QHostAddress(), -1, message));
    WAIT_VERIFY(peer->hasPendingDatagrams());
    QCOMPARE(peer->receiveDatagram().data(), FrameCodec::encode(message));
}

void TestSocketAbstract::sharedDatagramSenders()
{
    auto *shared = boundUdp();
    QVERIFY(shared);
    const quint16 port = shared->localPort();
    // Id 0 is shared by every sender; senders are told apart only by address and port.
    SocketDatagram wrapped(0, shared, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);
    std::unique_ptr<QUdpSocket> a(boundUdp());
    std::unique_ptr<QUdpSocket> b(boundUdp());
    QVERIFY(a && b);

    const QHostAddress local(QHostAddress::LocalHost);
    const ConnectionMessage a1 = msg("CINP", QStringLiteral("1 2 3 4 5 6 7 8 9 10"), -1);
    const ConnectionMessage b1 = msg("CMSG", QStringLiteral("0 first"), 1);
    const ConnectionMessage b2 = msg("CMSG", QStringLiteral("0 second"), 2);
    // A's broken datagrams must neither swallow nor hold back B's frames.
    a->writeDatagram("SMSG 11 S12 0 he", local, port);
    b->writeDatagram(FrameCodec::encode(b1), local, port);
    a->writeDatagram(QByteArray(), local, port);
    a->writeDatagram("llo", local, port);
    b->writeDatagram(FrameCodec::encode(b2), local, port);
    a->writeDatagram(FrameCodec::encode(a1), local, port);

    WAIT_COMPARE(recorder.messages.size(), 3);
    QList<ConnectionMessage> fromA;
    QList<ConnectionMessage> fromB;
    for (const Received &r : std::as_const(recorder.messages)) {
        QCOMPARE(r.id, 0);
        QCOMPARE(r.address, local);
        QVERIFY(r.port == a->localPort() || r.port == b->localPort());
        (r.port == a->localPort() ? fromA : fromB).append(r.message);
    }
    QCOMPARE(fromA, QList<ConnectionMessage>{a1});
    QCOMPARE(fromB, (QList<ConnectionMessage>{b1, b2}));
    QVERIFY(recorder.errors.isEmpty());
}

void TestSocketAbstract::sharedDatagramWrite()
{
    auto *shared = boundUdp();
    QVERIFY(shared);
    SocketDatagram wrapped(0, shared, nullptr);
    Recorder recorder;
    recorder.watch(&wrapped, this);
    std::unique_ptr<QUdpSocket> peer(boundUdp());
    QVERIFY(peer);

    const ConnectionMessage first = msg("SSRT", QString(), 4);
    const ConnectionMessage second = msg("SPSE", QStringLiteral("T"), 5);
    // Each write on the shared socket names its own destination.
    QVERIFY(wrapped.writeMessage(QHostAddress(QHostAddress::LocalHost), peer->localPort(), first));
    QVERIFY(wrapped.writeMessage(QHostAddress(QHostAddress::LocalHost), peer->localPort(), second));
    for (const ConnectionMessage &message : {first, second}) {
        WAIT_VERIFY(peer->hasPendingDatagrams());
        const QNetworkDatagram datagram = peer->receiveDatagram();
        QCOMPARE(datagram.data(), FrameCodec::encode(message));
        // Both datagrams leave from the shared socket's own port.
        QCOMPARE(datagram.senderPort(), int(shared->localPort()));
    }
    QVERIFY(recorder.errors.isEmpty());

    // Port 0 is refused and reported once as UnknownSocketError.
    QVERIFY(!wrapped.writeMessage(QHostAddress(QHostAddress::LocalHost), 0, first));
    QCOMPARE(recorder.errors,
             QList<QAbstractSocket::SocketError>{QAbstractSocket::UnknownSocketError});
}

void TestSocketAbstract::normalized_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // An IPv4-mapped IPv6 address becomes plain IPv4, so a sender is known by one form only.
    QTest::newRow("mapped") << "::ffff:10.0.0.5"
                            << "10.0.0.5";
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1"
                                     << "127.0.0.1";
    QTest::newRow("ipv4") << "127.0.0.1"
                          << "127.0.0.1";
    QTest::newRow("ipv6 loopback") << "::1"
                                   << "::1";
    QTest::newRow("unspecified") << "::"
                                 << "::";
    // The IPv4-compatible form is not the mapped form, so it is kept as it was.
    QTest::newRow("compatible, not mapped") << "::10.0.0.5"
                                            << "::10.0.0.5";
}

void TestSocketAbstract::normalized()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const QHostAddress result = normalizedAddress(QHostAddress(address));
    QCOMPARE(result.toString(), expected);
    // Checks both the text and the address value, so the result is a real IPv4 address and not
    // only IPv4 text.
    QCOMPARE(result, QHostAddress(expected));
}

QTEST_GUILESS_MAIN(TestSocketAbstract)
#include "tst_socketabstract.moc"
