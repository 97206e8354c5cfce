// A join over a path that lets TCP through and no datagram after the join's
// probe (a firewall that drops UDP): the join fails with the message, and the
// player is back on the join form, from which Escape leads on and a second
// join over a clear path works.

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
    // A dedicated server behind the relay, which passes the probe's answer
    // and then drops every datagram. The join form's Connect: the probe is
    // answered, the TCP hello too, the UDP hello never reaches the server.
    // The first frame with "The connection to the server was lost." shows it
    // as an error over the join form (no connecting screen left beneath);
    // once it has gone, the join form is what is left and Escape leaves it
    // for the multiplayer menu. With datagrams passing again, "Join (direct)"
    // and Connect reach the server's lobby.
    void udpHelloUnanswered()
    {
        soak::ServerRunner server;
        const int serverPort = server.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(serverPort > 0);
        LinkRelay relay{quint16(serverPort)};
        QVERIFY(relay.port() != 0);
        relay.dropDatagramsAfter(QStringLiteral("SIN"));
        const QString address = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        Game game(QStringLiteral("Erin"), {{QStringLiteral("Cache/General/IP"), address}});
        QVERIFY(game.start());

        const QList<int> joinForm{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu};
        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
        const qint64 beforeJoin = game.latest().number;
        // The lobby never comes: the error on the way ends the wait.
        QVERIFY(!game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)).isEmpty());
        QVERIFY2(game.waitFor(showing(lostText)), qPrintable(describe(game.latest())));

        Frame shown;
        for (const Frame &f : game.framesAfter(beforeJoin)) {
            if (f.shows(lostText)) {
                shown = f;
                break;
            }
        }
        QVERIFY(shown.isValid());
        QVERIFY2(shown.error && shown.screen == joinForm + QList<int>{GuiMessage},
                 qPrintable(describe(shown)));

        // What crossed: the probe's answer, the TCP hello's answer; the UDP
        // hello was dropped.
        const auto seen = [&relay](bool stream, bool toClient, bool dropped, const char *tag) {
            return relay
                       .first([=](const LinkEvent &e) {
                           return e.kind == LinkEvent::Message && e.stream == stream &&
                                  e.toClient == toClient && e.dropped == dropped &&
                                  e.tag == QLatin1String(tag);
                       })
                       .ns != 0;
        };
        QVERIFY(seen(false, true, false, "SIN"));
        QVERIFY(seen(true, true, false, "SHI"));
        QVERIFY(seen(false, false, true, "CHI"));
        QVERIFY(!seen(false, false, false, "CHI"));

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
