// The hello handshake, the host's rights and what a hostile player may try on
// a game server's links, over real sockets on loopback.

#include "DispatchSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace dispatch_test;

class TestDispatchHello : public QObject
{
    Q_OBJECT

private slots:
    // Ids are given from the lowest free one: the first three peers get 0, 1 and 2, and once id 1
    // is freed the next peer gets 1 again.
    void helloGivesLowestFreeId()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        QSignalSpy left(server.get(), &ConnectionInterface::changedSPlayerDisconnect);

        RawTcp a(listener.port()), b(listener.port()), c(listener.port());
        QCOMPARE(a.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("0 F"));
        QCOMPARE(b.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
        // On a stream link the hello's own id is no claim.
        QCOMPARE(c.hello(QStringLiteral("3 1 -1 ")), QStringLiteral("2 F"));

        // The leaving peer is told about its own id too, and its connection is then closed.
        b.send(QStringLiteral("CDSC"), QStringLiteral("D"));
        QCOMPARE(a.content(QStringLiteral("SDSC")), QStringLiteral("1"));
        QCOMPARE(b.content(QStringLiteral("SDSC")), QStringLiteral("1"));
        QVERIFY(b.isClosed());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().first().toInt(), 1);

        RawTcp d(listener.port());
        QCOMPARE(d.hello(QStringLiteral("-1 2 -1 ")), QStringLiteral("1 F"));
        // The server counts players, not connections: 1 + 1 + 2 = 4 players over 3 connections.
        QCOMPARE(server->getPlayerCount(), 4);
        QCOMPARE(server->establishedCount(), 3);

        RawTcp full(listener.port());
        // A full server answers -1, the same capacity refusal that refusalsInOrder expects, and
        // the player count stays at 4.
        QCOMPARE(full.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("-1 F"));
        QVERIFY(full.isClosed());
        QCOMPARE(server->getPlayerCount(), 4);
    }

    void refusalsInOrder_data()
    {
        // Each row makes a server from these settings and sends one hello, whose fields are the
        // claimed id, the player count, the server id and the password.
        QTest::addColumn<bool>("singleplayer");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<QString>("hello");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("error");

        // Every server here uses the password "Pmy  secret".
        const int accepted = -1;
        // Claims two players on a one-player server with a wrong password and a wrong server id,
        // yet it gets the server-id refusal, -2, which shows that this check comes first.
        QTest::newRow("server id before password and capacity")
            << true << 1 << QStringLiteral("-1 2 5 Pwrong") << QStringLiteral("-2 F")
            << int(ConnectionInterface::WrongServer);
        // A single space where the password has two is refused, -3, before the two-player claim
        // can exceed the capacity of 1.
        QTest::newRow("password before capacity")
            << true << 1 << QStringLiteral("-1 2 777 Pmy secret") << QStringLiteral("-3 F")
            << int(ConnectionInterface::WrongPassword);
        QTest::newRow("password is case-sensitive")
            << false << 4 << QStringLiteral("-1 1 -1 PMy  secret") << QStringLiteral("-3 F")
            << int(ConnectionInterface::WrongPassword);
        // Every other field is right, so only the claim of 2 players against a maximum of 1 is
        // left, answered -1.
        QTest::newRow("capacity") << true << 1 << QStringLiteral("-1 2 777 Pmy  secret")
                                  << QStringLiteral("-1 F") << int(ConnectionInterface::ServerFull);
        QTest::newRow("host accepted") << true << 2 << QStringLiteral("-1 2 777 Pmy  secret")
                                       << QStringLiteral("0 T") << accepted;
        QTest::newRow("player accepted") << false << 4 << QStringLiteral("-1 1 -1 Pmy  secret")
                                         << QStringLiteral("0 F") << accepted;
    }

    void refusalsInOrder()
    {
        QFETCH(bool, singleplayer);
        QFETCH(int, maxPlayers);
        QFETCH(QString, hello);
        QFETCH(QString, answer);
        QFETCH(int, error);

        const ServerSettings settings{maxPlayers, singleplayer, true,
                                      QStringLiteral("Pmy  secret")};
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink(settings));
        Listener listener(server.get());

        RawTcp raw(listener.port());
        // A refused peer is closed, and an accepted one counts as one connection.
        QCOMPARE(raw.hello(hello), answer);
        if (error >= 0)
            QVERIFY(raw.isClosed());
        QCOMPARE(server->establishedCount(), error >= 0 ? 0 : 1);

        // A client's link reports the answer as its error code.
        std::unique_ptr<ConnectionSocketTcp> fresh(serverTcpLink(settings));
        Listener freshListener(fresh.get());
        // Splitting "-1 2 777 Pmy  secret" gives an empty field between the two spaces, so
        // mid(3).join gives back "Pmy  secret" unchanged.
        const QStringList fields = hello.split(QLatin1Char(' '));
        std::unique_ptr<ConnectionSocketTcp> client(clientTcpLink());
        QSignalSpy errors(client.get(), &ConnectionInterface::errorOccured);
        QSignalSpy established(client.get(), &ConnectionInterface::connectionEstablished);
        client->connectToServer(loopback, freshListener.port(), fields.at(1).toInt(),
                                fields.at(2).toInt(), fields.mid(3).join(QLatin1Char(' ')), -1);
        if (error >= 0) {
            // (The server's closing may be reported after the refusal.)
            WAIT_VERIFY(!errors.isEmpty());
            // The error's first argument is -1, because a refused client has no id yet.
            QCOMPARE(errors.first().at(0).toInt(), -1);
            QCOMPARE(errors.first().at(1).value<ConnectionInterface::ConnectionError>(),
                     ConnectionInterface::ConnectionError(error));
            QCOMPARE(established.size(), 0);
        } else {
            WAIT_COMPARE(established.size(), 1);
            QCOMPARE(established.first().at(0).toInt(), 0);
            // The host flag is true exactly when the answer ends with T.
            QCOMPARE(established.first().at(1).toBool(), answer.endsWith(QLatin1Char('T')));
            QCOMPARE(client->establishedCount(), 1);
        }
    }

    void repeatedHelloGetsTheSameAnswer()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp host(listener.port());
        // A second hello on the same connection gets the same answer and no new id.
        QCOMPARE(host.hello(QStringLiteral("-1 2 777 ")), QStringLiteral("0 T"));
        QCOMPARE(host.hello(QStringLiteral("-1 2 777 ")), QStringLiteral("0 T"));
        RawTcp player(listener.port());
        QCOMPARE(player.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
        // A repeat with other values changes nothing either.
        QCOMPARE(player.hello(QStringLiteral("-1 2 777 ")), QStringLiteral("1 F"));
        QCOMPARE(server->establishedCount(), 2);
        QCOMPARE(server->getPlayerCount(), 3);
        QCOMPARE(server->getHostConnId(), 0);
    }

    void hostedServerWaitsForItsHost()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        // With this set, every hello before the host's is refused with -2 and closed.
        server->setHostHelloFirst(true);
        Listener listener(server.get());

        RawTcp early(listener.port());
        QCOMPARE(early.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("-2 F"));
        QVERIFY(early.isClosed());

        RawTcp host(listener.port());
        QCOMPARE(host.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        RawTcp player(listener.port());
        QCOMPARE(player.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
    }

    void onlyTheHostStartsRestartsAndKicks()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp host(listener.port()), player(listener.port());
        QCOMPARE(host.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        QCOMPARE(player.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
        SignalLog log(server.get());
        QSignalSpy chat(server.get(), &ConnectionInterface::changedSMessage);
        QSignalSpy start(server.get(), &ConnectionInterface::changedSPlayerStart);
        QSignalSpy restart(server.get(), &ConnectionInterface::changedSPlayerRestart);
        QSignalSpy kick(server.get(), &ConnectionInterface::changedSPlayerKick);

        // None of these players' tags raises a signal of its own; the chat, sent last on the same
        // stream, shows that the two before it were handled and dropped.
        player.send(QStringLiteral("CSRT"), QStringLiteral("S"));
        player.send(QStringLiteral("CKCK"), QStringLiteral("0"));
        player.send(QStringLiteral("CMSG"), QStringLiteral("0 lobby"));
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(log.raised(), QStringList{"changedSMessage(int,int,QString)"});

        host.send(QStringLiteral("CSRT"), QStringLiteral("S"));
        WAIT_COMPARE(start.size(), 1);
        QCOMPARE(start.first().first().toInt(), 0);

        // The game start is needed because the restart is only taken while a game is running.
        server->sendGameStart(false, 0, 24, 3);
        QCOMPARE(player.content(QStringLiteral("SSRT")), QStringLiteral("0 24 3"));
        QCOMPARE(host.content(QStringLiteral("SSRT")), QStringLiteral("0 24 3"));
        log.clear();
        player.send(QStringLiteral("CRST"), QStringLiteral("R"));
        player.send(QStringLiteral("CKCK"), QStringLiteral("0"));
        player.send(QStringLiteral("CMSG"), QStringLiteral("0 game"));
        WAIT_COMPARE(chat.size(), 2);
        QCOMPARE(log.raised(), QStringList{"changedSMessage(int,int,QString)"});

        // The host's restart and kick both arrive; waiting for the kick, sent second, means the
        // restart has been handled too.
        host.send(QStringLiteral("CRST"), QStringLiteral("R"));
        host.send(QStringLiteral("CKCK"), QStringLiteral("1"));
        WAIT_COMPARE(kick.size(), 1);
        QCOMPARE(restart.size(), 1);
        QCOMPARE(restart.first().first().toInt(), 0);
        // The asking link's connection id, then the id to kick.
        QCOMPARE(kick.first().at(0).toInt(), server->getHostConnId());
        QCOMPARE(kick.first().at(1).toInt(), 1);
    }

    void hostLeavingShutsTheServerDown()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp host(listener.port()), stays(listener.port()), leaves(listener.port());
        QCOMPARE(host.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        QCOMPARE(stays.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
        QCOMPARE(leaves.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("2 F"));
        QSignalSpy left(server.get(), &ConnectionInterface::changedSPlayerDisconnect);
        QSignalSpy shutdown(server.get(), &ConnectionInterface::serverShutdown);

        // A player's leaving closes only its own connection.
        leaves.send(QStringLiteral("CDSC"), QStringLiteral("D"));
        QCOMPARE(stays.content(QStringLiteral("SDSC")), QStringLiteral("2"));
        QVERIFY(leaves.isClosed());
        QCOMPARE(server->establishedCount(), 2);
        QCOMPARE(shutdown.size(), 0);

        // The host leaving sends SSHD with its id 0 to every peer, closes all of them and raises
        // the shutdown signal once.
        host.send(QStringLiteral("CDSC"), QStringLiteral("D"));
        QCOMPARE(stays.content(QStringLiteral("SSHD")), QStringLiteral("0"));
        QCOMPARE(host.content(QStringLiteral("SSHD")), QStringLiteral("0"));
        QVERIFY(stays.isClosed());
        QVERIFY(host.isClosed());
        QCOMPARE(server->establishedCount(), 0);
        // Two departures are reported, the player's first and then the host's, id 0.
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(1).first().toInt(), 0);
        QCOMPARE(shutdown.size(), 1);
        QCOMPARE(shutdown.first().first().toInt(), 0);
    }

    void serverTagsFromAPlayerAreDropped_data()
    {
        // Each row is a tag meant for a server's clients or for the master server; a player
        // sending it must be ignored.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("content");

        QTest::newRow("hello answer") << QStringLiteral("SHI") << QStringLiteral("0 T");
        QTest::newRow("shutdown") << QStringLiteral("SSHD") << QStringLiteral("0");
        QTest::newRow("disconnect notice of another")
            << QStringLiteral("SDSC") << QStringLiteral("0");
        QTest::newRow("disconnect notice of the server's view")
            << QStringLiteral("SDSC") << QStringLiteral("1");
        QTest::newRow("kick notice") << QStringLiteral("SKCK") << QStringLiteral("0");
        QTest::newRow("server list")
            << QStringLiteral("MLS") << QStringLiteral("127.0.0.1:9 127.0.0.1:10");
        QTest::newRow("master online") << QStringLiteral("MON") << QStringLiteral("x");
        QTest::newRow("server info") << QStringLiteral("SIN") << QStringLiteral("a b c");
        QTest::newRow("player list")
            << QStringLiteral("SPLR") << QStringLiteral("0 A 0 2 1 B 1 2 -1  -1 0 -1  -1 0");
        QTest::newRow("game start") << QStringLiteral("SSRT") << QStringLiteral("0 12 3");
        QTest::newRow("undefined") << QStringLiteral("SLNE") << QStringLiteral("1");
    }

    void serverTagsFromAPlayerAreDropped()
    {
        QFETCH(QString, tag);
        QFETCH(QString, content);

        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp host(listener.port()), attacker(listener.port());
        QCOMPARE(host.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        QCOMPARE(attacker.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
        SignalLog log(server.get());
        QSignalSpy chat(server.get(), &ConnectionInterface::changedSMessage);

        // The chat sent after the tag, on the same stream, marks the point where the tag has been
        // handled; only the chat's signal may show up.
        attacker.send(tag, content);
        attacker.send(QStringLiteral("CMSG"), QStringLiteral("0 after"));
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(log.raised(), QStringList{"changedSMessage(int,int,QString)"});
        QCOMPARE(server->establishedCount(), 2);
        // Neither count grows, so no pending or probe record was opened by the tag.
        QCOMPARE(server->pendingCount(), 0);
        QCOMPARE(server->probeCount(), 0);

        // Both players are still served.
        server->relayChatMessage(false, 1, QStringLiteral("still here"));
        QCOMPARE(host.content(QStringLiteral("SMSG")), QStringLiteral("1 still here"));
        QCOMPARE(attacker.content(QStringLiteral("SMSG")), QStringLiteral("1 still here"));
        QVERIFY(!host.has(QStringLiteral("SSHD")) && !host.has(QStringLiteral("SDSC")));
    }

    void strangerCannotSkipThePassword()
    {
        const ServerSettings settings{4, false, true, QStringLiteral("Psecret")};
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink(settings));
        Listener listener(server.get());
        SignalLog log(server.get());

        RawTcp stranger(listener.port());
        // All four tags come before any hello and raise nothing; the wrong password then gets -3
        // and a closed connection.
        stranger.send(QStringLiteral("SHI"), QStringLiteral("0 T"));
        stranger.send(QStringLiteral("CPLR"), QStringLiteral("Eve -1 2  -1 0"));
        stranger.send(QStringLiteral("CMSG"), QStringLiteral("0 hi"));
        stranger.send(QStringLiteral("CSRT"), QStringLiteral("S"));
        QCOMPARE(stranger.hello(QStringLiteral("-1 1 777 Pguess")), QStringLiteral("-3 F"));
        QVERIFY(stranger.isClosed());
        QCOMPARE(log.raised(), QStringList());
        QCOMPARE(server->establishedCount(), 0);
        // No host was ever seated, so the host connection id stays -1.
        QCOMPARE(server->getHostConnId(), -1);
    }

    void malformedFieldsAreDropped_data()
    {
        // Each row breaks one rule: a too-short player entry, an out-of-range number, a chat
        // without text or with a bad first field, an input that is not exactly ten non-negative
        // integers, a kick id outside 0 to 3 or too large, or a resend that is not a number.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("content");

        QTest::newRow("players short") << QStringLiteral("CPLR") << QStringLiteral("Eve -1 2");
        QTest::newRow("players colour")
            << QStringLiteral("CPLR") << QStringLiteral("Eve 9 2  -1 0");
        QTest::newRow("players status")
            << QStringLiteral("CPLR") << QStringLiteral("Eve -1 70  -1 0");
        QTest::newRow("chat player") << QStringLiteral("CMSG") << QStringLiteral("5 hi");
        QTest::newRow("chat no text") << QStringLiteral("CMSG") << QStringLiteral("1");
        QTest::newRow("input nine")
            << QStringLiteral("CINP") << QStringLiteral("1 1 1 1 1 1 1 1 1");
        QTest::newRow("input eleven")
            << QStringLiteral("CINP") << QStringLiteral("1 1 1 1 1 1 1 1 1 1 1");
        QTest::newRow("input negative")
            << QStringLiteral("CINP") << QStringLiteral("1 1 1 1 1 1 1 1 1 -5");
        QTest::newRow("input not a number")
            << QStringLiteral("CINP") << QStringLiteral("1 1 1 1 1 1 1 1 1 1e3");
        QTest::newRow("kick outside ids") << QStringLiteral("CKCK") << QStringLiteral("4");
        QTest::newRow("kick none") << QStringLiteral("CKCK") << QStringLiteral("-1");
        QTest::newRow("kick huge")
            << QStringLiteral("CKCK") << QStringLiteral("99999999999999999999");
        QTest::newRow("resend not a number") << QStringLiteral("BRES") << QStringLiteral("x");
    }

    void malformedFieldsAreDropped()
    {
        QFETCH(QString, tag);
        QFETCH(QString, content);

        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp host(listener.port());
        QCOMPARE(host.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        // A game is started first so that the in-game tags CINP and BRES reach their field checks
        // instead of being dropped for the game state.
        server->sendGameStart(false, 0, 12, 3);
        QCOMPARE(host.content(QStringLiteral("SSRT")), QStringLiteral("0 12 3"));
        SignalLog log(server.get());
        QSignalSpy chat(server.get(), &ConnectionInterface::changedSMessage);

        host.send(tag, content);
        // A valid chat on the same stream marks the point where the bad message has been handled.
        host.send(QStringLiteral("CMSG"), QStringLiteral("0 after"));
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(log.raised(), QStringList{"changedSMessage(int,int,QString)"});
        // A malformed message is dropped without closing the host's connection.
        QCOMPARE(server->establishedCount(), 1);
    }

    // A probe request from a player must not close the player's record behind
    // the owner's back: the next hello would get the same client id.
    void playerCannotGiveUpItsIdByProbing()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        SignalLog log(server.get());

        RawTcp player(listener.port());
        QCOMPARE(player.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("0 F"));
        // The probe gets no SIN answer and the player stays connected.
        player.send(QStringLiteral("CIN"), QStringLiteral("I"));
        QVERIFY(!player.has(QStringLiteral("SIN")));
        QCOMPARE(server->establishedCount(), 1);

        RawTcp next(listener.port());
        // The next peer gets id 1, so id 0 is still held by the first player.
        QCOMPARE(next.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));
    }

    // A player whose stream breaks the frame format is reported lost at once.
    void brokenStreamEndsThePlayerAtOnce()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        QSignalSpy errors(server.get(), &ConnectionInterface::errorOccured);

        RawTcp player(listener.port());
        QCOMPARE(player.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("0 F"));
        // Raw bytes written straight to the socket, bypassing send, so they do not follow the
        // frame format.
        player.socket.write("CMSG 99999999 ");
        player.socket.flush();
        // Within 2000 ms the server reports ConnectionLost for client 0 and drops its connection.
        WAIT_COMPARE_WITHIN(errors.size(), 1, 2000);
        QCOMPARE(errors.first().at(0).toInt(), 0);
        QCOMPARE(errors.first().at(1).value<ConnectionInterface::ConnectionError>(),
                 ConnectionInterface::ConnectionLost);
        QCOMPARE(server->establishedCount(), 0);
    }

    void serverCleansNamesAndBoundsChat()
    {
        std::unique_ptr<ConnectionSocketTcp> server(serverTcpLink());
        Listener listener(server.get());
        RawTcp player(listener.port());
        QCOMPARE(player.hello(QStringLiteral("-1 2 -1 ")), QStringLiteral("0 F"));
        QSignalSpy players(server.get(), &ConnectionInterface::changedSPlayers);
        QSignalSpy chat(server.get(), &ConnectionInterface::changedSMessage);

        // Two entries, since the hello claimed two players: a name with a tab and a zero-width
        // space, and a name of 30 characters.
        player.send(QStringLiteral("CPLR"), QStringLiteral("A\tb\u200Bc -1 3 ") +
                                                QString(30, QLatin1Char('n')) +
                                                QStringLiteral(" 5 2"));
        WAIT_COMPARE(players.size(), 1);
        QCOMPARE(players.first().at(0).toInt(), 0);
        // Tab and zero-width space each become an underscore, and the 30-character name is cut to
        // 16.
        QCOMPARE(players.first().at(1).toStringList(),
                 (QStringList{QStringLiteral("A_b_c"), QString(16, QLatin1Char('n'))}));
        QCOMPARE(players.first().at(2).value<QList<int>>(), (QList<int>{-1, 5}));
        QCOMPARE(players.first().at(3).value<QList<int>>(), (QList<int>{3, 2}));

        // A 1000-character chat arrives cut to 200 characters.
        player.send(QStringLiteral("CMSG"), QStringLiteral("1 ") + QString(1000, QLatin1Char('x')));
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(chat.first().at(1).toInt(), 1);
        QCOMPARE(chat.first().at(2).toString().size(), 200);
    }

    void datagramHelloMustBelongToAPlayerConnection()
    {
        std::unique_ptr<ConnectionSocketTcp> tcp(serverTcpLink());
        Listener listener(tcp.get());
        auto *socket = new QUdpSocket;
        QVERIFY(socket->bind(loopback, 0));
        const quint16 udpPort = socket->localPort();
        std::unique_ptr<ConnectionUdp> udp(
            new ConnectionUdp(QStringLiteral("test"), 4, false, false, 0, true, hostServerId, false,
                              QString(), 3000, socket, LinkRole::GameServer, nullptr));
        ConnectionSocketTcp *tcpLink = tcp.get();
        // A datagram hello is accepted only if the stream link reports that the claimed client id
        // belongs to a player connection from the same address.
        udp->setClientIdCheck([tcpLink](int clientId, const QHostAddress &address) {
            return tcpLink->playersOfClient(clientId, address);
        });
        QSignalSpy input(udp.get(), &ConnectionInterface::changedSPlayerInput);
        QSignalSpy chat(udp.get(), &ConnectionInterface::changedSMessage);

        RawTcp a(listener.port()), b(listener.port());
        QCOMPARE(a.hello(QStringLiteral("-1 1 777 ")), QStringLiteral("0 T"));
        QCOMPARE(b.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("1 F"));

        const QHostAddress otherAddress(QStringLiteral("127.0.0.2"));
        RawUdp elsewhere(udpPort, otherAddress);
        // Skipped where the loopback alias cannot be bound, since the address check needs a second
        // address.
        if (elsewhere.socket.state() != QAbstractSocket::BoundState)
            QSKIP("cannot bind 127.0.0.2");
        // Refused with -2 in each case: id 1 from another address, id 3 that no stream connection
        // holds, and no claim at all.
        QCOMPARE(elsewhere.hello(QStringLiteral("1 1 -1 ")), QStringLiteral("-2 F"));
        RawUdp unestablished(udpPort);
        QCOMPARE(unestablished.hello(QStringLiteral("3 1 -1 ")), QStringLiteral("-2 F"));
        RawUdp unclaimed(udpPort);
        QCOMPARE(unclaimed.hello(QStringLiteral("-1 1 -1 ")), QStringLiteral("-2 F"));

        RawUdp ua(udpPort);
        QCOMPARE(ua.hello(QStringLiteral("0 1 777 ")), QStringLiteral("0 T"));
        RawUdp twice(udpPort);
        // Id 0 has already been taken by ua, so a second claim to it is refused.
        QCOMPARE(twice.hello(QStringLiteral("0 1 -1 ")), QStringLiteral("-2 F"));
        RawUdp ub(udpPort);
        QCOMPARE(ub.hello(QStringLiteral("1 1 -1 ")), QStringLiteral("1 F"));
        QCOMPARE(udp->establishedCount(), 2);

        // The refused peers are gone: what they send now reaches nobody.
        udp->sendGameStart(true, 0, 24, 3);
        QCOMPARE(ua.content(QStringLiteral("SSRT")), QStringLiteral("0 24 3"));
        QCOMPARE(ub.content(QStringLiteral("SSRT")), QStringLiteral("0 24 3"));
        const QString counters = QStringLiteral("1 0 0 0 0 0 0 0 0 0");
        elsewhere.send(QStringLiteral("CINP"), counters);
        twice.send(QStringLiteral("CINP"), counters);
        ub.send(QStringLiteral("CINP"), QStringLiteral("0 0 7 0 0 0 0 0 0 0"));
        WAIT_COMPARE(input.size(), 1);
        QCOMPARE(input.first().at(0).toInt(), 1);
        QCOMPARE(input.first().at(1).value<QList<int>>(),
                 (QList<int>{0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));

        // A dropped tag never counts: the numbered shutdown does not take number 2.
        ua.send(QStringLiteral("SSHD"), QStringLiteral("0"), 1);
        ua.send(QStringLiteral("CMSG"), QStringLiteral("0 numbered"), 1);
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(chat.first().at(0).toInt(), 0);
        QCOMPARE(udp->establishedCount(), 2);
        // The dropped SSHD ended nothing, and no input was added.
        QCOMPARE(input.size(), 1);
    }

    // Without a check, the claimed ids are ignored and lowest free ids are given: the claim of 2
    // gets 0, the claim of 0 gets 1.
    void datagramLinkWithoutCheckIgnoresClaims()
    {
        auto *socket = new QUdpSocket;
        QVERIFY(socket->bind(loopback, 0));
        const quint16 udpPort = socket->localPort();
        std::unique_ptr<ConnectionUdp> udp(
            new ConnectionUdp(QStringLiteral("test"), 4, false, false, 0, true, hostServerId, false,
                              QString(), 3000, socket, LinkRole::GameServer, nullptr));
        RawUdp a(udpPort), b(udpPort);
        QCOMPARE(a.hello(QStringLiteral("2 1 -1 ")), QStringLiteral("0 F"));
        QCOMPARE(b.hello(QStringLiteral("0 1 -1 ")), QStringLiteral("1 F"));
    }
};

QTEST_GUILESS_MAIN(TestDispatchHello)
#include "tst_dispatch_hello.moc"
