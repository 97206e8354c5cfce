// A join over a path that lets TCP through and drops datagrams (a firewall
// that drops UDP), from the start or after the join's probe: the join fails
// with its message, and the player is back on the join form, from which
// Escape leads on and a second join over a clear path works.

#include "E2e.h"
#include "LinkRelay.h"
#include "ServerRunner.h"

#include "client/GuiState.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

namespace {

const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
const QString lostText = QStringLiteral("The connection to the server was lost.");

QString describe(const Frame &frame)
{
    QStringList states;
    for (int state : frame.screen)
        states << QString::number(state);
    return QStringLiteral("frame %1: screens %2, error %3: %4")
        .arg(frame.number)
        .arg(states.join(QLatin1Char(' ')))
        .arg(frame.error)
        .arg(frame.allText());
}

} // namespace

class TestJoinNoDatagrams : public QObject
{
    Q_OBJECT

private slots:
    void datagramsDropped_data()
    {
        QTest::addColumn<bool>("probeAnswered");
        QTest::newRow("after the probe's answer") << true;
        QTest::newRow("from the start") << false;
    }

    // A dedicated server behind the relay, which drops every datagram, from
    // the start or once the probe's answer has passed. The join form's
    // Connect: with the probe unanswered the join gives up on the server
    // ("could not be found"); with it answered, the TCP hello is answered
    // too and the UDP hello never reaches the server ("The connection to the
    // server was lost."). The first frame with the message shows it as an
    // error over the join form (no connecting screen left beneath); once it
    // has gone, the join form is what is left and Escape leaves it for the
    // multiplayer menu. With datagrams passing again, "Join (direct)" and
    // Connect reach the server's lobby.
    void datagramsDropped()
    {
        QFETCH(bool, probeAnswered);
        soak::ServerRunner server;
        const int serverPort = server.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(serverPort > 0);
        LinkRelay relay{quint16(serverPort)};
        QVERIFY(relay.port() != 0);
        if (probeAnswered)
            relay.dropDatagramsAfter(QStringLiteral("SIN"));
        else
            relay.dropDatagrams(true);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        const QString failure =
            probeAnswered ? lostText
                          : QStringLiteral("The server '%1' could not be found.").arg(address);
        Game game(QStringLiteral("Erin"), {{QStringLiteral("Cache/General/IP"), address}});
        QVERIFY(game.start());

        const QList<int> joinForm{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu};
        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
        const qint64 beforeJoin = game.latest().number;
        // The lobby never comes: the error on the way ends the wait.
        QVERIFY(!game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)).isEmpty());
        QVERIFY2(game.waitFor(showing(failure)), qPrintable(describe(game.latest())));

        Frame shown;
        for (const Frame &f : game.framesAfter(beforeJoin)) {
            if (f.shows(failure)) {
                shown = f;
                break;
            }
        }
        QVERIFY(shown.isValid());
        QVERIFY2(shown.error && shown.screen == joinForm + QList<int>{GuiMessage},
                 qPrintable(describe(shown)));

        // What crossed: the probe's answer, the TCP hello's answer; the UDP
        // hello was dropped. From the start: the probe was dropped, and no
        // hello was sent.
        const auto seen = [&relay](bool stream, bool toClient, bool dropped, const char *tag) {
            return relay
                       .first([=](const LinkEvent &e) {
                           return e.kind == LinkEvent::Message && e.stream == stream &&
                                  e.toClient == toClient && e.dropped == dropped &&
                                  e.tag == QLatin1String(tag);
                       })
                       .ns != 0;
        };
        if (probeAnswered) {
            QVERIFY(seen(false, true, false, "SIN"));
            QVERIFY(seen(true, true, false, "SHI"));
            QVERIFY(seen(false, false, true, "CHI"));
            QVERIFY(!seen(false, false, false, "CHI"));
        } else {
            QVERIFY(!seen(false, true, false, "SIN"));
            QVERIFY(!seen(true, false, false, "CHI"));
        }

        // The error goes by itself; the join form stays and takes Escape.
        QVERIFY2(game.waitFor([&](const Frame &f) { return f.screen == joinForm && !f.error; }),
                 qPrintable(describe(game.latest())));
        E2E_PRESS(game.keyUntil(
            XK_Escape, [&](const Frame &f) { return f.screen == joinForm; },
            [](const Frame &f) {
                return f.screen == QList<int>{GuiMainMenu, GuiMultiplayerMenu};
            }));

        relay.dropDatagrams(false);
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
        E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));
        QVERIFY(waitUntil(
            [&] { return !server.lines().filter(QStringLiteral("New player 'Erin' at #")).isEmpty(); }));
        QVERIFY(game.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestJoinNoDatagrams)
#include "tst_joinnodatagrams.moc"
