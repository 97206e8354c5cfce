// The transports over real loopback sockets: accepting and opening, the
// failures of one peer against those of the link, releasing sockets, the
// bound on strangers.

#include "EngineSupport.h"

#include "HoldingPeer.h"
#include "Waiting.h"
#include "network/SocketAbstract.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <limits>
#include <memory>

using namespace engine_test;

using Error = ConnectionInterface::ConnectionError;

namespace {

// A TCP link behind a listener on loopback.
struct TcpFixture
{
    TcpFixture()
    {
        listener.onDescriptor = [this](qintptr descriptor) {
            accepted.append(link.acceptConnection(descriptor));
        };
        listener.listen(loopback, 0);
    }

    // A client connected to the link, once the link has filed it.
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto client = std::make_unique<QTcpSocket>();
        const qsizetype before = accepted.size();
        client->connectToHost(loopback, listener.serverPort());
        if (!client->waitForConnected(2000))
            return nullptr;
        QElapsedTimer clock;
        clock.start();
        while (accepted.size() == before && clock.elapsed() < 2000)
            QTest::qWait(1);
        return client;
    }

    TcpLink link;
    Listener listener;
    QList<int> accepted;
    QSignalSpy errors{&link, &ConnectionInterface::errorOccured};
    QSignalSpy closed{&link, &ConnectionInterface::connectionClosed};
};

QList<ConnectionMessage> readStream(QTcpSocket &socket, int count, int timeoutMs = 2000)
{
    FrameCodec::StreamReader reader;
    QList<ConnectionMessage> messages;
    QElapsedTimer clock;
    clock.start();
    while (messages.size() < count && clock.elapsed() < timeoutMs) {
        QTest::qWait(1);
        reader.append(socket.readAll());
        ConnectionMessage message;
        while (reader.next(message) == FrameCodec::StreamReader::GotMessage)
            messages.append(message);
    }
    return messages;
}

} // namespace

class TestEngineTransports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ConnectionInterface::ConnectionError>(); }

    void tcpIdsAndUnnumberedSending()
    {
        TcpFixture f;
        auto first = f.connectClient();
        auto second = f.connectClient();
        QVERIFY(first && second);
        QCOMPARE(f.accepted, (QList<int>{0, 1}));
        QVERIFY(f.link.isPending(0) && f.link.isPending(1));
        QCOMPARE(f.link.findConnection(1)->getState(), int(StateNew));
        QVERIFY(f.link.findConnection(1)->getTimeoutTimer()->isActive());

        ConnectionInfo *info = shape(f.link, 1, StateEstablished, 0);
        f.link.sendContent(1, true, QStringLiteral("SSRT"), QStringLiteral("0 48 3"));
        f.link.sendToAll(true, QStringLiteral("SMSG"), QStringLiteral("-1 hello there"));
        const QList<ConnectionMessage> got = readStream(*second, 2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0),
                 ConnectionMessage(QStringLiteral("SSRT"), QStringLiteral("0 48 3"), -1));
        QCOMPARE(got.at(1),
                 ConnectionMessage(QStringLiteral("SMSG"), QStringLiteral("-1 hello there"), -1));
        QCOMPARE(info->getSendSequence(), 0);
        QVERIFY(info->getSentMessages().isEmpty());
        QCOMPARE(f.link.peerAddress(info), loopback);

        f.link.closeAllConnections();
        auto third = f.connectClient();
        QVERIFY(third);
        QCOMPARE(f.accepted.last(), 0);
    }

    // Each message leaves as it is sent: the system must not hold a small one
    // back until the peer acknowledges the last (which it delays by 40 ms).
    void acceptedStreamSendsWithoutDelay()
    {
        TcpFixture f;
        auto client = f.connectClient();
        QVERIFY(client);
        QAbstractSocket *accepted = f.link.findConnection(0)->getSocket()->getSocket();
        QCOMPARE(accepted->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    void peerFailures_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<int>("errors");

        QTest::newRow("stranger closes before its hello") << false << 0;
        QTest::newRow("our attempt to reach a server fails") << true << 1;
    }

    // A stranger's failure ends its own record only; our own attempt reports.
    void peerFailures()
    {
        QFETCH(bool, outgoing);
        QFETCH(int, errors);

        TcpFixture f;
        if (outgoing) {
            QTcpServer closed;
            QVERIFY(closed.listen(loopback, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            f.link.connectToServer(loopback, port, 1, -1, QString(), -1);
        } else {
            auto client = f.connectClient();
            QVERIFY(client);
            client->abort();
        }
        WAIT_COMPARE(f.link.pendingCount(), 0);
        QCOMPARE(f.errors.size(), errors);
        if (errors) {
            QCOMPARE(f.errors.first().at(0).toInt(), -1);
            QCOMPARE(f.errors.first().at(1).value<Error>(), ConnectionInterface::NotFound);
        }
        QVERIFY(f.closed.isEmpty());
    }

    void establishedPeerLossIsReported()
    {
        TcpFixture f;
        auto client = f.connectClient();
        QVERIFY(client);
        shape(f.link, 0, StateInGame, 2);
        client->abort();
        WAIT_COMPARE(f.errors.size(), 1);
        QCOMPARE(f.errors.first().at(0).toInt(), 2);
        QCOMPARE(f.errors.first().at(1).value<Error>(), ConnectionInterface::ConnectionLost);
        QCOMPARE(f.link.establishedCount(), 0);
    }

    // An owner that answers a failure by resetting the link and connecting
    // again (the new record gets the old id) keeps its new connection: the
    // link closes only the record that failed.
    void reconnectFromTheErrorSignal_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("resends run out") << QStringLiteral("resends");
        QTest::newRow("peer timed out") << QStringLiteral("timeout");
        QTest::newRow("socket failed") << QStringLiteral("socket");
    }

    void reconnectFromTheErrorSignal()
    {
        QFETCH(QString, failure);
        Peer server;
        quint16 port = quint16(server.port());
        std::unique_ptr<ConnectionSocketAbstract> link;
        if (failure == QLatin1String("socket")) {
            link = std::make_unique<TcpLink>(LinkRole::GameClient);
            QTcpServer closed;
            QVERIFY(closed.listen(loopback, 0));
            port = closed.serverPort();
        } else {
            const int timeout = failure == QLatin1String("timeout") ? 50 : 10000;
            link = std::make_unique<ConnectionSocketUdp>(QString(), 4, false, false, 0, true, -1,
                                                         false, QString(), timeout,
                                                         LinkRole::GameClient, nullptr);
        }
        Timing timing = support::fastTiming();
        timing.resendInterval = 10;
        link->setTiming(timing);
        if (failure == QLatin1String("timeout")) {
            // Answers every hello once, then says nothing more.
            QObject::connect(&server.socket, &QUdpSocket::readyRead, [&server] {
                while (server.socket.hasPendingDatagrams()) {
                    QByteArray datagram(int(server.socket.pendingDatagramSize()),
                                        Qt::Uninitialized);
                    QHostAddress from;
                    quint16 fromPort = 0;
                    server.socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                    const auto message = FrameCodec::decodeDatagram(datagram);
                    if (message && message->getType() == QLatin1String("CHI"))
                        server.socket.writeDatagram(
                            FrameCodec::encode(ConnectionMessage(QStringLiteral("SHI"),
                                                                 QStringLiteral("0 F"), -1)),
                            from, fromPort);
                }
            });
        }

        int errors = 0;
        QObject::connect(link.get(), &ConnectionInterface::errorOccured, [&] {
            if (++errors > 1)
                return;
            link->disconnectClient(-1, true);
            link->connectToServer(loopback, port, 1, -1, QString(), -1);
        });
        link->connectToServer(loopback, port, 1, -1, QString(), -1);
        QVERIFY(waitFor([&] { return errors >= 1; }, 5000));
        // The connection opened in the slot lives on until it fails by itself.
        QVERIFY(waitFor([&] { return errors == 2; }, 5000));
    }

    // A closed connection's socket never speaks for the record that gets its id next.
    void closedSocketDoesNotDeliverToReusedId()
    {
        TcpFixture f;
        const Deliveries delivered = recordDeliveries(f.link);
        auto old = f.connectClient();
        QVERIFY(old);
        f.link.closeAllConnections();
        auto fresh = f.connectClient();
        QVERIFY(fresh);
        QCOMPARE(f.accepted, (QList<int>{0, 0}));

        old->write(FrameCodec::encode(
            ConnectionMessage(QStringLiteral("CMSG"), QStringLiteral("0 old"), -1)));
        old->flush();
        fresh->write(FrameCodec::encode(
            ConnectionMessage(QStringLiteral("CMSG"), QStringLiteral("0 fresh"), -1)));
        fresh->flush();
        WAIT_COMPARE(delivered->size(), 1);
        QTest::qWait(50);
        QCOMPARE(delivered->size(), 1);
        QCOMPARE(delivered->first().message.getData(), QStringLiteral("0 fresh"));
        // The old connection is really closed, not just ignored.
        WAIT_COMPARE(old->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(f.errors.isEmpty());
    }

    // A refusal written just before closing still reaches the peer.
    void closingFlushesWhatWasWritten()
    {
        TcpFixture f;
        auto client = f.connectClient();
        QVERIFY(client);
        f.link.sendHelloAnswer(false, 0, -3, false);
        f.link.closeConnection(0);
        const QList<ConnectionMessage> got = readStream(*client, 1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first(), ConnectionMessage(QStringLiteral("SHI"), QStringLiteral("-3 F"), -1));
        WAIT_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    }

    void noDescriptorLeak()
    {
        TcpFixture f;
        // Settle whatever the first connection sets up once.
        auto warmup = f.connectClient();
        QVERIFY(warmup);
        f.link.closeAllConnections();
        warmup.reset();
        QTest::qWait(20);
        const int baseline = openDescriptors();

        for (int i = 0; i < 60; ++i) {
            auto client = f.connectClient();
            QVERIFY(client);
            const int connId = f.accepted.last();
            switch (i % 3) {
            case 0: // we close
                f.link.closeConnection(connId);
                WAIT_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
                break;
            case 1: // the peer vanishes
                client->abort();
                WAIT_VERIFY(!f.link.findConnection(connId));
                break;
            default: // everything at once
                f.link.closeAllConnections();
                break;
            }
        }
        f.link.closeAllConnections();
        WAIT_COMPARE_WITHIN(openDescriptors(), baseline, 5000);
        QVERIFY(f.errors.isEmpty());
    }

    // One unreachable peer on the shared socket is dropped; the others stay.
    void failedSendClosesOnlyThatPeer()
    {
        Peer good;
        UdpLink link(boundSocket());
        QSignalSpy errors(&link, &ConnectionInterface::errorOccured);
        const int goodId = link.addPeer(loopback, good.port());
        shape(link, goodId, StateInGame, 0);
        // The link's socket speaks IPv4 only: this peer cannot be written to.
        const int badId = link.addPeer(QHostAddress::LocalHostIPv6, good.port());
        shape(link, badId, StateInGame, 1);
        const int strangerId = link.addPeer(QHostAddress::LocalHostIPv6, good.port() + 1);

        link.sendToAll(true, QStringLiteral("SBLC"), QStringLiteral("1 2 3 4 5 6"));
        link.sendContent(strangerId, false, QStringLiteral("SHI"), QStringLiteral("-1 F"));
        QVERIFY(!link.findConnection(badId));
        QVERIFY(!link.findConnection(strangerId));
        QVERIFY(link.isEstablished(goodId));
        QCOMPARE(good.next().value_or(ConnectionMessage()),
                 ConnectionMessage(QStringLiteral("SBLC"), QStringLiteral("1 2 3 4 5 6"), 1));
        // Reported once the send has returned; the stranger not at all.
        WAIT_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 1);
        QCOMPARE(errors.first().at(1).value<Error>(), ConnectionInterface::ConnectionLost);
        QTest::qWait(20);
        QCOMPARE(errors.size(), 1);
    }

    // Datagram errors of a socket that is still bound do not end the link;
    // the failure of the socket itself does, with one report.
    void sharedSocketFailure()
    {
        Peer a;
        Peer b;
        QUdpSocket *socket = boundSocket();
        UdpLink link(socket);
        QSignalSpy errors(&link, &ConnectionInterface::errorOccured);
        shape(link, link.addPeer(loopback, a.port()), StateEstablished, 0);
        shape(link, link.addPeer(loopback, b.port()), StateEstablished, 1);
        link.addPeer(loopback, b.port() + 1);

        // What an ICMP refusal from one vanished peer looks like.
        Q_EMIT socket->errorOccurred(QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(link.establishedCount(), 2);
        QCOMPARE(link.pendingCount(), 1);
        link.sendToAll(false, QStringLiteral("SPNG"), QString());
        QVERIFY(a.next() && b.next());

        socket->close();
        Q_EMIT socket->errorOccurred(QAbstractSocket::NetworkError);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toInt(), -1);
        QCOMPARE(errors.first().at(1).value<Error>(), ConnectionInterface::ConnectionLost);
        QCOMPARE(link.establishedCount() + link.pendingCount(), 0);
        QCOMPARE(link.getNextConnId(), 0);
    }

    // A flood of connections that say nothing does not push out a stranger
    // about to say hello: one source holds no more than its share, and those
    // that have sent nothing at all go first.
    void helloOutlivesAConnectionFlood_data()
    {
        QTest::addColumn<int>("sources");
        QTest::newRow("flood from another address") << 1;
        QTest::newRow("flood from eight addresses") << 8;
    }

    void helloOutlivesAConnectionFlood()
    {
        QFETCH(int, sources);
        TcpFixture f;
        auto honest = f.connectClient();
        QVERIFY(honest);
        const QByteArray hello = FrameCodec::encode(
            ConnectionMessage(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 "), -1));
        int sent = 0;
        if (sources > 1) {
            // Part of the hello is in; the rest is still on its way.
            sent = 4;
            honest->write(hello.left(sent));
            honest->flush();
            QVERIFY(waitFor([&] {
                const ConnectionInfo *info = f.link.findConnection(f.accepted.first());
                return info && info->getSocket()->bytesReceived() == sent;
            }));
        }
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 100; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket &socket = *flood.back();
            if (!socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % sources)), 0))
                QSKIP("cannot bind that loopback address");
            const qsizetype before = f.accepted.size();
            socket.connectToHost(loopback, f.listener.serverPort());
            QVERIFY(socket.waitForConnected(2000));
            QVERIFY(waitFor([&] { return f.accepted.size() > before; }));
        }
        QVERIFY(f.link.pendingCount() <= ConnectionAbstract::maxPendingPeers);
        honest->write(hello.mid(sent));
        honest->flush();
        const QList<ConnectionMessage> answer = readStream(*honest, 1);
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.first(),
                 ConnectionMessage(QStringLiteral("SHI"), QStringLiteral("0 F"), -1));
    }

    // Released sockets whose peers keep their ends open linger, but no more
    // than a few per source and a fixed number in all; the oldest go first,
    // at once, and their descriptors with them.
    void lingeringIsBounded_data()
    {
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("lingering");
        QTest::newRow("five sources") << 5 << 5 * ConnectionSocketAbstract::maxLingeringPerSource;
        QTest::newRow("ten sources") << 10 << ConnectionSocketAbstract::maxLingering;
    }

    void lingeringIsBounded()
    {
        QFETCH(int, sources);
        QFETCH(int, lingering);
        TcpFixture f;
        recordDeliveries(f.link);
        std::vector<std::unique_ptr<HoldingPeer>> peers;
        for (int i = 0; i < sources * 6; ++i) {
            const qsizetype before = f.accepted.size();
            peers.push_back(std::make_unique<HoldingPeer>(
                QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % sources)),
                f.listener.serverPort()));
            if (!peers.back()->isConnected())
                QSKIP("cannot bind that loopback address");
            QVERIFY(waitFor([&] { return f.accepted.size() > before; }));
        }
        const int open = openDescriptors();
        // A last word to each, then closed: each lingers for its peer's FIN.
        for (int id : std::as_const(f.accepted)) {
            f.link.sendHelloAnswer(false, id, -3, false);
            f.link.closeConnection(id);
        }
        QTest::qWait(50);
        QCOMPARE(f.link.lingeringCount(), lingering);
        QCOMPARE(openDescriptors(), open - (int(peers.size()) - lingering));
        // The newest of each source kept theirs, and every peer got its word.
        for (const auto &peer : peers)
            QCOMPARE(peer->take(QStringLiteral("SHI")), QStringLiteral("-3 F"));
    }

    // Strangers cannot grow the pending table without bound: one source
    // holds at most its share, all of them at most the table's bound; the
    // oldest go first, and records this side opened are never counted.
    void pendingTableIsBounded_data()
    {
        QTest::addColumn<int>("sources");
        QTest::newRow("one source") << 1;
        QTest::newRow("eight sources") << 8;
    }

    void pendingTableIsBounded()
    {
        QFETCH(int, sources);
        const int perSource = ConnectionAbstract::maxPendingPerSource + 4;
        const int flood = sources * perSource;
        UdpLink link(boundSocket());
        const Deliveries delivered = recordDeliveries(link);
        QSignalSpy errors(&link, &ConnectionInterface::errorOccured);
        Peer server;
        const int ownId = link.connectToServer(loopback, server.port(), 1, -1, QString(), -1);
        link.findConnection(ownId)->getResendTimer()->stop();

        QUdpSocket *socket = link.findChild<QUdpSocket *>();
        QVERIFY(socket);
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < flood; ++i) {
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(1 + i / perSource));
            peers.push_back(std::make_unique<Peer>(from));
            if (peers.back()->socket.state() != QAbstractSocket::BoundState)
                QSKIP("cannot bind that loopback address");
            peers.back()->send(ConnectionMessage(QStringLiteral("CPNG"), QStringLiteral("P"), -1),
                               socket->localPort());
            // In order of arrival, so "oldest" is well defined.
            QVERIFY(waitFor([&] { return delivered->size() == i + 1; }));
        }
        const int kept = std::min(ConnectionAbstract::maxPendingPeers,
                                  sources * ConnectionAbstract::maxPendingPerSource);
        QCOMPARE(link.pendingCount(), kept + 1);
        // Of each source its newest; of all, the newest.
        QList<int> keptPerSource(sources, 0);
        for (int i = 0; i < flood; ++i) {
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(1 + i / perSource));
            if (link.findPeer(from, peers.at(i)->port()) < 0)
                continue;
            ++keptPerSource[i / perSource];
            QVERIFY2(i % perSource >= perSource - ConnectionAbstract::maxPendingPerSource,
                     QByteArray::number(i));
        }
        for (int count : std::as_const(keptPerSource))
            QVERIFY(count <= ConnectionAbstract::maxPendingPerSource);
        QVERIFY(link.findConnection(ownId));
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEngineTransports)
#include "tst_engine_transports.moc"
