// The Client against a real dedicated server on loopback: both hellos, the
// lobby as scripted players join, get ready and leave, the countdown into a
// game, leaving cleanly; refusals and a server that goes away.

#include "ClientSupport.h"

#include "server/ServerTestSupport.h"

using namespace server_test;

class TestClientServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lobbyCountdownAndLeave();
    void refusals_data();
    void refusals();
    void serverGoesAway();
};

void TestClientServer::lobbyCountdownAndLeave()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port);
    RealClient real;
    Client &client = real.client;
    client.setOptions("Ann", "", false, 1, true, false, false, 0, 0, 2, true, true, true, true);
    QSignalSpy base(&client, &Client::setGuiBaseState);
    QSignalSpy chat(&client, &Client::displayChatMessage);
    QSignalSpy lists(&client, &Client::changedPlayerlist);
    QSignalSpy countdown(&client, &Client::displayCountdown);
    QSignalSpy width(&client, &Client::changeFieldsizeX);
    QSignalSpy errors(&client, &Client::displayError);

    real.connectTo(port);
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(guiStates(base).first(),
             qMakePair(int(GuiLobby), QStringLiteral("Press 'r' when you are ready.")));
    // The player info reached the server: the list names us.
    QVERIFY(waitFor(
        [&] { return !lists.isEmpty() && lists.last().at(1).toStringList().contains("Ann"); }));

    // Another player joins, is announced, gets ready; we get ready.
    TestClient bob;
    QVERIFY(bob.join(port));
    bob.announce("Bob", GamePlayer::Connected);
    QVERIFY(waitFor([&] { return chat.count() == 1; }));
    QCOMPARE(chat.at(0), (QList<QVariant>{-3, "Bob has joined the game."}));
    client.setReady();
    QVERIFY(
        waitFor([&] { return guiStates(base).last().second == "Waiting for other players..."; }));

    // A third one comes and goes again.
    {
        TestClient cid;
        QVERIFY(cid.join(port));
        cid.announce("Cid", GamePlayer::Connected);
        QVERIFY(waitFor([&] { return chat.count() == 2; }));
        QSignalSpy removed(&client, &Client::removePlayer);
        cid.leave();
        QVERIFY(waitFor([&] { return removed.count() == 1; }));
        QCOMPARE(removed.at(0).at(0).toInt(), cid.clientId);
        QVERIFY(waitFor([&] { return !lists.last().at(1).toStringList().contains("Cid"); }));
        // The server lists the players without Cid before it says who left.
        QVERIFY(waitFor([&] { return chat.count() == 3; }));
        QCOMPARE(chat.at(2), (QList<QVariant>{-4, "Cid has left the game."}));
    }

    // Everybody ready: the dedicated server counts down on its own.
    bob.announce("Bob", GamePlayer::Ready);
    QVERIFY(waitFor([&] { return countdown.count() == 4; }, 10000));
    QCOMPARE(client.getStatus(), GamePlayer::Playing);
    QCOMPARE(width.count(), 1);
    QCOMPARE(width.at(0).at(0).toInt(), 24);
    QCOMPARE(firstStrings(countdown),
             (QStringList{"Starting in 3...", "Starting in 2...", "Starting in 1...", ""}));

    // Leaving: "Disconnecting..." and back to the main menu once the links close.
    client.endGame();
    QVERIFY(waitFor([&] { return guiStates(base).last().first == GuiMainMenu; }, 7000));
    QCOMPARE(client.getStatus(), GamePlayer::NotConnected);
    QVERIFY(
        guiStates(base).contains(qMakePair(int(GuiMessage), QStringLiteral("Disconnecting..."))));
    QVERIFY(bob.waitForList([](const PlayerList &l) { return !l.names.contains("Ann"); }));
    QCOMPARE(errors.count(), 0);
    QVERIFY(real.quits.isEmpty());
}

void TestClientServer::refusals_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QString>("ending");

    QTest::newRow("wrong password")
        << QByteArray("General\\UsePassword=true\nGeneral\\Password=open sesame\n") << "Pnope"
        << false << "' did not accept your password.";
    QTest::newRow("full") << QByteArray("General\\MaxPlayers=1\n") << QString() << true
                          << "' is already full.";
}

void TestClientServer::refusals()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, password);
    QFETCH(bool, fill);
    QFETCH(QString, ending);
    DedicatedProcess server;
    const int port = server.startOnFreePort(settings);
    QVERIFY(port);
    TestClient other;
    if (fill)
        QVERIFY(other.join(port));
    RealClient real;
    QSignalSpy errors(&real.client, &Client::displayError);
    QSignalSpy last(&real.client, &Client::setGuiLastState);
    real.connectTo(port, password);
    QVERIFY(waitFor([&] { return errors.count() > 0; }));
    QCOMPARE(errors.at(0),
             (QList<QVariant>{"The server '127.0.0.1:" + QString::number(port) + ending, false}));
    QCOMPARE(real.client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(last.count(), 1);
    // The refused attempt leaves nothing that reports again.
    QTest::qWait(1500);
    QCOMPARE(errors.count(), 1);
}

void TestClientServer::serverGoesAway()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port);
    RealClient real;
    QSignalSpy errors(&real.client, &Client::displayError);
    QSignalSpy chat(&real.client, &Client::resetChat);
    real.connectTo(port);
    QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(server.terminate(), 0);
    QVERIFY(waitFor([&] { return errors.count() > 0; }, 15000));
    QVERIFY(errors.at(0).at(1).toBool()); // leaves the game
    QCOMPARE(real.client.getStatus(), GamePlayer::NotConnected);
    QTest::qWait(500);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(chat.count(), 1);
}

QTEST_GUILESS_MAIN(TestClientServer)
#include "tst_clientserver.moc"
