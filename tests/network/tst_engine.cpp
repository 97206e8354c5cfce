// The connection engine on a shared UDP socket: ids, the sequence check,
// serving resend requests, stored messages, timeouts, pings, disconnecting.

#include "EngineSupport.h"
#include "Waiting.h"

#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

using namespace engine_test;

using Error = ConnectionInterface::ConnectionError;

// Qt Test suite that drives UdpLink on a loopback UDP socket, with each Peer acting as a remote
// end that collects what the link writes to it. Each slot builds its own link, usually through
// Fixture, and puts a record into a chosen state and client id with shape(). It then calls one
// link method and reads the peer's messages along with the spied errorOccured and connectionClosed
// signals. Sending an unnumbered SSHD mark and reading with until("SSHD") collects everything
// written before the mark. A read with until("none", 50) ends in one extra entry when it times
// out, as the inline counts show.
class TestEngine : public QObject
{
    Q_OBJECT

private:
    // A link on a loopback socket with one peer record for `peer`.
    struct Fixture
    {
        Peer peer;
        UdpLink link{boundSocket()};
        QSignalSpy errors{&link, &ConnectionInterface::errorOccured};
        QSignalSpy closed{&link, &ConnectionInterface::connectionClosed};
        // Members initialize in declaration order, so both spies already watch the link when
        // addPeer runs, and info is looked up only after connId exists.
        int connId = link.addPeer(loopback, peer.port());
        ConnectionInfo *info = link.findConnection(connId);
    };

private slots:
    // QSignalSpy can only store and convert a ConnectionError argument, as value<Error>() does
    // below, once the type is registered.
    void initTestCase() { qRegisterMetaType<ConnectionInterface::ConnectionError>(); }

    void idsStartAtZeroAndRestart()
    {
        Peer a;
        Peer b;
        // Ids are handed out from 0 in order of adding. closeAllConnections empties the link and
        // restarts numbering, so b gets 0 the second time.
        UdpLink link(boundSocket());
        QCOMPARE(link.addPeer(loopback, a.port()), 0);
        QCOMPARE(link.addPeer(loopback, b.port()), 1);
        QCOMPARE(link.findPeer(loopback, b.port()), 1);
        // One peer, one key, whichever form its address comes in.
        QCOMPARE(link.findPeer(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), b.port()), 1);

        link.closeAllConnections();
        QCOMPARE(link.pendingCount() + link.establishedCount(), 0);
        QCOMPARE(link.findConnection(0), nullptr);
        QCOMPARE(link.addPeer(loopback, b.port()), 0);

        QUdpSocket spare;
        QVERIFY(spare.bind(loopback, 0));
        // dup gives the link its own descriptor, so spare closing its descriptor leaves it alone.
        // The refused accept returns -1 and uses no id, which is why a gets 1 next.
        QCOMPARE(link.acceptConnection(::dup(int(spare.socketDescriptor()))), -1);
        QCOMPARE(link.addPeer(loopback, a.port()), 1);
    }

    // Receive counter 5, send counter 12: the check and its resend requests
    // look at the receive side only.
    void sequenceCheck()
    {
        Fixture f;
        // The record is established with client id 3, which every PacketLoss error below carries.
        shape(f.link, f.connId, StateEstablished, 3);
        for (int i = 0; i < 5; ++i)
            f.info->incReceiveSequence();
        for (int i = 0; i < 12; ++i)
            f.info->incSendSequence();

        struct Step
        {
            int number;
            bool accepted;
            int resendRequest; // -1: none
            bool packetLoss;
        };
        // Trace from receive counter 5. A 6 is accepted, while 5 and 3 are old and dropped
        // quietly. An 8 opens a gap and requests a resend after 6. A 27, still inside that gap,
        // reports PacketLoss instead of a second request. A 7 and an 8 are accepted and bring the
        // counter to 8. A 28 opens a new gap and requests a resend after 8, and a 29 again reports
        // PacketLoss.
        const Step steps[] = {
            {6, true, -1, false}, {5, false, -1, false}, {3, false, -1, false},
            {8, false, 6, false}, {27, false, -1, true}, {7, true, -1, false},
            {8, true, -1, false}, {28, false, 8, false}, {29, false, -1, true},
        };
        for (const Step &step : steps) {
            const QByteArray what = "number " + QByteArray::number(step.number);
            QVERIFY2(f.link.checkSequence(f.connId, step.number) == step.accepted, what);
            // The unnumbered mark lets until() collect exactly what the check itself sent, so an
            // empty list proves that no request went out.
            f.link.sendContent(f.connId, false, QStringLiteral("SSHD"), QStringLiteral("mark"));
            const QList<ConnectionMessage> sent = f.peer.until(QStringLiteral("SSHD"));
            if (step.resendRequest < 0) {
                QVERIFY2(sent.isEmpty(), what);
            } else {
                QCOMPARE(sent.size(), 1);
                QCOMPARE(sent.first(), ConnectionMessage(QStringLiteral("BRES"),
                                                         QString::number(step.resendRequest), -1));
            }
            QCOMPARE(f.errors.size(), step.packetLoss ? 1 : 0);
            if (step.packetLoss) {
                const QList<QVariant> error = f.errors.takeFirst();
                QCOMPARE(error.at(0).toInt(), 3);
                QCOMPARE(error.at(1).value<Error>(), ConnectionInterface::PacketLoss);
            }
        }
        // PacketLoss neither advances the counter nor drops the record, and the send counter stays
        // at 12 throughout.
        QCOMPARE(f.info->getReceiveSequence(), 8);
        QCOMPARE(f.info->getSendSequence(), 12);
        QVERIFY(f.link.isEstablished(f.connId));

        // The request carries the current receive counter, 8.
        f.link.reportPacketLoss();
        QCOMPARE(f.peer.next().value_or(ConnectionMessage()),
                 ConnectionMessage(QStringLiteral("BRES"), QStringLiteral("8"), -1));
    }

    void resendRequestServing_data()
    {
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("request");
        QTest::addColumn<QList<int>>("resent");
        QTest::addColumn<bool>("packetLoss");

        // One row per outcome on the wire; the channel's own test has the
        // whole table of requests.
        QTest::newRow("last three") << 20 << 17 << QList<int>{18, 19, 20} << false;
        // A request names the last number the peer holds. With 17 of 20, messages 18 to 20 are
        // resent, and 20 of 20 sends nothing.
        QTest::newRow("nothing missing") << 20 << 20 << QList<int>{} << false;
        // Only the newest 20 messages are kept, so with 25 sent, messages 1 to 5 are gone. A
        // request after 0 cannot be served and reports PacketLoss for client 2 with nothing
        // resent.
        QTest::newRow("beyond twenty") << 25 << 0 << QList<int>{} << true;
    }

    void resendRequestServing()
    {
        QFETCH(int, sends);
        QFETCH(int, request);
        QFETCH(QList<int>, resent);
        QFETCH(bool, packetLoss);

        Fixture f;
        shape(f.link, f.connId, StateInGame, 2);
        for (int i = 0; i < sends; ++i)
            f.link.sendContent(f.connId, true, QStringLiteral("SMSG"), QString::number(i + 1));
        f.link.sendContent(f.connId, false, QStringLiteral("SSHD"), QStringLiteral("mark"));
        QCOMPARE(f.peer.until(QStringLiteral("SSHD")).size(), sends);
        QCOMPARE(f.info->getSentMessages().size(), qMin(sends, 20));

        f.link.serveResendRequest(f.connId, request);
        f.link.sendContent(f.connId, false, QStringLiteral("SSHD"), QStringLiteral("mark"));
        const QList<ConnectionMessage> got = f.peer.until(QStringLiteral("SSHD"));
        QCOMPARE(numbersOf(got), resent);
        for (const ConnectionMessage &message : got)
            QCOMPARE(message.getData(), QString::number(message.getNumber()));
        QCOMPARE(f.errors.size(), packetLoss ? 1 : 0);
        if (packetLoss)
            QCOMPARE(f.errors.first().at(0).toInt(), 2);
        // Resends reuse stored numbers, so the send counter still equals the number of sends.
        QCOMPARE(f.info->getSendSequence(), sends);
        QVERIFY(f.link.isEstablished(f.connId));
    }

    // A stranger's numbered junk ends only its own pending record.
    void strangerPacketLossStaysInside()
    {
        Fixture f;
        // The record from addPeer without shape() is removed silently by an out-of-line number,
        // and no error is emitted.
        QVERIFY(!f.link.checkSequence(f.connId, 40));
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(f.link.findConnection(f.connId), nullptr);

        // A record this side opened still reports, with -1.
        Peer server;
        // A record this side opened with connectToServer reports PacketLoss with client id -1 and
        // is kept.
        const int connId = f.link.connectToServer(loopback, server.port(), 1, -1, QString(), -1);
        QVERIFY(!f.link.checkSequence(connId, 40));
        QCOMPARE(f.errors.size(), 1);
        QCOMPARE(f.errors.first().at(0).toInt(), -1);
        QCOMPARE(f.errors.first().at(1).value<Error>(), ConnectionInterface::PacketLoss);
        QVERIFY(f.link.findConnection(connId));
    }

    // The stored hello at 0, 1, ..., 6 resend intervals; the seventh expiry
    // gives up. The resends are timed where the link writes them, against a
    // timer of the same interval in the same event loop: a loaded machine
    // makes both late alike.
    void storedMessageResendsSixTimes()
    {
        Timing timing = support::fastTiming();
        timing.resendInterval = 50;
        const int interval = timing.resendInterval;
        Peer server;
        QElapsedTimer clock;
        QList<qint64> sends;
        QList<qint64> beats;
        QUdpSocket *socket = boundSocket();
        // Each write on the socket is timestamped, so sends holds the time of every hello leaving
        // the link.
        connect(socket, &QIODevice::bytesWritten, this,
                [&sends, &clock] { sends.append(clock.elapsed()); });
        UdpLink link(socket, LinkRole::GameClient);
        link.setTiming(timing);
        QSignalSpy errors(&link, &ConnectionInterface::errorOccured);
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&beats, &clock] { beats.append(clock.elapsed()); });
        clock.start();
        const int connId = link.connectToServer(loopback, server.port(), 2, -1,
                                                QStringLiteral("Psecret word"), -1);
        // The beat starts right after the first hello, so beat i-1 fires about when resend i is
        // due.
        beat.start(interval);
        QCOMPARE(sends.size(), 1); // at once
        // The hello repeats the connectToServer arguments in order, with the string last.
        const ConnectionMessage hello(QStringLiteral("CHI"), QStringLiteral("-1 2 -1 Psecret word"),
                                      -1);
        int arrivals = 0;
        // Polling with a 1 ms wait keeps events flowing until the link gives up, bounded at 200
        // intervals, that is 10 s.
        while (errors.isEmpty() && clock.elapsed() < 200 * interval) {
            if (const auto message = server.next(1)) {
                QCOMPARE(*message, hello);
                ++arrivals;
            }
        }
        QCOMPARE(errors.size(), 1);
        const qint64 failedAt = clock.elapsed();
        beat.stop();

        // One hello at once plus six resends makes 7.
        QCOMPARE(arrivals, 7);
        QCOMPARE(sends.size(), 7);
        for (int i = 1; i < sends.size(); ++i) {
            // Never early (the timer may fire each time up to a twentieth of
            // its interval early)...
            QVERIFY2(sends.at(i) >= i * interval * 9 / 10, QByteArray::number(sends.at(i)));
            // ... nor later than the i-th beat of the same interval.
            QVERIFY2(i <= beats.size() && qAbs(sends.at(i) - beats.at(i - 1)) <= interval / 2,
                     qPrintable(QStringLiteral("resend %1 at %2 ms, beat at %3 ms")
                                    .arg(i)
                                    .arg(sends.at(i))
                                    .arg(beats.value(i - 1, -1))));
        }
        // The seventh expiry is due at 350 ms, and 50 × 33 / 5 = 330 ms leaves room for the timer
        // firing early.
        QVERIFY2(failedAt >= interval * 33 / 5, QByteArray::number(failedAt));
        QCOMPARE(errors.first().at(0).toInt(), -1);
        QCOMPARE(errors.first().at(1).value<Error>(), ConnectionInterface::ConnectionLost);
        QCOMPARE(link.findConnection(connId), nullptr);
        // After giving up, nothing more is sent for two intervals.
        QVERIFY(!server.next(2 * interval));
    }

    // The count belongs to the record: a second stored message gets what is left.
    void resendCountIsShared()
    {
        Fixture f;
        f.info->setOutgoing(true);
        // Four of the record's six resends are used up before the message is stored.
        for (int i = 0; i < 4; ++i)
            f.info->incResendCount();
        f.link.storeAndSend(f.connId, QStringLiteral("CLS"), QString());
        // The interval is shortened after the first send, so only the resends speed up.
        f.info->getResendTimer()->setInterval(5);
        WAIT_COMPARE(f.errors.size(), 1);
        // The entries are the first CLS, the two resends left in the count, and the timeout entry.
        QCOMPARE(f.peer.until(QStringLiteral("none"), 50).size(), 1 + 2 + 1); // + TIMEOUT
    }

    void timeoutByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("clientId");
        QTest::addColumn<int>("error"); // -1: none
        QTest::addColumn<bool>("closedSignal");

        // None and New records time out silently. Established and InGame records report TimedOut
        // with their client id. A Disconnecting record emits connectionClosed only if it has a
        // client id, which the stranger row with -1 lacks.
        QTest::newRow("none") << int(StateNone) << 1 << -1 << false;
        QTest::newRow("new") << int(StateNew) << -1 << -1 << false;
        QTest::newRow("established")
            << int(StateEstablished) << 1 << int(ConnectionInterface::TimedOut) << false;
        QTest::newRow("in game") << int(StateInGame) << 1 << int(ConnectionInterface::TimedOut)
                                 << false;
        QTest::newRow("disconnecting") << int(StateDisconnecting) << 1 << -1 << true;
        QTest::newRow("disconnecting stranger") << int(StateDisconnecting) << -1 << -1 << false;
    }

    void timeoutByState()
    {
        QFETCH(int, state);
        QFETCH(int, clientId);
        QFETCH(int, error);
        QFETCH(bool, closedSignal);

        Fixture f;
        shape(f.link, f.connId, state, clientId);
        // A 1 ms timeout forces expiry on the next event loop pass.
        f.info->getTimeoutTimer()->start(1);
        WAIT_COMPARE(f.link.findConnection(f.connId), nullptr);
        QCOMPARE(f.errors.size(), error < 0 ? 0 : 1);
        if (error >= 0) {
            QCOMPARE(f.errors.first().at(0).toInt(), clientId);
            QCOMPARE(int(f.errors.first().at(1).value<Error>()), error);
        }
        QCOMPARE(f.closed.size(), closedSignal ? 1 : 0);
        if (closedSignal)
            QCOMPARE(f.closed.first().at(0).toInt(), clientId);
    }

    // A closed record's timers never fire for a later record with its id.
    void closedRecordStaysSilent()
    {
        Fixture f;
        shape(f.link, f.connId, StateEstablished, 1);
        f.link.storeAndSend(f.connId, QStringLiteral("CTS"), QString());
        // Both timers are due almost at once. closeAllConnections must stop them before they fire.
        f.info->getResendTimer()->setInterval(1);
        f.info->getTimeoutTimer()->start(1);
        f.link.closeAllConnections();
        const int reused = f.link.addPeer(loopback, f.peer.port());
        QCOMPARE(reused, f.connId);
        // Even with 1 ms timers, the peer hears only the CTS sent before closing.
        QCOMPARE(f.peer.until(QStringLiteral("none"), 50).size(), 2); // the first CTS, TIMEOUT
        // The reused id stays in the link, and no stale timer touches it.
        QVERIFY(f.link.findConnection(reused));
        QVERIFY(f.errors.isEmpty());
    }

    void pingLists()
    {
        Peer a;
        Peer b;
        UdpLink link(boundSocket(), LinkRole::GameServer, 20);
        shape(link, link.addPeer(loopback, a.port()), StateEstablished, 1);
        ConnectionInfo *leaving =
            shape(link, link.addPeer(loopback, b.port()), StateEstablished, 2);
        // Client 2 leaves holding a known ping of 40.
        leaving->setPing(40);
        leaving->setState(StateDisconnecting);

        // The lambda reads whatever arrives within a second, without asking, and turns it into one
        // space-separated string.
        auto pings = [&a]() {
            std::optional<ConnectionMessage> message = a.next(1000);
            return message ? message->getType() + QLatin1Char(' ') + message->getData()
                           : QStringLiteral("nothing");
        };
        const QStringList first = pings().split(QLatin1Char(' '));
        // The string holds SPNG followed by one id/ping pair per client, so two clients give 5
        // words. An id at an odd position confirms that the pairs line up.
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.first(), QStringLiteral("SPNG"));
        QCOMPARE(first.indexOf(QStringLiteral("1")) % 2, 1);
        QCOMPARE(first.at(first.indexOf(QStringLiteral("1")) + 1), QStringLiteral("999"));
        QCOMPARE(first.at(first.indexOf(QStringLiteral("2")) + 1), QStringLiteral("40"));
        // Reporting a disconnecting client's ping resets it to -1, so the next list shows -1,
        // while client 1, never measured, stays at 999.
        QCOMPARE(leaving->getPing(), -1);
        const QStringList second = pings().split(QLatin1Char(' '));
        QCOMPARE(second.at(second.indexOf(QStringLiteral("1")) + 1), QStringLiteral("999"));
        QCOMPARE(second.at(second.indexOf(QStringLiteral("2")) + 1), QStringLiteral("-1"));
    }

    void disconnectOneClient()
    {
        Fixture f;
        Peer other;
        shape(f.link, f.connId, StateEstablished, 1);
        const int otherId = f.link.addPeer(loopback, other.port());
        shape(f.link, otherId, StateInGame, 2);

        // Client 3 does not exist, so nothing happens.
        f.link.disconnectClient(3, false);
        f.link.disconnectClient(1, false);
        // The record is removed at once, and SDSC with the leaving client's id goes to it and to
        // the other client.
        QCOMPARE(f.link.findConnection(f.connId), nullptr);
        // A second call for a removed client sends nothing, so each list holds just the notice and
        // the timeout entry.
        f.link.disconnectClient(1, false);
        const QList<ConnectionMessage> toLeaving = f.peer.until(QStringLiteral("none"), 50);
        const QList<ConnectionMessage> toOther = other.until(QStringLiteral("none"), 50);
        const ConnectionMessage notice(QStringLiteral("SDSC"), QStringLiteral("1"), -1);
        QCOMPARE(toLeaving.size(), 2);
        QCOMPARE(toLeaving.first(), notice);
        QCOMPARE(toOther.size(), 2);
        QCOMPARE(toOther.first(), notice);

        // A peer already leaving is left alone.
        f.link.findConnection(otherId)->setState(StateDisconnecting);
        // Disconnecting a peer already in StateDisconnecting changes nothing.
        f.link.disconnectClient(2, false);
        QVERIFY(f.link.findConnection(otherId));
        QVERIFY(f.errors.isEmpty() && f.closed.isEmpty());
    }

    // Nobody answers the disconnect request: after the forced-disconnect time
    // the link is empty.
    void gentleDisconnectIsForced()
    {
        Fixture f;
        const Timing timing = support::fastTiming();
        f.link.setTiming(timing);
        shape(f.link, f.connId, StateInGame, 0);
        Peer stranger;
        const int strangerId = f.link.addPeer(loopback, stranger.port());
        QElapsedTimer clock;
        clock.start();
        // A gentle disconnect of everyone moves every record, the stranger included, into
        // StateDisconnecting, and sends CDSC "D" to the in-game peer.
        f.link.disconnectClient(-1, false);
        QCOMPARE(f.info->getState(), int(StateDisconnecting));
        QCOMPARE(f.link.findConnection(strangerId)->getState(), int(StateDisconnecting));
        QCOMPARE(f.peer.next(500).value_or(ConnectionMessage()),
                 ConnectionMessage(QStringLiteral("CDSC"), QStringLiteral("D"), -1));

        QVERIFY(f.closed.wait(20 * timing.forcedDisconnect));
        // The close may come no sooner than 94% of the forced-disconnect time.
        QVERIFY2(clock.elapsed() >= timing.forcedDisconnect * 47 / 50,
                 QByteArray::number(clock.elapsed()));
        QCOMPARE(f.closed.size(), 1);
        // The closing signal carries -1 for all clients, not the single record's client id 0.
        QCOMPARE(f.closed.first().at(0).toInt(), -1);
        QCOMPARE(f.link.establishedCount() + f.link.pendingCount() + f.link.probeCount(), 0);
        // Once the link is empty, numbering restarts at 0.
        QCOMPARE(f.link.getNextConnId(), 0);
    }

    void disconnectAllImmediately()
    {
        Fixture f;
        shape(f.link, f.connId, StateEstablished, 0);
        f.info->setPlayerCount(1);
        // An immediate disconnect of everyone drops every record and its players at once, with no
        // signal.
        f.link.disconnectClient(-1, true);
        QCOMPARE(f.link.establishedCount() + f.link.pendingCount(), 0);
        QCOMPARE(f.link.getPlayerCount(), 0);
        QVERIFY(f.errors.isEmpty() && f.closed.isEmpty());
        // The one entry is until's timeout, so nothing reached the peer.
        QCOMPARE(f.peer.until(QStringLiteral("none"), 50).size(), 1); // nothing sent
    }
};

// The suite needs an event loop but no GUI. The moc include is required because a Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
