// A game whose start countdown was cut short (the server's shutdown, the
// player's leave) leaves nothing behind: the player, back in the main menu,
// joins another server, whose lobby shows no count, and plays there as in a
// first game.

#include "E2e.h"
#include "ServerRunner.h"
#include "TestClient.h"

#include "client/GuiState.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"

#include <QTest>

#include <X11/keysym.h>

#include <csignal>

using namespace e2e;

namespace {

const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
const QString countdown = QStringLiteral("Starting in");

} // namespace

class TestRejoin : public QObject
{
    Q_OBJECT

private slots:
    void countdownCutShortThenAnotherServer_data()
    {
        QTest::addColumn<bool>("leaves");
        QTest::newRow("the server shuts down") << false;
        QTest::newRow("the player leaves") << true;
    }

    // In the start countdown of a two-player game on a dedicated server,
    // either the server is shut down (SIGTERM; the player is told), or the
    // player leaves through the game menu's "Exit game" and the links end
    // with no answer and no error. The player is back in the main menu. A
    // new server (another port) is joined alone, its lobby without the
    // first one's countdown text, and the player is ready: after the
    // countdown the game screen shows, the field one player wide, and Right
    // moves the player's block.
    void countdownCutShortThenAnotherServer()
    {
        QFETCH(bool, leaves);
        soak::ServerRunner first;
        const int firstPort = first.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(firstPort > 0);
        Game game(QStringLiteral("Erin"), {{QStringLiteral("Cache/General/IP"),
                                            QStringLiteral("127.0.0.1:%1").arg(firstPort)}});
        QVERIFY(game.start());

        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"),
                                  showing(QStringLiteral("IP-Address:"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));
        // A second player, ready at once (the suite's scripted client), makes
        // the first game two players wide.
        support::TestClient other;
        QVERIFY(other.join(firstPort));
        other.announce(QStringLiteral("Finn"), GamePlayer::Ready);
        QVERIFY(game.waitForText(QStringLiteral("Finn")));
        E2E_PRESS(game.keyUntil(XK_r, showing(lobbyHint), showing(countdown)));

        if (leaves) {
            // The server stops where it is (SIGSTOP), so that the count
            // stands until the player has left; the leave waits for an
            // answer, and the server's end (SIGKILL) ends the links.
            const auto serverPid = pid_t(first.pid());
            QCOMPARE(::kill(serverPid, SIGSTOP), 0);
            E2E_PRESS(
                game.keyUntil(XK_Escape, showing(countdown), showing(QStringLiteral("Exit game"))));
            E2E_PRESS(game.clickUntil(QStringLiteral("Exit game"),
                                      showing(QStringLiteral("Disconnecting..."))));
            QCOMPARE(::kill(serverPid, SIGKILL), 0);
            QVERIFY(game.waitFor([](const Frame &f) {
                return f.shows(QStringLiteral("Singleplayer")) && !f.error &&
                       !f.shows(QStringLiteral("Disconnecting..."));
            }));
        } else {
            // Shut down while it counts.
            QCOMPARE(first.terminate(), 0);
            QVERIFY(game.waitForText(QStringLiteral("The server was shut down.")));
            QVERIFY(game.waitFor([](const Frame &f) {
                return f.shows(QStringLiteral("Singleplayer")) &&
                       !f.shows(QStringLiteral("The server was shut down."));
            }));
        }

        // Another server, joined by its address, the player alone there.
        soak::ServerRunner second;
        const int secondPort = second.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(secondPort > 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(secondPort);
        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"),
                                  showing(QStringLiteral("IP-Address:"))));
        // The field holds the first server's address: all of it selected, then
        // typed over.
        E2E_PRESS(game.clickUntil(QStringLiteral("IP-Address:"), [](const Frame &f) {
            return f.screen.value(f.screen.size() - 1) == GuiJoinAddress;
        }));
        QVERIFY(game.key(XK_End));
        QVERIFY(game.display().pressKey(XK_Shift_L));
        QVERIFY(game.key(XK_Home));
        QVERIFY(game.display().releaseKey(XK_Shift_L));
        QVERIFY(game.type(address));
        QVERIFY(game.waitFor([&](const Frame &f) {
            const Frame::Text *field = f.find(address);
            return field && field->text == address;
        }));
        QVERIFY(game.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
        const qint64 beforeConnect = game.latest().number;
        E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));
        // Its lobby shows no count left from the first server's.
        for (const Frame &f : game.framesAfter(beforeConnect)) {
            if (f.shows(lobbyHint))
                QVERIFY2(!f.shows(countdown),
                         qPrintable(QStringLiteral("frame %1: %2").arg(f.number).arg(f.allText())));
        }
        E2E_PRESS(game.keyUntil(XK_r, showing(lobbyHint), showing(countdown)));

        // Past the countdown the block falls: the game screen shows it.
        QVERIFY2(game.waitFor(blockMoved()), qPrintable(game.latest().allText()));
        const Frame shown = game.latest();
        QStringList screens;
        for (int state : shown.screen)
            screens << QString::number(state);
        const QString seen = QStringLiteral("frame %1: screens %2, the field %3 columns: %4")
                                 .arg(shown.number)
                                 .arg(screens.join(QLatin1Char(' ')))
                                 .arg(shown.fieldWidth())
                                 .arg(shown.allText());
        QVERIFY2(shown.screen.value(shown.screen.size() - 1) == GuiGame, qPrintable(seen));
        QVERIFY2(!shown.shows(lobbyHint), qPrintable(seen));
        QVERIFY2(shown.fieldWidth() == columnsPerPlayer, qPrintable(seen));
        const QString moved = game.stepSideways(XK_Right, 0, 1);
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
    }
};

QTEST_GUILESS_MAIN(TestRejoin)
#include "tst_rejoin.moc"
