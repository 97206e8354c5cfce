// A player whom the server drops in a running game is told so and is back in
// the main menu. Between the game and a dedicated server a relay lets TCP
// through and, once the game runs, no datagram either way: the server's link
// times out, it drops the player and says so on TCP. The game shows the lost
// connection over the main menu, and from there joins the server again.

#include "E2e.h"
#include "LinkRelay.h"
#include "ServerRunner.h"

#include "client/GuiState.h"
#include "network/ConnectionInterface.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

namespace {

const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
const QString countdown = QStringLiteral("Starting in");
const QString lostText = QStringLiteral("The connection to the server was lost.");

// The game's own link gives up a silent server after 10 s at the earliest
// (the built-in wait; the tests' games wait 30 s), a coarse timer that may
// fire 5 % early: 9.5 s after the last datagram it got, which came
// just before the cut. Its report would read the same, so the message must
// come before that could have happened; half a second less allows for that
// last datagram.
constexpr qint64 beforeOwnTimeoutNs = 9000 * qint64(1000000);

} // namespace

class TestLostLink : public QObject
{
    Q_OBJECT

private slots:
    // One player alone on a dedicated server, through the relay; ready, the
    // game starts. Once the block has moved, the relay drops every datagram.
    // The server's log tells the link's timeout and the player's drop, and
    // its disconnect notice reaches the game on TCP. The first frame showing
    // "The connection to the server was lost." comes after that notice left
    // the server, and before the game's own link could have timed out; it
    // shows the message over the main menu, as an error. The message goes,
    // the main menu stays, and with datagrams passing again the player joins
    // the same server's lobby through its menus.
    void droppedByTheServer()
    {
        soak::ServerRunner server;
        const int serverPort = server.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(serverPort > 0);
        LinkRelay relay{quint16(serverPort)};
        QVERIFY(relay.port() != 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        Game game(QStringLiteral("Erin"), {{QStringLiteral("Cache/General/IP"), address}});
        game.traceFrames();
        QVERIFY(game.start());

        const auto join = [&] {
            E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                      showing(QStringLiteral("Join (direct)"))));
            E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
            E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));
        };
        const auto joinedAs = [&] {
            return server.lines().filter(QStringLiteral("New player 'Erin' at #"));
        };
        join();
        if (QTest::currentTestFailed())
            return;
        QString connection; // N of "at #N."
        QVERIFY(waitUntil([&] {
            const QStringList joined = joinedAs();
            if (joined.isEmpty())
                return false;
            connection = joined.first().section(QLatin1Char('#'), 1);
            connection.chop(1);
            return true;
        }));
        E2E_PRESS(game.keyUntil(XK_r, showing(lobbyHint), showing(countdown)));
        QVERIFY2(game.waitFor(blockMoved()), qPrintable(game.latest().allText()));

        const qint64 lastBefore = game.latest().number;
        relay.dropDatagrams(true);
        // Whatever the relay reads after this is dropped.
        const qint64 cutAt = LinkRelay::now();
        // A key the game screen takes goes to the server as a datagram (the
        // game sends none unasked otherwise): it must not reach the server.
        const qint64 pressesBefore = game.latest().presses;
        QVERIFY(game.key(XK_Left));

        const auto serverLog = [&] { return server.lines().join(QLatin1Char('\n')); };
        QVERIFY2(game.waitFor(showing(lostText)),
                 qPrintable(QStringLiteral("no message; the server's log:\n") + serverLog()));
        Frame shown;
        for (const Frame &f : game.framesAfter(lastBefore)) {
            if (f.shows(lostText)) {
                shown = f;
                break;
            }
        }
        QVERIFY(shown.isValid());
        QStringList screens;
        for (int state : shown.screen)
            screens << QString::number(state);
        QVERIFY2(shown.error && shown.screen == (QList<int>{GuiMainMenu, GuiMessage}),
                 qPrintable(QStringLiteral("frame %1: screens %2, error %3: %4")
                                .arg(shown.number)
                                .arg(screens.join(QLatin1Char(' ')))
                                .arg(shown.error)
                                .arg(shown.allText())));

        // The server timed the link out and dropped the player.
        const QString timedOut = QStringLiteral("ConnectionError (Client) '%1' at #%2.")
                                     .arg(int(ConnectionInterface::TimedOut))
                                     .arg(connection);
        const QString dropped = QStringLiteral("Players at #%1 disconnected.").arg(connection);
        QVERIFY(waitUntil([&] { return server.lines().contains(dropped); }));
        const QStringList lines = server.lines();
        QVERIFY2(lines.contains(timedOut) && lines.indexOf(timedOut) < lines.indexOf(dropped),
                 qPrintable(serverLog()));

        // Its notice came on TCP after the cut; no datagram crossed since.
        const LinkEvent notice = relay.first([](const LinkEvent &e) {
            return e.toClient && e.stream && e.tag == QLatin1String("SDSC");
        });
        QVERIFY2(notice.ns != 0, "no disconnect notice reached the game on TCP");
        for (const LinkEvent &e : relay.events()) {
            if (e.kind == LinkEvent::Message && !e.stream && e.readNs > cutAt)
                QVERIFY2(
                    e.dropped,
                    qPrintable(QStringLiteral("a datagram %1 crossed after the cut").arg(e.tag)));
        }
        const auto droppedOne = [&](bool toClient) {
            return relay
                       .first([toClient](const LinkEvent &e) {
                           return e.dropped && e.toClient == toClient;
                       })
                       .ns != 0;
        };
        QVERIFY2(droppedOne(true), "no datagram of the server's was dropped");
        // The key, taken on the game screen, left as a datagram at once. (A
        // machine busy enough may hand the key over only once the game has
        // ended, and then nothing is sent.)
        for (const Frame &f : game.framesAfter(lastBefore)) {
            if (f.presses <= pressesBefore)
                continue;
            if (f.screen.value(f.screen.size() - 1) == GuiGame && !f.error)
                QVERIFY2(waitUntil([&] { return droppedOne(false); }),
                         "the game's input was not dropped");
            break;
        }

        const qint64 shownAt = game.frameStartNs(shown.number);
        QVERIFY(shownAt != 0);
        const auto ms = [cutAt](qint64 ns) { return QString::number((ns - cutAt) / 1e6, 'f', 1); };
        qint64 lastFromGame = 0;
        int droppedFromGame = 0;
        int droppedToGameCount = 0;
        for (const LinkEvent &e : relay.events()) {
            if (e.kind != LinkEvent::Message || e.stream)
                continue;
            if (!e.dropped && !e.toClient && e.ns < cutAt)
                lastFromGame = e.ns;
            if (e.dropped)
                ++(e.toClient ? droppedToGameCount : droppedFromGame);
        }
        const QString times =
            QStringLiteral("the last datagram to the server at %1 ms, the cut at 0 ms, the notice "
                           "read at %2 ms, the message at %3 ms; dropped %4 datagrams to the "
                           "game, %5 from it")
                .arg(ms(lastFromGame), ms(notice.readNs), ms(shownAt))
                .arg(droppedToGameCount)
                .arg(droppedFromGame);
        qInfo().noquote() << times;
        QVERIFY2(cutAt < notice.readNs && notice.readNs < shownAt, qPrintable(times));
        QVERIFY2(shownAt - cutAt < beforeOwnTimeoutNs, qPrintable(times));

        // The message goes; the main menu stays and joins the server again.
        QVERIFY(game.waitFor([](const Frame &f) {
            return f.screen == QList<int>{GuiMainMenu} && !f.error &&
                   f.shows(QStringLiteral("Singleplayer"));
        }));
        relay.dropDatagrams(false);
        join();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(game.waitForText(QStringLiteral("Erin")));
        QVERIFY(waitUntil([&] { return joinedAs().size() == 2; }));
        QVERIFY(game.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestLostLink)
#include "tst_lostlink.moc"
