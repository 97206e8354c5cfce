// Two players on a dedicated server, each in a game program of its own,
// both pausing through their in-game menus: the one who lets go first while
// the other still holds the game leaves it paused, without a count, and that
// player's menu still pauses and lets go, meanwhile and once the game runs.

#include "TwoPlayers.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

class TestPauseHeld : public QObject
{
    Q_OBJECT

private slots:
    // A pauses, then B; B lets go first: the server has B playing, and both
    // screens show the pause and no count for as long as A holds the game.
    // B's menu, opened once more meanwhile, pauses B again and its "Continue
    // game" lets go again. A lets go: the count runs and the game goes on.
    // Then B's menu pauses the game and B's "Continue game" resumes it.
    void letGoWhileTheOtherHolds()
    {
        TwoPlayers table;
        table.start();
        if (QTest::currentTestFailed())
            return;
        const Player a = table.a();
        const Player b = table.b();

        TwoPlayers::pause(a, b);
        if (QTest::currentTestFailed())
            return;
        // B's Escape while A holds the game: B pauses too, as both panels say.
        const auto bPauses = [&] {
            E2E_PRESS(b.game.keyUntil(XK_Escape, showing(pausedText), menuOpen));
            for (Game *game : {&a.game, &b.game}) {
                QVERIFY2(
                    game->waitFor([&](const Frame &f) { return pausingIn(f, b.name); }),
                    qPrintable(QStringLiteral("B pressed Escape; ") + describe(game->latest())));
            }
        };
        bPauses();
        if (QTest::currentTestFailed())
            return;

        // B lets go: the server has B playing, and the game stays paused.
        qint64 after[2] = {a.game.latest().number, b.game.latest().number};
        TwoPlayers::letGo(b, showing(pausedText));
        if (QTest::currentTestFailed())
            return;
        const auto bPlaying = [&](const Frame &f) { return playingIn(f, b.name); };
        TwoPlayers::holds(
            b, after[1], [&](const Frame &f) { return !menuOpen(f) && bPlaying(f); },
            [&](const Frame &f) {
                return f.shows(pausedText) && !f.shows(resumingText) && bPlaying(f);
            });
        TwoPlayers::holds(a, after[0], bPlaying, [&](const Frame &f) {
            return menuOpen(f) && !f.shows(resumingText) && pausingIn(f, a.name) && bPlaying(f);
        });
        if (QTest::currentTestFailed())
            return;

        // Once more while A holds: B's menu pauses, B's "Continue game" lets
        // go, and the game stays paused.
        bPauses();
        if (QTest::currentTestFailed())
            return;
        TwoPlayers::letGo(b, showing(pausedText));
        for (Game *game : {&a.game, &b.game}) {
            QVERIFY2(game->waitFor([&](const Frame &f) {
                return bPlaying(f) && pausingIn(f, a.name) && !f.shows(resumingText);
            }),
                     qPrintable(QStringLiteral("B chose \"Continue game\"; ") +
                                describe(game->latest())));
        }

        // A lets go: the count runs to its end, the game runs.
        after[0] = a.game.latest().number;
        after[1] = b.game.latest().number;
        TwoPlayers::letGo(a, showing(resumingText));
        TwoPlayers::countsAndRuns(a, after[0]);
        TwoPlayers::countsAndRuns(b, after[1]);
        if (QTest::currentTestFailed())
            return;

        // B's menu pauses the running game, B's "Continue game" resumes it.
        TwoPlayers::pause(b, a);
        if (QTest::currentTestFailed())
            return;
        after[0] = a.game.latest().number;
        after[1] = b.game.latest().number;
        TwoPlayers::letGo(b, showing(resumingText));
        TwoPlayers::countsAndRuns(a, after[0]);
        TwoPlayers::countsAndRuns(b, after[1]);
    }
};

QTEST_GUILESS_MAIN(TestPauseHeld)
#include "tst_pauseheld.moc"
