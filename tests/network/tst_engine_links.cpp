// Two real links talking over loopback: numbering in both directions at once,
// recovery through a relay that loses, duplicates and reorders datagrams,
// ping answers, and strangers' noise on the server's shared socket.

#include "EngineSupport.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace engine_test;

namespace {

// Forwards datagrams between a client and a server, and can impair them.
class Relay : public QObject
{
public:
    // Both sockets bind to ephemeral loopback ports; front is the address the client dials, and
    // back is the only source the server ever sees, so the server treats the relay as the client.
    explicit Relay(quint16 serverPort) : serverPort(serverPort)
    {
        front.bind(loopback, 0);
        back.bind(loopback, 0);
        // Datagrams arriving at front came from the client and go on to the server; those at back
        // came from the server and go back to the client.
        connect(&front, &QUdpSocket::readyRead, this, [this] { pump(front, true); });
        connect(&back, &QUdpSocket::readyRead, this, [this] { pump(back, false); });
    }

    quint16 port() const { return front.localPort(); }

    // Set by the test after the handshake. The counters are only read by the test and never reset.
    bool impaired = false;
    int dropped = 0;
    int duplicated = 0;
    int reordered = 0;
    // Counted on every decoded datagram before any impairment, so BRES datagrams the relay then
    // drops are included.
    int resendRequests = 0;
    // A message whose number is non-negative is counted as numbered traffic. The test reads this
    // to tell whether resending has stopped.
    int numbered = 0;

private:
    // At most one datagram is held back at a time. It remembers its direction so it can be
    // released toward the right side.
    struct Held
    {
        QByteArray datagram;
        bool toServer = false;
    };

    // Drains every pending datagram in one call. The client's port is learned from each datagram
    // it sends, so until the client speaks, replies would go to port 0.
    void pump(QUdpSocket &socket, bool toServer)
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
            if (toServer)
                clientPort = fromPort;
            if (auto message = FrameCodec::decodeDatagram(datagram)) {
                resendRequests += message->getType() == QLatin1String("BRES");
                numbered += message->getNumber() >= 0;
            }
            if (!impaired) {
                forward(datagram, toServer);
                continue;
            }
            // The roll splits as follows: below 0.20 is dropped (20%), 0.20–0.25 is sent twice
            // (5%), 0.25–0.35 is held (10%), and the rest is forwarded. While a datagram is
            // already held, the 0.25–0.35 band is forwarded as well.
            const double roll = random.generateDouble();
            if (roll < 0.20) {
                ++dropped;
            } else if (roll < 0.25) {
                ++duplicated;
                forward(datagram, toServer);
                forward(datagram, toServer);
            } else if (roll < 0.35 && !held) {
                // Overtaken by the next datagram, or sent late when none comes.
                ++reordered;
                // The held datagram leaves either after the next forwarded one, so it is
                // overtaken, or when this 15 ms timer fires.
                held = std::make_unique<Held>(Held{datagram, toServer});
                QTimer::singleShot(15, this, [this] { release(); });
            } else {
                forward(datagram, toServer);
            }
        }
    }

    // The held datagram is released only after the current one is written, which is what puts the
    // two out of order.
    void forward(const QByteArray &datagram, bool toServer)
    {
        if (toServer)
            back.writeDatagram(datagram, loopback, serverPort);
        else
            front.writeDatagram(datagram, loopback, clientPort);
        release();
    }

    void release()
    {
        if (!held)
            return;
        // Moving out of held empties it, so a timer that fires after forward has already released
        // the datagram finds nothing to send.
        const std::unique_ptr<Held> late = std::move(held);
        if (late->toServer)
            back.writeDatagram(late->datagram, loopback, serverPort);
        else
            front.writeDatagram(late->datagram, loopback, clientPort);
    }

    QUdpSocket front;
    QUdpSocket back;
    quint16 serverPort;
    quint16 clientPort = 0;
    std::unique_ptr<Held> held;
    // A fixed seed makes the drop, duplicate and hold decisions repeat from run to run for the
    // same sequence of datagrams.
    QRandomGenerator random{20240611};
};

// A client's UDP link joined to a server's shared-socket link.
struct Game
{
    Game()
    {
        serverSocket = boundSocket();
        server = std::make_unique<UdpLink>(serverSocket, LinkRole::GameServer);
    }

    // The port is either the server socket's own port or the relay's front port. Success needs the
    // client's established signal within 3 s and exactly one established peer on the server.
    bool join(quint16 port)
    {
        QSignalSpy established(&client, &ConnectionInterface::connectionEstablished);
        client.connectToServer(loopback, port, 1, -1, QString(), -1);
        return established.wait(3000) && server->establishedCount() == 1;
    }

    QUdpSocket *serverSocket;
    std::unique_ptr<UdpLink> server;
    SocketUdpLink client;
};

struct Chat
{
    QStringList atServer;
    QStringList atClient;
};

// Texts are appended in arrival order, so a later list comparison catches loss, duplication and
// reordering alike.
void collectChat(Game &game, Chat &chat)
{
    QObject::connect(game.server.get(), &ConnectionInterface::changedSMessage,
                     [&chat](int, int, const QString &text) { chat.atServer.append(text); });
    QObject::connect(&game.client, &ConnectionInterface::changedCMessage,
                     [&chat](int, const QString &text) { chat.atClient.append(text); });
}

// For example, ("c", 3) yields c1, c2, c3, matching the texts the tests send.
QStringList numberedTexts(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(prefix + QString::number(i));
    return texts;
}

} // namespace

class TestEngineLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ConnectionInterface::ConnectionError>(); }

    // Numbered messages that cross on the wire are both delivered, round
    // after round: each direction counts for itself.
    void crossingNumberedMessages()
    {
        Game game;
        QVERIFY(game.join(game.serverSocket->localPort()));
        Chat chat;
        collectChat(game, chat);
        QSignalSpy serverErrors(game.server.get(), &ConnectionInterface::errorOccured);
        QSignalSpy clientErrors(&game.client, &ConnectionInterface::errorOccured);

        const int rounds = 5;
        // Both directions are sent before waiting in each round, so their numbered messages are in
        // flight at the same time.
        for (int i = 1; i <= rounds; ++i) {
            game.client.sendChatMessage(true, 0, QStringLiteral("c") + QString::number(i));
            game.server->relayChatMessage(true, 2, QStringLiteral("s") + QString::number(i));
            QVERIFY(
                waitFor([&] { return chat.atServer.size() == i && chat.atClient.size() == i; }));
        }
        QCOMPARE(chat.atServer, numberedTexts(QStringLiteral("c"), rounds));
        QCOMPARE(chat.atClient, numberedTexts(QStringLiteral("s"), rounds));
        QVERIFY(serverErrors.isEmpty() && clientErrors.isEmpty());
    }

    // Through 20% loss, duplicates and reordering every numbered message
    // arrives once and in order; once the gaps are closed the resending stops.
    void lossyRelayDeliversInOrder()
    {
        Game game;
        Relay relay(game.serverSocket->localPort());
        QVERIFY(game.join(relay.port()));
        Chat chat;
        collectChat(game, chat);
        QSignalSpy serverErrors(game.server.get(), &ConnectionInterface::errorOccured);
        QSignalSpy clientErrors(&game.client, &ConnectionInterface::errorOccured);

        // Impairment starts only after join, so the handshake itself travels through a clean
        // relay.
        relay.impaired = true;
        const int count = 120;
        for (int i = 1; i <= count; ++i) {
            game.client.sendChatMessage(true, 0, QStringLiteral("c") + QString::number(i));
            game.server->relayChatMessage(true, 2, QStringLiteral("s") + QString::number(i));
            // The short wait lets the event loop run the relay between sends.
            QTest::qWait(2);
        }
        // A lost tail is only noticed when something follows it.
        QTest::qWait(50);
        // The relay is clean again, so these last messages arrive and reveal any gap at the tail
        // of the lossy run.
        relay.impaired = false;
        game.client.sendChatMessage(true, 0, QStringLiteral("c") + QString::number(count + 1));
        game.server->relayChatMessage(true, 2, QStringLiteral("s") + QString::number(count + 1));
        QVERIFY(waitFor(
            [&] { return chat.atServer.size() >= count + 1 && chat.atClient.size() >= count + 1; },
            5000));
        // This extra wait gives late duplicates or held datagrams time to show up in the chat
        // lists before they are compared.
        QTest::qWait(50);

        QCOMPARE(chat.atServer, numberedTexts(QStringLiteral("c"), count + 1));
        QCOMPARE(chat.atClient, numberedTexts(QStringLiteral("s"), count + 1));
        QVERIFY(serverErrors.isEmpty() && clientErrors.isEmpty());
        // These checks confirm that the seeded run really exercised every kind of impairment, so
        // the order checks above prove something.
        QVERIFY(relay.dropped > 0 && relay.duplicated > 0 && relay.reordered > 0);
        QVERIFY(relay.resendRequests > 0);

        // Snapshots the counters. If both stay unchanged over the next 100 ms, no resend requests
        // and no numbered messages are still circulating.
        const int requests = relay.resendRequests;
        const int numbered = relay.numbered;
        QTest::qWait(100);
        QCOMPARE(relay.resendRequests, requests);
        QCOMPARE(relay.numbered, numbered);
    }

    // A peer that answers its pings is listed with its round trip.
    void answeredPingsAreMeasured()
    {
        QUdpSocket *socket = boundSocket();
        UdpLink server(socket, LinkRole::GameServer, 50);
        SocketUdpLink client;
        QSignalSpy established(&client, &ConnectionInterface::connectionEstablished);
        client.connectToServer(loopback, socket->localPort(), 1, -1, QString(), -1);
        QVERIFY(established.wait(3000));
        // The client's id is the first argument of its connectionEstablished signal.
        const int clientId = established.first().at(0).toInt();

        QSignalSpy lists(&client, &ConnectionInterface::changedCPinglist);
        // Every list emitted so far is scanned for one that names only this client with a ping
        // between 0 and 998.
        QVERIFY(waitFor([&] {
            for (const QList<QVariant> &list : lists) {
                const auto ids = list.at(0).value<QList<int>>();
                const auto pings = list.at(1).value<QList<int>>();
                if (ids == QList<int>{clientId} && pings.first() >= 0 && pings.first() < 999)
                    return true;
            }
            return false;
        }));
        // The first list emitted carries 999 rather than a measured round trip.
        QCOMPARE(lists.first().at(1).value<QList<int>>(), QList<int>{999});
    }

    // Whatever strangers send to the server's shared socket ends, at most,
    // their own pending record; the link reports nothing.
    void strangerNoiseStaysInside_data()
    {
        QTest::addColumn<ConnectionMessage>("message");

        // The first row is a chat message numbered 40 from a peer that never said hello; the
        // second is a BRES with data -100 and no number.
        QTest::newRow("far ahead")
            << ConnectionMessage(QStringLiteral("CMSG"), QStringLiteral("0 hi"), 40);
        QTest::newRow("resend of what never was")
            << ConnectionMessage(QStringLiteral("BRES"), QStringLiteral("-100"), -1);
    }

    void strangerNoiseStaysInside()
    {
        QFETCH(ConnectionMessage, message);

        QUdpSocket *socket = boundSocket();
        UdpLink server(socket, LinkRole::GameServer);
        QSignalSpy errors(&server, &ConnectionInterface::errorOccured);
        Peer player;
        Peer stranger;
        // The player's hello must be answered with SHI "0 F" before the stranger speaks, so the
        // player already holds an established record.
        player.send(ConnectionMessage(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 "), -1),
                    socket->localPort());
        QCOMPARE(player.next().value_or(ConnectionMessage()),
                 ConnectionMessage(QStringLiteral("SHI"), QStringLiteral("0 F"), -1));

        // The player's chat line comes after the stranger's datagram: once it
        // is in, so is the datagram.
        QSignalSpy chat(&server, &ConnectionInterface::changedSMessage);
        stranger.send(message, socket->localPort());
        player.send(ConnectionMessage(QStringLiteral("CMSG"), QStringLiteral("0 mark"), -1),
                    socket->localPort());
        QVERIFY(waitFor([&] { return chat.size() == 1; }));
        // The stranger's record is gone while the player's survives; with no error signal, this
        // shows the noise stayed inside that one peer.
        QCOMPARE(server.pendingCount(), 0);
        QCOMPARE(server.establishedCount(), 1);
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEngineLinks)
#include "tst_engine_links.moc"
