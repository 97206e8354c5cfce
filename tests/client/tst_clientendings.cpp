// How a connection ends, as the links report it in every order: a leave the
// player asked for ends silently (the main menu, or the program's end); the
// server ending the links unasked is a lost connection; a kick shows its own
// text whichever link brings its notice first. The grace the TCP link's word
// is given after the UDP link ended, against real delays.

#include "ClientSupport.h"

#include <QElapsedTimer>

namespace {

constexpr int ownId = 1;
// Short, so that a row that waits for it takes little time.
constexpr int graceMs = 50;

const QString lostText = QStringLiteral("The connection to the server was lost.");
const QString kickText = QStringLiteral("You have been kicked by the server.");

} // namespace

class TestClientEndings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endings_data();
    void endings();
    void tcpNoticeGrace_data();
    void tcpNoticeGrace();
};

void TestClientEndings::endings_data()
{
    QTest::addColumn<QString>("stage");  // "lobby" or "game"
    QTest::addColumn<bool>("host");      // the player hosts the server
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("outcome"); // "menu", "quit", "lost" or "kicked"

    struct Row
    {
        const char *name;
        QStringList events;
        const char *outcome;
    };
    // "udp:closed" and "tcp:closed" are a link's disconnect notice naming
    // this client, "...:kick" its kick notice, "tcp:lost" the TCP link's
    // close by the server, "wait" the grace the TCP link's word is given,
    // "ended" the connection over by then (a leave waits for no grace).
    const QList<Row> rows{
        {"leave, answered on TCP", {"leave", "tcp:closed", "udp:closed"}, "menu"},
        {"leave, answered on UDP", {"leave", "udp:closed", "tcp:closed"}, "menu"},
        {"leave, answered on UDP only", {"leave", "udp:closed", "ended"}, "menu"},
        {"exit, answered on UDP", {"exit", "udp:closed", "tcp:closed"}, "quit"},
        {"server's notice on TCP", {"tcp:closed", "udp:closed"}, "lost"},
        {"server's notice on UDP, then on TCP", {"udp:closed", "tcp:closed"}, "lost"},
        {"server's notice on UDP, then TCP closed", {"udp:closed", "tcp:lost"}, "lost"},
        {"server's notice on UDP, TCP silent", {"udp:closed", "wait"}, "lost"},
        {"kick on TCP, then UDP's notice", {"tcp:kick", "udp:closed", "udp:kick"}, "kicked"},
        {"kick on UDP, then TCP's", {"udp:kick", "tcp:kick", "tcp:closed"}, "kicked"},
        {"UDP's notice, then kick on TCP", {"udp:closed", "tcp:kick", "tcp:closed"}, "kicked"},
        {"UDP's notice and kick, TCP silent", {"udp:kick", "udp:closed", "wait"}, "kicked"},
    };
    for (const char *stage : {"lobby", "game"}) {
        for (const Row &row : rows) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(stage, row.name)))
                << stage << false << row.events << row.outcome;
        }
    }
    // The player's own server stops with a game that is lost.
    QTest::newRow("host: server's notice on UDP, then on TCP")
        << "game" << true << QStringList{"udp:closed", "tcp:closed"} << "lost";
    QTest::newRow("host: server's notice on UDP, TCP silent")
        << "game" << true << QStringList{"udp:closed", "wait"} << "lost";
}

void TestClientEndings::endings()
{
    QFETCH(QString, stage);
    QFETCH(bool, host);
    QFETCH(QStringList, events);
    QFETCH(QString, outcome);

    FakeClient fake(false, graceMs);
    FakeLink &tcp = *fake.fakes.tcp;
    FakeLink &udp = *fake.fakes.udp;
    if (host)
        fake.hostLocal(ownId);
    else
        fake.connect(ownId);
    fake.list({{0, "Ann", GamePlayer::Connected}, {ownId, "Me", GamePlayer::Connected}});
    if (stage == "game") {
        fake.list({{0, "Ann", GamePlayer::Playing}, {ownId, "Me", GamePlayer::Playing}});
        Q_EMIT udp.changedCGameStart(-1, 24, 0);
        QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    }

    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy chat(&fake.client, &Client::resetChat);
    QSignalSpy stopped(&fake.client, &Client::stopPlayTime);
    for (const QString &event : events) {
        using CI = ConnectionInterface;
        if (event == "leave") {
            fake.client.endGame();
            base.clear();
        } else if (event == "exit") {
            fake.client.endProgramm();
            base.clear();
        } else if (event == "udp:closed") {
            Q_EMIT udp.connectionClosed(ownId);
        } else if (event == "tcp:closed") {
            Q_EMIT tcp.connectionClosed(ownId);
        } else if (event == "udp:kick") {
            Q_EMIT udp.changedCPlayerKick(ownId);
        } else if (event == "tcp:kick") {
            Q_EMIT tcp.changedCPlayerKick(ownId);
        } else if (event == "tcp:lost") {
            Q_EMIT tcp.errorOccured(-1, CI::ConnectionLost);
        } else if (event == "wait") {
            QTRY_COMPARE_WITH_TIMEOUT(fake.client.getStatus(), GamePlayer::NotConnected, 5000);
        } else if (event == "ended") {
            QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
        } else {
            QFAIL(qPrintable("unknown event " + event));
        }
    }
    // Whatever else comes later (a late copy, the grace's end) changes nothing.
    QTest::qWait(4 * graceMs);
    Q_EMIT udp.connectionClosed(ownId);
    Q_EMIT tcp.changedCPlayerKick(ownId);

    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(tcp.named("disconnectClient").last(), "disconnectClient -1 T");
    QCOMPARE(udp.named("disconnectClient").last(), "disconnectClient -1 T");
    QVERIFY(!stopped.isEmpty());
    QVERIFY(!fake.hostedServerRuns());
    if (outcome == "quit") {
        QCOMPARE(fake.quits, QList<int>{0});
        QCOMPARE(errors.count(), 0);
        return;
    }
    QVERIFY(fake.quits.isEmpty());
    QCOMPARE(chat.count(), 1);
    if (outcome == "menu") {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiMainMenu, QString()}}));
        return;
    }
    // An error shown with leaveGame: the GUI falls back to the main menu under it.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0), (QList<QVariant>{outcome == "lost" ? lostText : kickText, true}));
}

void TestClientEndings::tcpNoticeGrace_data()
{
    QTest::addColumn<int>("grace"); // ms; -1: the program's own
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("error"); // the one error shown; empty: none
    QTest::addColumn<bool>("connected"); // a connection is up at the end

    // The UDP link ends first ("udp:closed", which starts the grace). "pause
    // N" lets N ms pass; the TCP word that follows must still decide.
    // "wait" waits for the grace to end the connection as lost: not before
    // the grace, and within the test's bound. "rejoin" connects again into
    // the lobby, and "past" lets twice the grace pass from the UDP close: the
    // new connection must not be ended by the old one's grace.
    constexpr int grace = 250;
    QTest::newRow("TCP's kick, late but inside the grace")
        << grace << QStringList{"udp:closed", "pause 20", "tcp:kick"} << kickText << false;
    QTest::newRow("TCP silent past the grace")
        << grace << QStringList{"udp:closed", "wait"} << lostText << false;
    QTest::newRow("TCP's kick after the grace")
        << grace << QStringList{"udp:closed", "wait", "tcp:kick"} << lostText << false;
    // The program's own grace: a TCP word 100 ms behind the UDP notice is
    // usual on a loaded path, so the grace lasts at least half a second, and
    // a silent TCP link holds the player at most the test's bound.
    QTest::newRow("program's grace: TCP's kick 100 ms late")
        << -1 << QStringList{"udp:closed", "pause 100", "tcp:kick"} << kickText << false;
    QTest::newRow("program's grace: TCP silent")
        << -1 << QStringList{"udp:closed", "wait"} << lostText << false;
    QTest::newRow("rejoin after the kick")
        << grace << QStringList{"udp:closed", "tcp:kick", "rejoin", "past"} << kickText << true;
    QTest::newRow("rejoin after TCP's notice")
        << grace << QStringList{"udp:closed", "tcp:closed", "rejoin", "past"} << lostText << true;
    QTest::newRow("rejoin after a leave")
        << grace << QStringList{"udp:closed", "leave", "tcp:closed", "rejoin", "past"} << QString()
        << true;
}

void TestClientEndings::tcpNoticeGrace()
{
    QFETCH(int, grace);
    QFETCH(QStringList, events);
    QFETCH(QString, error);
    QFETCH(bool, connected);
    // The test's own figures for the program's grace, so that one far too
    // short or too long is caught whatever its value: it gives the TCP link
    // at least leastGrace, and a TCP link that says nothing holds the player
    // at most holdBound.
    constexpr int leastGrace = 500;
    constexpr qint64 holdBound = 10000;

    FakeClient fake(false, grace);
    // What the grace must last at least; "past" waits out twice the real one.
    const int least = grace >= 0 ? grace : leastGrace;
    const int effective = grace >= 0 ? grace : ClientEnvironment().tcpNoticeGraceMs;
    FakeLink &tcp = *fake.fakes.tcp;
    FakeLink &udp = *fake.fakes.udp;
    fake.connect(ownId);
    fake.list({{0, "Ann", GamePlayer::Connected}, {ownId, "Me", GamePlayer::Connected}});

    QSignalSpy errors(&fake.client, &Client::displayError);
    QElapsedTimer sinceUdpClosed;
    for (const QString &event : events) {
        if (event == "udp:closed") {
            sinceUdpClosed.start();
            Q_EMIT udp.connectionClosed(ownId);
            QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
        } else if (event.startsWith("pause ")) {
            QTest::qWait(event.section(' ', 1).toInt());
            if (fake.client.getStatus() == GamePlayer::NotConnected) {
                const qint64 waited = sinceUdpClosed.elapsed();
                // Coarse timers may fire 5 % early.
                QVERIFY2(waited >= least * 95 / 100,
                         qPrintable(QStringLiteral("the grace ended after %2 ms, before its %1 ms")
                                        .arg(least)
                                        .arg(waited)));
                QSKIP("this run was held up longer than the grace: the late word is not judged");
            }
        } else if (event == "wait") {
            QTRY_COMPARE_WITH_TIMEOUT(fake.client.getStatus(), GamePlayer::NotConnected,
                                      int(holdBound));
            const qint64 waited = sinceUdpClosed.elapsed();
            QVERIFY2(waited >= least * 95 / 100,
                     qPrintable(QStringLiteral("the grace ended after %2 ms, before its %1 ms")
                                    .arg(least)
                                    .arg(waited)));
        } else if (event == "tcp:kick") {
            Q_EMIT tcp.changedCPlayerKick(ownId);
        } else if (event == "tcp:closed") {
            Q_EMIT tcp.connectionClosed(ownId);
        } else if (event == "leave") {
            fake.client.endGame();
        } else if (event == "rejoin") {
            QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
            fake.connect(ownId);
        } else if (event == "past") {
            QTest::qWait(int(std::max<qint64>(0, 2 * effective - sinceUdpClosed.elapsed())));
        } else {
            QFAIL(qPrintable("unknown event " + event));
        }
    }

    QCOMPARE(fake.client.getStatus(),
             connected ? GamePlayer::Connected : GamePlayer::NotConnected);
    QCOMPARE(firstStrings(errors), error.isEmpty() ? QStringList{} : QStringList{error});
}

QTEST_GUILESS_MAIN(TestClientEndings)
#include "tst_clientendings.moc"
