// How a connection ends, as the links report it in every order: a leave the
// player asked for ends silently (the main menu, or the program's end); the
// server ending the links unasked is a lost connection; a kick shows its own
// text whichever link brings its notice first.

#include "ClientSupport.h"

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
    // close by the server, "wait" the grace the TCP link's word is given.
    const QList<Row> rows{
        {"leave, answered on TCP", {"leave", "tcp:closed", "udp:closed"}, "menu"},
        {"leave, answered on UDP", {"leave", "udp:closed", "tcp:closed"}, "menu"},
        {"leave, answered on UDP only", {"leave", "udp:closed", "wait"}, "menu"},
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

QTEST_GUILESS_MAIN(TestClientEndings)
#include "tst_clientendings.moc"
