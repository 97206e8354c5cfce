// The in-game menu and the own pause on the server, kept in agreement by the
// pause requests (toggles) the Client sends: a Client on fake links, fed the
// server's player lists, starts and ends in the orders a slow link brings
// them, counts the toggles after every event.

#include "ClientSupport.h"

class TestPauseMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggles_data();
    void toggles();
};

void TestPauseMenu::toggles_data()
{
    QTest::addColumn<bool>("splitscreen");
    QTest::addColumn<QString>("events");

    // Events: "+" the menu opens, "-" it closes; a list of the server's with
    // the own status "p" playing, "P" paused, "S" spectating, "c" connected,
    // "r" ready (two letters: both local players); "start" the TCP link
    // takes the game's start; "over" the game is over, "restart" restarted;
    // "again" the connection ends and the next one is in its lobby. Each "!"
    // after an event is one toggle it sends.
    QTest::newRow("open and close, then the answers") << false << "r p start +! -! P p +! P -! p";
    QTest::newRow("close and open, then the answers") << false << "r p start +! P -! +! p P -! p";
    QTest::newRow("three presses, then the answers") << false << "r p start +! -! +! P p P -! p";
    QTest::newRow("four presses, then the answers") << false << "r p start +! -! +! -! P p P p";
    QTest::newRow("an answer between the presses") << false << "r p start +! -! P +! p P -! p";
    // The server changed the own status unasked: it is asked back.
    QTest::newRow("a change nobody asked for") << false << "r p start P! p +! P";
    QTest::newRow("nothing before the TCP link took the start")
        << false << "r p + - +  start! P -! p";
    QTest::newRow("a spectator's menu") << false << "c S start + - + - S";
    QTest::newRow("a bystander's menu") << false << "c start + - c";
    QTest::newRow("a game over with a toggle on its way")
        << false << "r p start +! over - c r p start +! P";
    QTest::newRow("a restart with toggles on their way")
        << false << "r p start +! -! +! restart - c r p start +! P";
    // The start called off by the toggle (the server ends the game unasked
    // for a pause during its start count).
    QTest::newRow("a start called off") << false << "r p start +! restart c - + - r p start +! P";
    QTest::newRow("the connection ends with the menu open")
        << false << "r p start +! P again c r p start - +! P";
    QTest::newRow("splitscreen: both players, one toggle")
        << true << "rr pp start +! -! PP pp +! PP -! pp";
    QTest::newRow("splitscreen: the first player decides") << true << "rr pc start +! Pp";
}

void TestPauseMenu::toggles()
{
    QFETCH(bool, splitscreen);
    QFETCH(QString, events);
    FakeClient fake(splitscreen);
    fake.connect(1);
    FakeLink &tcp = *fake.fakes.tcp;

    const QHash<QChar, int> statuses{{'c', GamePlayer::Connected},
                                     {'r', GamePlayer::Ready},
                                     {'p', GamePlayer::Playing},
                                     {'P', GamePlayer::Paused},
                                     {'S', GamePlayer::Spectating}};
    int toggles = 0;
    QString done;
    for (const QString &token : events.split(' ', Qt::SkipEmptyParts)) {
        QString event = token;
        const int expected = int(event.count('!'));
        event.remove('!');
        if (event == "+" || event == "-") {
            fake.client.setMenuOpen(event == "+");
        } else if (event == "start") {
            Q_EMIT tcp.changedCGameStart(-1, 24, 3);
        } else if (event == "over") {
            Q_EMIT tcp.changedCGameOver(10, 0, "00:00:09");
        } else if (event == "restart") {
            Q_EMIT tcp.changedCGameRestart(-1);
        } else if (event == "again") {
            Q_EMIT tcp.serverShutdown(-1);
            fake.connect(1);
        } else {
            // Another player first, then the own entries.
            QList<std::tuple<int, QString, int>> list{{0, "Ann", GamePlayer::Playing}};
            for (const QChar letter : event) {
                QVERIFY2(statuses.contains(letter), qPrintable(token));
                list.append({1, QStringLiteral("Me"), statuses.value(letter)});
            }
            fake.list(list);
        }
        done += token + ' ';
        const int sent = int(tcp.named("sendPauseRequest").size());
        QVERIFY2(sent == toggles + expected,
                 qPrintable(QStringLiteral("after %1: %2 toggles, not %3")
                                .arg(done)
                                .arg(sent - toggles)
                                .arg(expected)));
        toggles = sent;
        QVERIFY(tcp.named("sendPauseRequest").size() == tcp.named("sendPauseRequest T").size());
    }
}

QTEST_GUILESS_MAIN(TestPauseMenu)
#include "tst_pausemenu.moc"
