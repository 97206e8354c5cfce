// The Client's state machine on fake links: the hello sequence, the player
// table with its notices, hints and hostile values, ready, start and the
// in-game menu, kicks, shutdowns, link errors, abort, leaving and quitting,
// and a leave ended by whatever ends the links.

#include "ClientSupport.h"

#include "client/ClientTexts.h"

namespace {
const QString server = QStringLiteral("10.0.0.1:27403");
using Entry = std::tuple<int, QString, int>;
} // namespace

class TestClientState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helloSequence_data();
    void helloSequence();
    void joinNotices();
    void splitscreenPlaces();
    void leaveAfterTheNewList();
    void hostileLists_data();
    void hostileLists();
    void hostileIds();
    void lobbyHint_data();
    void lobbyHint();
    void hintWaitsForCountdown();
    void readyAndStart();
    void menuTakesBackReady();
    void kicked();
    void otherPlayerKickedOrLeft();
    void shutdown();
    void errors_data();
    void errors();
    void abortWhileConnecting();
    void leaveGame();
    void quitUnconnected();
    void quitConnected();
    void leaveEndsWithTheLinks_data();
    void leaveEndsWithTheLinks();
    void nextSessionStartsClean_data();
    void nextSessionStartsClean();
    void menuOfAnEndedGameTakesNothingBack();
};

void TestClientState::helloSequence_data()
{
    QTest::addColumn<bool>("splitscreen");
    QTest::addColumn<bool>("host");
    QTest::newRow("one player") << false << false;
    QTest::newRow("splitscreen host") << true << true;
}

// The hello runs in a fixed order. The TCP call goes out first and carries -1 where the client id
// belongs. The UDP call goes out only after TCP has answered, and it carries the id from that
// answer. The client counts as Connected only after both links have answered.
void TestClientState::helloSequence()
{
    QFETCH(bool, splitscreen);
    QFETCH(bool, host);
    FakeClient fake(splitscreen);
    QSignalSpy reset(&fake.client, &Client::resetGui);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    // Port 4000, 77 and "Ppw" come back unchanged in both link calls. Only the last field changes,
    // from -1 to the id 3 given in the TCP answer.
    ClientInspector::connectTo(fake.client, QHostAddress("10.0.0.1"), 4000, 77, "Ppw");
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connecting);
    // The player count in the hello follows the number of local places: "2" with splitscreen, else
    // "1".
    const QString players = splitscreen ? "2" : "1";
    QCOMPARE(fake.fakes.tcp->take(),
             QStringList{"connectToServer 10.0.0.1 4000 " + players + " 77 Ppw -1"});
    QVERIFY(fake.fakes.udp->calls.isEmpty());

    // TCP answers: the UDP hello carries the client id of that answer.
    Q_EMIT fake.fakes.tcp->connectionEstablished(3, host);
    QCOMPARE(fake.fakes.udp->take(),
             QStringList{"connectToServer 10.0.0.1 4000 " + players + " 77 Ppw 3"});
    // One answered link is not enough: the status stays Connecting and the GUI is not reset yet.
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connecting);
    QCOMPARE(reset.count(), 0);

    Q_EMIT fake.fakes.udp->connectionEstablished(3, host);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(reset.count(), 1);
    // In the reset, the third and fourth values echo the splitscreen and host flags, and the last
    // value is the client id 3 from the answers.
    QCOMPARE(reset.at(0), (QList<QVariant>{true, 4, splitscreen, host, false, 3}));
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{
                                  {GuiLobby, splitscreen ? "Press 'r' when both players are ready."
                                                         : "Press 'r' when you are ready."}}));
    // Right after connecting, the client sends its players. An unused second place shows as an
    // empty name and status -1, and each used place reports status 2, which maps to Connected as
    // the list in joinNotices shows.
    QCOMPARE(fake.fakes.tcp->take(),
             QStringList{splitscreen ? "sendPlayers T Player1,Player2 -1,-1 2,2"
                                     : "sendPlayers T Player1, -1,-1 2,-1"});

    // A repeated answer changes nothing.
    Q_EMIT fake.fakes.tcp->connectionEstablished(3, host);
    // A second TCP answer must neither reset the GUI again nor send another UDP hello.
    QCOMPARE(reset.count(), 1);
    QVERIFY(fake.fakes.udp->calls.isEmpty());
}

void TestClientState::joinNotices()
{
    FakeClient fake;
    // The client connects with id 1, so the entry with id 1 is its own place, and that place never
    // gets a join notice.
    fake.connect(1);
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    QSignalSpy lists(&fake.client, &Client::changedPlayerlist);
    // The first list after connecting announces nobody.
    fake.list({{0, "Ann", 2}, {1, "Me", 2}, {-1, "", 0}, {-1, "", 0}});
    QCOMPARE(chat.count(), 0);
    QCOMPARE(lists.count(), 1);
    // A later one each newly filled place once, never the own id.
    fake.list({{0, "Ann", 2}, {1, "Me", 3}, {2, "Bob", 2}, {-1, "", 0}});
    fake.list({{0, "Ann", 2}, {1, "Me", 3}, {2, "Bob", 2}, {-1, "", 0}});
    QCOMPARE(chat.count(), 1);
    QCOMPARE(chat.at(0), (QList<QVariant>{-3, "Bob has joined the game."}));
    // The list goes on as received.
    const auto status = lists.last().at(3).value<QList<GamePlayer::PlayerStatus>>();
    QCOMPARE(status,
             (QList<GamePlayer::PlayerStatus>{GamePlayer::Connected, GamePlayer::Ready,
                                              GamePlayer::Connected, GamePlayer::NotConnected}));
    // The own status followed the list (Connected -> Ready).
    QCOMPARE(fake.client.getStatus(), GamePlayer::Ready);
}

void TestClientState::splitscreenPlaces()
{
    // Both local places of a splitscreen client share the same id, here 0.
    FakeClient fake(true);
    fake.connect(0);
    // A third entry under id 0 finds no free local place, but its status 5 still becomes the own
    // status.
    fake.list({{0, "Ann", 2}, {0, "Bob", 2}, {0, "Third", 5}, {-1, "", 0}});
    // The third entry of id 0 fills nothing, yet sets the own status.
    QCOMPARE(fake.client.getStatus(), GamePlayer::Spectating);
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    // A leave notice for id 0 names every place filled under that id, in table order. "Third"
    // never got a place, so it is not named.
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(0);
    QCOMPARE(firstStrings(chat, 1),
             (QStringList{"Ann has left the game.", "Bob has left the game."}));
}

void TestClientState::leaveAfterTheNewList()
{
    FakeClient fake;
    fake.connect(1);
    fake.list({{0, "Ann", 2}, {1, "Me", 2}, {2, "Bob", 2}, {-1, "", 0}});
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    // The server's order: the list without Bob, then the notice that he left.
    fake.list({{0, "Ann", 2}, {1, "Me", 2}, {-1, "", 0}, {-1, "", 0}});
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(2);
    QCOMPARE(firstStrings(chat, 1), (QStringList{"Bob has left the game."}));
    // Only once, and a name the list keeps is not taken for a leaver.
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(2);
    fake.list({{0, "Ann", 2}, {1, "Me", 2}, {-1, "", 0}, {-1, "", 0}});
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(2);
    QCOMPARE(chat.count(), 1);
}

// The rows cover ids outside the four places (7, -5), status lists shorter than the table or
// empty, a names list of one entry, an unknown status 9, and an own status of 0 in the list.
void TestClientState::hostileLists_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("status");

    QTest::newRow("id 7") << QList<int>{7, -1, -1, -1} << QStringList{"X", "", "", ""}
                          << QList<int>{2, 0, 0, 0};
    QTest::newRow("id -5") << QList<int>{-5, 1, -1, -1} << QStringList{"X", "", "", ""}
                           << QList<int>{2, 0, 0, 0};
    QTest::newRow("short status list")
        << QList<int>{2, 2, 2, 2} << QStringList{"X", "Y", "Z", "W"} << QList<int>{2};
    QTest::newRow("empty status list")
        << QList<int>{2, 2, 2, 2} << QStringList{"X", "Y", "Z", "W"} << QList<int>{};
    QTest::newRow("short names") << QList<int>{2, 2, 2, 2} << QStringList{"X"}
                                 << QList<int>{3, 3, 3, 3};
    QTest::newRow("status 9") << QList<int>{2, -1, -1, -1} << QStringList{"X", "", "", ""}
                              << QList<int>{9, 0, 0, 0};
    QTest::newRow("own status 0") << QList<int>{0, -1, -1, -1} << QStringList{"Me", "", "", ""}
                                  << QList<int>{0, 0, 0, 0};
}

void TestClientState::hostileLists()
{
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, status);
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Me", 2}, {1, "Ann", 2}});
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    // The third list passed here is all zeros and the fourth is the status list under test.
    Q_EMIT fake.fakes.tcp->changedCPlayerlist(ids, names, QList<int>{0, 0, 0, 0}, status);
    // No place outside the table was written (the sanitizers see to that);
    // at most the listed entries that are whole were taken in.
    QVERIFY(chat.count() <= 1);
    // A list can never push the own status below Connected in the enum's order, even the row that
    // reports the own id with status 0.
    QVERIFY(fake.client.getStatus() >= GamePlayer::Connected);
    // The client still works: the next honest list is taken.
    fake.list({{0, "Me", 2}, {1, "Ann", 2}, {2, "Bob", 2}});
    fake.client.setReady();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Ready);
}

void TestClientState::hostileIds()
{
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Me", 2}, {1, "Ann", 2}});
    QSignalSpy removed(&fake.client, &Client::removePlayer);
    QSignalSpy errors(&fake.client, &Client::displayError);
    // None of the ids 7, -1, 4 or 1000 is the own id 0 or a filled place. So sending each as a
    // leave and as a kick must remove nobody, show no error and keep the client Connected.
    for (const int id : {7, -1, 4, 1000}) {
        Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(id);
        Q_EMIT fake.fakes.tcp->changedCPlayerKick(id);
    }
    QCOMPARE(removed.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    // A hello answer naming id 7: the table takes nothing under it.
    FakeClient other;
    ClientInspector::connectTo(other.client, QHostAddress("10.0.0.1"), 27403, -1, QString());
    Q_EMIT other.fakes.tcp->connectionEstablished(7, false);
    Q_EMIT other.fakes.udp->connectionEstablished(7, false);
    QSignalSpy chat(&other.client, &Client::displayChatMessage);
    // The first list announces nobody, the entry for id 7 is skipped, and the second list adds Y
    // at id 1. That gives Y as the one join notice, and the kick of id 7 adds no chat line.
    other.list({{7, "X", 2}, {0, "Z", 2}});
    other.list({{7, "X", 2}, {0, "Z", 2}, {1, "Y", 2}});
    Q_EMIT other.fakes.tcp->changedCPlayerKick(7);
    QCOMPARE(firstStrings(chat, 1), QStringList{"Y has joined the game."});
}

// lastResult picks the hint text: -1 gives the normal lobby hints, -2 "restarted", -3 the aborted
// start, and any value of 0 or more is a score shown with GAME OVER.
void TestClientState::lobbyHint_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("singleplayer");
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("splitscreen");
    QTest::addColumn<int>("lastResult");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QString>("hint");

    // Two places are Ready (3) and two are empty (0). Empty places don't block "all ready".
    const QList<int> allReady{3, 3, 0, 0};
    const QString notReady = "\n\nPress 'r' if you are not ready anymore.";
    const QString newGame = "\n\nPress 'r' for a new game.";
    // The second place is only Connected (2), so the ready player is told to wait.
    QTest::newRow("other not ready") << 3 << false << false << false << -1 << QList<int>{3, 2, 0, 0}
                                     << "Waiting for other players...";
    QTest::newRow("all ready, host") << 3 << false << true << false << -1 << allReady
                                     << "Press 's' to start the game." + notReady;
    QTest::newRow("all ready, guest") << 3 << false << false << false << -1 << allReady
                                      << "Waiting for the server to start the game..." + notReady;
    // A list with only one entry counts as all ready. Entries that are missing don't count as not
    // ready.
    QTest::newRow("short list") << 3 << false << false << false << -1 << QList<int>{3}
                                << "Waiting for the server to start the game..." + notReady;
    // Only the first four entries are read, so the Connected 2 in fifth place doesn't stop the
    // host from starting.
    QTest::newRow("fifth entry not read")
        << 3 << false << true << false << -1 << QList<int>{3, 3, 0, 0, 2}
        << "Press 's' to start the game." + notReady;
    // In singleplayer the hint stays the ready prompt even when the status is Ready, because there
    // are no other players to wait for.
    QTest::newRow("singleplayer ready")
        << 3 << true << true << false << -1 << allReady << "Press 'r' when you are ready.";
    QTest::newRow("connected, split") << 2 << false << false << true << -1 << allReady
                                      << "Press 'r' when both players are ready.";
    // With status Connected, a set lastResult replaces the ready prompt and appends the new-game
    // line.
    QTest::newRow("restarted") << 2 << false << false << false << -2 << allReady
                               << "Game restarted by the server." + newGame;
    QTest::newRow("aborted") << 2 << false << false << false << -3 << allReady
                             << "Start abortet." + newGame;
    QTest::newRow("game over 1") << 2 << false << false << false << 1 << allReady
                                 << "GAME OVER (1 Point(s))" + newGame;
    QTest::newRow("game over 0") << 2 << false << false << false << 0 << allReady
                                 << "GAME OVER (0 Point(s))" + newGame;
}

void TestClientState::lobbyHint()
{
    QFETCH(int, status);
    QFETCH(bool, singleplayer);
    QFETCH(bool, host);
    QFETCH(bool, splitscreen);
    QFETCH(int, lastResult);
    QFETCH(QList<int>, list);
    QFETCH(QString, hint);
    QCOMPARE(ClientTexts::lobbyHint(status, singleplayer, host, splitscreen, lastResult, list),
             hint);
}

// While a countdown runs, a new list still updates the own status but must not replace the GUI
// base state.
void TestClientState::hintWaitsForCountdown()
{
    FakeClient fake;
    fake.connect(0);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    fake.list({{0, "Me", 2}});
    QCOMPARE(guiStates(base).last(),
             qMakePair(int(GuiLobby), QStringLiteral("Press 'r' when you are ready.")));
    // The countdown flag is set straight on the session through the inspector; no link message is
    // needed for that.
    ClientInspector::session(fake.client).countdownRunning = true;
    fake.list({{0, "Me", 5}});
    // The only base state is the one sent by the first list. The list with status 5 during the
    // countdown added none.
    QCOMPARE(base.count(), 1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Spectating);
}

void TestClientState::readyAndStart()
{
    FakeClient fake;
    fake.connect(0, true);
    // Clears the sendPlayers call that came with the hello, so only calls made by this test are
    // checked.
    fake.fakes.tcp->take();
    fake.client.setReady();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Ready);
    // R toggles: the first press sends status 3 (Ready), the second sends 2 (Connected).
    fake.client.setReady();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(fake.fakes.tcp->take(), (QStringList{"sendPlayers T Player1, -1,-1 3,-1",
                                                  "sendPlayers T Player1, -1,-1 2,-1"}));
    fake.client.setStart();
    QCOMPARE(fake.fakes.tcp->take(), QStringList{"sendStartRequest T"});

    // Playing: R withdraws only during the start countdown.
    ClientSession &session = ClientInspector::session(fake.client);
    // Playing outside a countdown: neither R nor S sends anything or changes the status.
    session.status = GamePlayer::Playing;
    fake.client.setReady();
    fake.client.setStart();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    QVERIFY(fake.fakes.tcp->calls.isEmpty());
    // Only with both countdown flags set does R withdraw a playing player back to Connected.
    session.countdownRunning = session.startCountdown = true;
    fake.client.setReady();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);

    // Singleplayer: start makes the player ready first.
    FakeClient single;
    ClientInspector::setSingleplayer(single.client, true);
    single.connect(0, true);
    single.fakes.tcp->take();
    // A stale result of 5 must be cleared to -1 by the start. The "Ready" sendPlayers call goes
    // out before the start request.
    ClientInspector::session(single.client).lastResult = 5;
    single.client.setStart();
    QCOMPARE(single.fakes.tcp->take(),
             (QStringList{"sendPlayers T Player1, -1,-1 3,-1", "sendStartRequest T"}));
    QCOMPARE(ClientInspector::session(single.client).lastResult, -1);

    // Not connected: nothing.
    FakeClient idle;
    // Without a connection, both keys are ignored and no link is called.
    idle.client.setStart();
    idle.client.setReady();
    QVERIFY(idle.fakes.tcp->calls.isEmpty());
}

void TestClientState::menuTakesBackReady()
{
    FakeClient fake;
    fake.connect(0);
    fake.client.setReady();
    fake.fakes.tcp->take();
    // Opening the menu while Ready withdraws the player. Closing it makes the player ready again,
    // and each step sends one sendPlayers call.
    fake.client.setMenuOpen(true);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    fake.client.setMenuOpen(false);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Ready);
    QCOMPARE(fake.fakes.tcp->take().size(), 2);

    // In a game the menu pauses and resumes.
    fake.list({{0, "Me", GamePlayer::Playing}});
    // In a running game the menu pauses instead. Opening it and closing it each send a pause
    // request, whatever the list says about Paused in between.
    Q_EMIT fake.fakes.tcp->changedCGameStart(0, 12, 3);
    fake.fakes.tcp->take();
    fake.client.setMenuOpen(true);
    fake.list({{0, "Me", GamePlayer::Paused}});
    fake.client.setMenuOpen(false);
    QCOMPARE(fake.fakes.tcp->take(), (QStringList{"sendPauseRequest T", "sendPauseRequest T"}));
}

void TestClientState::kicked()
{
    FakeClient fake;
    // Connected with id 2, so a kick of id 2 is a kick of this client.
    fake.connect(2);
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy chat(&fake.client, &Client::resetChat);
    Q_EMIT fake.fakes.tcp->changedCPlayerKick(2);
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0), (QList<QVariant>{"You have been kicked by the server.", true}));
    QCOMPARE(chat.count(), 1);
    // After a kick, both links are disconnected with T.
    QCOMPARE(fake.fakes.tcp->named("disconnectClient"), QStringList{"disconnectClient -1 T"});
    QCOMPARE(fake.fakes.udp->named("disconnectClient"), QStringList{"disconnectClient -1 T"});
    // The same notice once more (the other link's copy): no link is up.
    Q_EMIT fake.fakes.udp->changedCPlayerKick(2);
    QCOMPARE(errors.count(), 1);
}

void TestClientState::otherPlayerKickedOrLeft()
{
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Me", 2}, {1, "Ann", 2}, {2, "Bob", 2}});
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    QSignalSpy removed(&fake.client, &Client::removePlayer);
    // Each notice emits removePlayer, the repeated leave of id 2 included, which makes 3. The chat
    // names Ann and Bob only once each, and the own status stays Connected.
    Q_EMIT fake.fakes.tcp->changedCPlayerKick(1);
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(2);
    Q_EMIT fake.fakes.tcp->changedCPlayerDisconnect(2);
    QCOMPARE(firstStrings(chat, 1),
             (QStringList{"Ann was kicked by the server.", "Bob has left the game."}));
    QCOMPARE(removed.count(), 3);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
}

void TestClientState::shutdown()
{
    FakeClient fake;
    fake.connect(0);
    QSignalSpy errors(&fake.client, &Client::displayError);
    // The shutdown arrives on both links, but only the first produces the error. The error carries
    // true, and the program keeps running.
    Q_EMIT fake.fakes.udp->serverShutdown(-1);
    Q_EMIT fake.fakes.tcp->serverShutdown(-1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0), (QList<QVariant>{"The server was shut down.", true}));
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QVERIFY(fake.quits.isEmpty());
}

void TestClientState::errors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leaveGame");
    QTest::addColumn<bool>("whileConnecting");

    // Codes 0 to 4 are raised while the client is still connecting, so codes 1 to 4 name the
    // server. Codes 5 to 7 are raised after connecting and mean a lost game. 99 is not a known
    // code and shows no text.
    QTest::newRow("0") << 0 << "The connection could not be initialized." << false << true;
    QTest::newRow("1") << 1 << "The server '" + server + "' could not be found." << false << true;
    QTest::newRow("2") << 2 << "The server '" + server + "' could not be found." << false << true;
    QTest::newRow("3") << 3 << "The server '" + server + "' is already full." << false << true;
    QTest::newRow("4") << 4 << "The server '" + server + "' did not accept your password." << false
                       << true;
    QTest::newRow("5") << 5 << "The connection to the server was lost." << true << false;
    QTest::newRow("6") << 6 << "The connection to the server was lost." << true << false;
    QTest::newRow("7") << 7 << "The connection to the server was lost." << true << false;
    QTest::newRow("99") << 99 << QString() << false << false;
}

void TestClientState::errors()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(bool, leaveGame);
    QFETCH(bool, whileConnecting);
    FakeClient fake;
    if (whileConnecting)
        ClientInspector::connectTo(fake.client, QHostAddress("10.0.0.1"), 27403, -1, QString());
    else
        fake.connect(0);
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy last(&fake.client, &Client::setGuiLastState);
    QSignalSpy chat(&fake.client, &Client::resetChat);
    const auto code = ConnectionInterface::ConnectionError(error);
    // Every code closes the links and resets the chat once, even the unknown 99.
    Q_EMIT fake.fakes.tcp->errorOccured(-1, code);
    // A second error after the first has closed everything is ignored.
    Q_EMIT fake.fakes.udp->errorOccured(-1, ConnectionInterface::TimedOut);

    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(chat.count(), 1);
    if (text.isEmpty()) {
        QCOMPARE(errors.count(), 0);
        return;
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0), (QList<QVariant>{text, leaveGame}));
    using States = QList<QPair<int, QString>>;
    // An error during connecting leaves the GUI base unchanged and restores the last GUI state
    // once. A lost game sets neither, and passes true with the error text instead.
    const States expected = leaveGame ? States() : States{{GuiUnchanged, QString()}};
    QCOMPARE(guiStates(base), expected);
    QCOMPARE(last.count(), leaveGame ? 0 : 1);
}

void TestClientState::abortWhileConnecting()
{
    FakeClient fake;
    ClientInspector::connectTo(fake.client, QHostAddress("10.0.0.1"), 27403, -1, QString());
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy last(&fake.client, &Client::setGuiLastState);
    // Aborting a connect attempt ends it at once: the status becomes NotConnected and the last GUI
    // state comes back once.
    fake.client.abortAction();
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiUnchanged, QString()}}));
    QCOMPARE(last.count(), 1);
    // A late answer of the abandoned attempt is not taken for a link.
    Q_EMIT fake.fakes.tcp->errorOccured(-1, ConnectionInterface::NotFound);
    QCOMPARE(last.count(), 1);
    // Nothing under way: abort does nothing.
    fake.client.abortAction();
    QCOMPARE(last.count(), 1);
}

void TestClientState::leaveGame()
{
    FakeClient fake;
    fake.connect(0);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    // Leaving first shows "Disconnecting...", then asks both links to disconnect with F and waits
    // for them to close.
    fake.client.endGame();
    QCOMPARE(guiStates(base),
             (QList<QPair<int, QString>>{{GuiMessage, QStringLiteral("Disconnecting...")}}));
    QCOMPARE(fake.fakes.tcp->named("disconnectClient"), QStringList{"disconnectClient -1 F"});
    QCOMPARE(fake.fakes.udp->named("disconnectClient"), QStringList{"disconnectClient -1 F"});
    Q_EMIT fake.fakes.tcp->connectionClosed(0);
    Q_EMIT fake.fakes.udp->connectionClosed(0);
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(guiStates(base).last(), qMakePair(int(GuiMainMenu), QString()));
    // Two base states in total: the wait message and the main menu. The second link closing adds
    // nothing.
    QCOMPARE(base.count(), 2);
    QVERIFY(fake.quits.isEmpty());
}

void TestClientState::quitUnconnected()
{
    FakeClient fake;
    // With no link up, quitting ends the program at once with exit code 0.
    fake.client.endProgramm();
    QCOMPARE(fake.quits, QList<int>{0});
}

void TestClientState::quitConnected()
{
    FakeClient fake;
    fake.connect(0);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    fake.client.endProgramm();
    QVERIFY(fake.quits.isEmpty());
    QCOMPARE(guiStates(base),
             (QList<QPair<int, QString>>{{GuiMessage, QStringLiteral("Disconnecting...")}}));
    // The quit waits for the links. A forced close (-1) on UDP alone is enough to end the program
    // with code 0.
    Q_EMIT fake.fakes.udp->connectionClosed(-1);
    QCOMPARE(fake.quits, QList<int>{0});
}

// A pending leave ends with the links, whatever ends them: the leave's own
// answer, the forced close after its time limit, the server's shutdown
// notice (its own server for the host, another's for a joined player), a
// lost link or a kick crossing the request. "Exit game" reaches the main
// menu, "Exit program" (and a signal, which takes the same path) ends the
// program; no error is shown, and the other link's copy changes nothing.
void TestClientState::leaveEndsWithTheLinks_data()
{
    QTest::addColumn<bool>("program"); // endProgramm, else endGame
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("event");

    // 7 events, for host and joined player, and for exit game and exit program, make 28 rows.
    const QStringList events{"closed",    "forced close", "shutdown", "lost",
                             "timed out", "packet loss",  "kicked"};
    for (const bool program : {false, true}) {
        for (const bool host : {true, false}) {
            for (const QString &event : events) {
                const QString name = QStringLiteral("%1, %2, %3")
                                         .arg(program ? "exit program" : "exit game",
                                              host ? "host" : "joined", event);
                QTest::newRow(qPrintable(name)) << program << host << event;
            }
        }
    }
}

void TestClientState::leaveEndsWithTheLinks()
{
    QFETCH(bool, program);
    QFETCH(bool, host);
    QFETCH(QString, event);
    FakeClient fake;
    if (host)
        fake.hostLocal(1);
    else
        fake.connect(1);
    fake.list({{0, "Ann", 2}, {1, "Me", 2}});
    if (program)
        fake.client.endProgramm();
    else
        fake.client.endGame();
    // The leave request asks for a disconnect with F. The spies start after it, so the
    // "Disconnecting..." state is not counted.
    QCOMPARE(fake.fakes.tcp->named("disconnectClient"), QStringList{"disconnectClient -1 F"});
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy chat(&fake.client, &Client::resetChat);

    auto raise = [&](FakeLink *link) {
        using CI = ConnectionInterface;
        if (event == "closed")
            Q_EMIT link->connectionClosed(0);
        else if (event == "forced close")
            Q_EMIT link->connectionClosed(-1);
        else if (event == "shutdown")
            Q_EMIT link->serverShutdown(-1);
        else if (event == "lost")
            Q_EMIT link->errorOccured(-1, CI::ConnectionLost);
        else if (event == "timed out")
            Q_EMIT link->errorOccured(-1, CI::TimedOut);
        else if (event == "packet loss")
            Q_EMIT link->errorOccured(-1, CI::PacketLoss);
        else if (event == "kicked")
            Q_EMIT link->changedCPlayerKick(1);
        else
            QFAIL("unknown event");
    };
    // The event comes first on UDP and then on TCP. The second copy must find the leave already
    // finished and change nothing.
    raise(fake.fakes.udp);
    raise(fake.fakes.tcp);

    if (program) {
        QCOMPARE(fake.quits, QList<int>{0});
        // Exit program ends with code 0 and sets no GUI base state, not even the main menu.
        QCOMPARE(base.count(), 0);
    } else {
        QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiMainMenu, QString()}}));
        QVERIFY(fake.quits.isEmpty());
        QCOMPARE(chat.count(), 1);
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    // However the leave ended, the last disconnect call on each link carries T.
    QCOMPARE(fake.fakes.tcp->named("disconnectClient").last(), "disconnectClient -1 T");
    QCOMPARE(fake.fakes.udp->named("disconnectClient").last(), "disconnectClient -1 T");
    // The host's own server ends with its game, however the game ended.
    QVERIFY(!fake.hostedServerRuns());
}

void TestClientState::nextSessionStartsClean_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("end");
    // 5 stages and 5 ends make 25 rows.
    const QStringList stages{"start countdown", "resume countdown", "paused", "running",
                             "game over"};
    const QStringList ends{"shutdown", "kicked", "lost", "closed", "own leave"};
    for (const QString &stage : stages) {
        for (const QString &end : ends)
            QTest::newRow(qPrintable(stage + ", " + end)) << stage << end;
    }
}

// However a connection ended, and wherever its game stood, the next one
// starts clean: its first count brings the game screen at the new field's
// width, and the game takes the keys.
void TestClientState::nextSessionStartsClean()
{
    QFETCH(QString, stage);
    QFETCH(QString, end);
    FakeClient fake;
    FakeLink &tcp = *fake.fakes.tcp;
    FakeLink &udp = *fake.fakes.udp;

    // The first connection: two players, a field of 24 columns.
    fake.connect(1);
    // Ready (3), then a start count of 3, then the list's status 4 and a count of 2. Counts 1 and
    // 0 finish the countdown, except in the "start countdown" stage.
    fake.list({{0, "Ann", 3}, {1, "Me", 3}});
    Q_EMIT udp.changedCGameStart(-1, 24, 3);
    fake.list({{0, "Ann", 4}, {1, "Me", 4}});
    Q_EMIT udp.changedCGameStart(-1, 24, 2);
    if (stage != "start countdown") {
        Q_EMIT udp.changedCGameStart(-1, 24, 1);
        Q_EMIT udp.changedCGameStart(-1, 24, 0);
    }
    // A pause value of -1 pauses the game. A following value of 2 starts the countdown to resume.
    if (stage == "paused" || stage == "resume countdown")
        Q_EMIT tcp.changedCPause(1, -1);
    if (stage == "resume countdown")
        Q_EMIT tcp.changedCPause(1, 2);
    if (stage == "game over")
        Q_EMIT tcp.changedCGameOver(40, 1, "00:00:09");

    QSignalSpy countdown(&fake.client, &Client::displayCountdown);
    QSignalSpy stopped(&fake.client, &Client::stopPlayTime);
    if (end == "shutdown") {
        Q_EMIT tcp.serverShutdown(-1);
    } else if (end == "kicked") {
        Q_EMIT tcp.changedCPlayerKick(1);
    } else if (end == "lost") {
        Q_EMIT udp.errorOccured(-1, ConnectionInterface::ConnectionLost);
    } else if (end == "closed") {
        Q_EMIT tcp.connectionClosed(-1);
    } else {
        // The own leave: endGame, then TCP closes with 1.
        fake.client.endGame();
        Q_EMIT tcp.connectionClosed(1);
    }
    QCOMPARE(fake.client.getStatus(), GamePlayer::NotConnected);
    // Nothing of the old game stays on screen or running.
    QVERIFY(!countdown.isEmpty());
    QCOMPARE(countdown.last().at(0).toString(), QString());
    QVERIFY(!stopped.isEmpty());

    // The next connection, to another server: one player, 12 columns.
    QSignalSpy width(&fake.client, &Client::changeFieldsizeX);
    QSignalSpy reset(&fake.client, &Client::resetGui);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    // The second connection goes to another address, and the links answer with id 0.
    ClientInspector::connectTo(fake.client, QHostAddress("10.0.0.2"), 4000, -1, QString());
    Q_EMIT tcp.connectionEstablished(0, false);
    Q_EMIT udp.connectionEstablished(0, false);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(reset.count(), 1);
    // The first value is true for a connection reset. The last value is the new id 0 from the
    // answers.
    QCOMPARE(reset.at(0), (QList<QVariant>{true, 4, false, false, false, 0}));
    fake.list({{0, "Me", 2}});
    fake.client.setReady();
    fake.list({{0, "Me", 3}});
    QCOMPARE(fake.client.getStatus(), GamePlayer::Ready);

    base.clear();
    // The first count of the new game sends the width 12 once, resets the GUI with false as its
    // first value, shows the game screen and displays "Starting in 3...".
    Q_EMIT udp.changedCGameStart(-1, 12, 3);
    QCOMPARE(width.count(), 1);
    QCOMPARE(width.at(0).at(0).toInt(), 12);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(reset.at(1), (QList<QVariant>{false, 4, false, false, false, 0}));
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiGame, QString()}}));
    QCOMPARE(countdown.last().at(0).toString(), QStringLiteral("Starting in 3..."));
    // R withdraws the player from this countdown, and again joins it.
    fake.list({{0, "Me", 4}});
    tcp.take();
    fake.client.setReady();
    // During this countdown R withdraws the player with status 2. The next R joins the countdown
    // again.
    QCOMPARE(tcp.take(), QStringList{"sendPlayers T Player1, -1,-1 2,-1"});
    fake.list({{0, "Me", 2}});
    fake.client.setReady();
    fake.list({{0, "Me", 4}});

    // Count 0 starts the game, Playing, and clears the countdown text.
    Q_EMIT udp.changedCGameStart(-1, 12, 0);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    QCOMPARE(countdown.last().at(0).toString(), QString());
    udp.take();
    fake.client.inputKeys({0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    // Keys go out on UDP with F, followed by the ten key values joined by commas.
    QCOMPARE(udp.take(), QStringList{"sendInput F 0,1,0,0,0,0,0,0,0,0"});
}

// Ready before the in-game menu opened belongs to that connection: closing
// the menu in the next one makes nobody ready.
void TestClientState::menuOfAnEndedGameTakesNothingBack()
{
    FakeClient fake;
    fake.connect(1);
    fake.list({{0, "Ann", 2}, {1, "Me", 3}});
    // Opening the menu while Ready withdraws the player to Connected. Then the server shuts down
    // with the menu still open.
    fake.client.setMenuOpen(true);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    Q_EMIT fake.fakes.tcp->serverShutdown(-1);

    fake.connect(0);
    fake.list({{0, "Me", 2}});
    fake.fakes.tcp->take();
    // In the new connection, closing the menu must not restore the old connection's Ready, so
    // nothing is sent.
    fake.client.setMenuOpen(false);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(fake.fakes.tcp->take(), QStringList());
}

// QTEST_GUILESS_MAIN builds a main that runs the tests on a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestClientState)
#include "tst_clientstate.moc"
