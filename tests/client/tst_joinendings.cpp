// A join that ends before the lobby, at any step (nothing answered yet, or
// the TCP hello answered and the UDP hello not) and however (a link's error
// of any number, a link closed, the server's notice, a kick, the grace after
// the UDP link's notice), from each place a join starts: judged on the
// screens the player is left with, and on Escape.

#include "ClientSupport.h"

#include "client/ClientTexts.h"
#include "gui/GuiStateStack.h"
#include "model/GameConstants.h"

namespace {

constexpr int ownId = 1;
// Short, so that the rows that wait for it take little time.
constexpr int graceMs = 50;

const QString lostText = QStringLiteral("The connection to the server was lost.");
const QString kickText = QStringLiteral("You have been kicked by the server.");
const QString shutdownText = QStringLiteral("The server was shut down.");

// The window's screens, driven by the Client's signals as the main window
// wires them, and Escape as the window takes it on a message screen.
struct Screens
{
    explicit Screens(Client &client) : client(client)
    {
        stack.setBase(GuiMainMenu, QString());
        QObject::connect(&client, &Client::setGuiBaseState, &context,
                         [this](GuiState state, const QString &text) { stack.setBase(state, text); });
        QObject::connect(&client, &Client::setGuiTopState, &context,
                         [this](GuiState state, const QString &text) { stack.setTop(state, text); });
        QObject::connect(&client, &Client::setGuiLastState, &context,
                         [this] { stack.popClientScreen(); });
        QObject::connect(&client, &Client::displayError, &context,
                         [this](const QString &text, bool leaveGame) {
                             stack.showError(text, leaveGame);
                         });
        QObject::connect(&client, &Client::resetGui, &context,
                         [this](bool resetPlayers) {
                             if (resetPlayers)
                                 stack.resetToBase();
                         });
    }

    // A menu opens a screen.
    void open(const QList<int> &states)
    {
        for (int state : states)
            stack.push(GuiState(state), true);
    }

    // Escape on a message screen: an error is taken away with its text; any
    // other message screen gives up what it waits for.
    void escape()
    {
        if (stack.top() != GuiMessage)
            return;
        if (stack.errorShown) {
            stack.pop(true);
            stack.removeLastMessage();
        } else {
            client.abortAction();
        }
    }

    QList<int> states() const
    {
        QList<int> result;
        for (GuiState state : stack.guiStates)
            result.append(state);
        return result;
    }

    Client &client;
    QObject context;
    GuiStateStack stack{[](GuiState, bool) {}};
};

ServerData *serverEntry(const QString &address, int port, bool password = false)
{
    return new ServerData(applicationVersion, address, QStringLiteral("Den"), port, false,
                          password, 1, 4, 10, QString(), nullptr);
}

} // namespace

class TestJoinEndings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinEndings_data();
    void joinEndings();
};

void TestJoinEndings::joinEndings_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("tcpAnswered"); // else nothing of the join was answered
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("error"); // %1: the server; empty: no error is shown

    // Where a join starts, and the screens beneath its message screen.
    struct Ending
    {
        const char *name;
        bool tcpAnswered;
        QStringList events;
        QString error;
    };
    const QString notFound = QStringLiteral("The server '%1' could not be found.");
    const QList<Ending> endings{
        {"TCP hello unanswered", false, {"tcp:error 5"}, lostText},
        {"TCP hello: link not initialized", false, {"tcp:error 0"},
         "The connection could not be initialized."},
        {"TCP hello: not found", false, {"tcp:error 1"}, notFound},
        {"TCP hello: server id refused", false, {"tcp:error 2"}, notFound},
        {"TCP hello: full", false, {"tcp:error 3"}, "The server '%1' is already full."},
        {"TCP hello: password refused", false, {"tcp:error 4"},
         "The server '%1' did not accept your password."},
        {"TCP hello timed out", false, {"tcp:error 6"}, lostText},
        {"TCP hello: packet loss", false, {"tcp:error 7"}, lostText},
        {"TCP hello: an error of no known number", false, {"tcp:error 99"}, QString()},
        {"UDP hello unanswered", true, {"udp:error 5"}, lostText},
        {"UDP hello: full", true, {"udp:error 3"}, "The server '%1' is already full."},
        {"TCP timed out", true, {"tcp:error 6"}, lostText},
        {"TCP closed by the server", true, {"tcp:error 5"}, lostText},
        {"TCP's disconnect notice", true, {"tcp:closed"}, lostText},
        {"UDP's disconnect notice, TCP silent", true, {"udp:closed", "wait"}, lostText},
        {"UDP's disconnect notice, then TCP's", true, {"udp:closed", "tcp:closed"}, lostText},
        {"server's shutdown notice", true, {"tcp:shutdown"}, shutdownText},
        {"kicked", true, {"tcp:kick"}, kickText},
    };
    for (const char *route : {"join form", "local game"}) {
        for (const Ending &ending : endings) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(route, ending.name)))
                << route << ending.tcpAnswered << ending.events << ending.error;
        }
    }
    for (const char *route : {"server browser", "password prompt"}) {
        for (const Ending &ending : {endings.at(0), endings.at(9), endings.at(16)}) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(route, ending.name)))
                << route << ending.tcpAnswered << ending.events << ending.error;
        }
    }
}

// A join that ends before the lobby, at any step and however, ends as a
// refused join: the message screen goes with the connecting text, the error
// (if any) is shown over the screen the join started from and leaves no
// game, and Escape takes the error away to that screen. Nothing that comes
// later brings anything back.
void TestJoinEndings::joinEndings()
{
    QFETCH(QString, route);
    QFETCH(bool, tcpAnswered);
    QFETCH(QStringList, events);
    QFETCH(QString, error);

    FakeClient fake(false, graceMs);
    FakeLink &tcp = *fake.fakes.tcp;
    FakeLink &udp = *fake.fakes.udp;
    Client &client = fake.client;
    Screens screens(client);
    QSignalSpy errors(&client, &Client::displayError);

    const QString address = QStringLiteral("10.0.0.1:4000");
    const auto answerProbe = [&](bool password) {
        Q_EMIT fake.fakes.master->changedCNewServer(-1, serverEntry("10.0.0.1", 4000, password));
    };
    QList<int> start; // the screens the join started from
    if (route == "join form" || route == "password prompt") {
        start = {GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu};
        screens.open({GuiMultiplayerMenu, GuiJoinMenu, GuiMessage});
        client.joinGame(false, address, true, QString());
        if (route == "password prompt") {
            // The server asks for a password: the prompt takes the message
            // screen's place, and joins with the password typed.
            answerProbe(true);
            start.append(GuiPasswordMenu);
            QCOMPARE(screens.states(), start);
            screens.open({GuiMessage});
            client.joinGame(false, QStringLiteral("USEOLDONE"), true, QStringLiteral("Psecret"));
        }
        answerProbe(false);
    } else if (route == "server browser") {
        start = {GuiMainMenu, GuiMultiplayerMenu, GuiServerlist};
        screens.open({GuiMultiplayerMenu, GuiServerlist, GuiMessage});
        client.joinGame(false, address, false, QString());
        answerProbe(false);
    } else {
        // A local game is hosted from the main menu and joined at once.
        start = {GuiMainMenu};
        screens.open({GuiMessage});
        client.hostGame(QStringLiteral("Local"), 0, 2, true, false, false, false, QString());
        QTRY_VERIFY(!tcp.named(QStringLiteral("connectToServer")).isEmpty());
    }
    QCOMPARE(tcp.named(QStringLiteral("connectToServer")).size(), 1);
    QCOMPARE(client.getStatus(), GamePlayer::Connecting);
    QVERIFY(!screens.stack.messages.first().isEmpty()); // "Connecting to ...", "Starting server..."
    if (tcpAnswered) {
        Q_EMIT tcp.connectionEstablished(ownId, route == "local game");
        QCOMPARE(udp.named(QStringLiteral("connectToServer")).size(), 1);
        QCOMPARE(client.getStatus(), GamePlayer::Connecting);
    }
    QCOMPARE(screens.states(), start + QList<int>{GuiMessage});

    for (const QString &event : events) {
        using CI = ConnectionInterface;
        const QStringList words = event.split(' ');
        FakeLink &link = event.startsWith("tcp") ? tcp : udp;
        const QString what = words.first().section(':', 1);
        if (what == "error")
            Q_EMIT link.errorOccured(-1, CI::ConnectionError(words.value(1).toInt()));
        else if (what == "closed")
            Q_EMIT link.connectionClosed(ownId);
        else if (what == "shutdown")
            Q_EMIT link.serverShutdown(0);
        else if (what == "kick")
            Q_EMIT link.changedCPlayerKick(ownId);
        else if (event == "wait")
            QTRY_COMPARE_WITH_TIMEOUT(client.getStatus(), GamePlayer::NotConnected, 5000);
        else
            QFAIL(qPrintable("unknown event " + event));
    }

    QCOMPARE(client.getStatus(), GamePlayer::NotConnected);
    QVERIFY(!fake.hostedServerRuns());
    QVERIFY(!ClientInspector::joinPending(client));
    // The connecting text went with its screen.
    QCOMPARE(screens.stack.messages.first(), QString());
    const QString server =
        ClientTexts::serverText(ClientInspector::hostJoin(client)->serverAddress,
                                ClientInspector::hostJoin(client)->serverPort);
    if (error.isEmpty()) {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(screens.states(), start);
    } else {
        QCOMPARE(errors.count(), 1);
        const QString shown = error.contains("%1") ? error.arg(server) : error;
        QCOMPARE(errors.at(0), (QList<QVariant>{shown, false}));
        QCOMPARE(screens.states(), start + QList<int>{GuiMessage});
        QVERIFY(screens.stack.errorShown);
        screens.escape();
        QCOMPARE(screens.states(), start);
        QVERIFY(!screens.stack.errorShown);
    }

    // Late reports of the ended links (a copy of the notice, the grace's
    // end) bring nothing back, and Escape on the screen left does nothing.
    QTest::qWait(2 * graceMs);
    Q_EMIT udp.connectionClosed(ownId);
    Q_EMIT tcp.connectionClosed(ownId);
    Q_EMIT tcp.errorOccured(-1, ConnectionInterface::ConnectionLost);
    screens.escape();
    QCOMPARE(screens.states(), start);
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    QCOMPARE(client.getStatus(), GamePlayer::NotConnected);
}

QTEST_GUILESS_MAIN(TestJoinEndings)
#include "tst_joinendings.moc"
