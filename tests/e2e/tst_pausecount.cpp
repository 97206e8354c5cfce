// Two players on a dedicated server, each in a game program of its own: a
// pause taken during the other's resume countdown stops the count, and its
// text goes from both screens; after that each player's in-game menu still
// pauses the running game, and "Continue game" resumes it.

#include "TwoPlayers.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

class TestPauseCount : public QObject
{
    Q_OBJECT

private slots:
    // B pauses and resumes; during B's count A pauses: both screens show
    // the pause and no count for as long as A holds the game. A resumes: the
    // count runs to its end and the game runs. Then B's menu pauses the game
    // (B's block stands still) and B's "Continue game" resumes it.
    void pauseDuringTheOthersCount()
    {
        TwoPlayers table;
        table.start();
        if (QTest::currentTestFailed())
            return;
        const Player a = table.a();
        const Player b = table.b();

        TwoPlayers::pause(b, a);
        if (QTest::currentTestFailed())
            return;
        TwoPlayers::letGo(b, showing(resumingText));
        if (QTest::currentTestFailed())
            return;
        // A's menu during B's count.
        const qint64 beforeA = a.game.latest().number;
        const qint64 beforeB = b.game.latest().number;
        E2E_PRESS(a.game.keyUntil(XK_Escape, showing(resumingText), menuOpen));
        // The count was stopped: B's screen went from the count to the pause
        // with no frame of a running game between.
        QVERIFY(b.game.waitFor(showing(pausedText)));
        for (const Frame &f : b.game.framesAfter(beforeB)) {
            if (f.shows(pausedText))
                break;
            QVERIFY2(
                f.shows(resumingText),
                qPrintable(QStringLiteral("B's count ended before A's pause: ") + describe(f)));
        }
        // Held by A: the pause alone on B's screen, A's menu on A's.
        TwoPlayers::holds(b, beforeB, showing(pausedText), [](const Frame &f) {
            return f.shows(pausedText) && !f.shows(resumingText);
        });
        const auto aHolds = [&](const Frame &f) {
            return menuOpen(f) && !f.shows(resumingText) && pausingIn(f, a.name);
        };
        TwoPlayers::holds(a, beforeA, aHolds, aHolds);
        if (QTest::currentTestFailed())
            return;

        // A lets go: the count runs to its end, the game runs.
        qint64 after[2] = {a.game.latest().number, b.game.latest().number};
        TwoPlayers::letGo(a, showing(resumingText));
        TwoPlayers::countsAndRuns(a, after[0]);
        TwoPlayers::countsAndRuns(b, after[1]);
        if (QTest::currentTestFailed())
            return;

        // B's menu pauses the running game, and B's block stands still.
        after[1] = b.game.latest().number;
        TwoPlayers::pause(b, a);
        if (QTest::currentTestFailed())
            return;
        const auto bHolds = [&](const Frame &f) { return menuOpen(f) && pausingIn(f, b.name); };
        TwoPlayers::holds(b, after[1], bHolds, bHolds);
        if (QTest::currentTestFailed())
            return;
        // B's "Continue game" resumes it.
        after[0] = a.game.latest().number;
        after[1] = b.game.latest().number;
        TwoPlayers::letGo(b, showing(resumingText));
        TwoPlayers::countsAndRuns(a, after[0]);
        TwoPlayers::countsAndRuns(b, after[1]);
    }
};

QTEST_GUILESS_MAIN(TestPauseCount)
#include "tst_pausecount.moc"
