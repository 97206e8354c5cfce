// Two players on a dedicated server, each in a game program of its own, Anna
// through a relay that delays everything by 100 ms each way: keys pressed in
// pairs quicker than the round trip leave the in-game menu and the server's
// pause in agreement once the answers are in. Bert's screen, on a link with
// no delay, shows the server's state.

#include "LinkRelay.h"
#include "TwoPlayers.h"

#include <QTest>
#include <QThread>

#include <X11/keysym.h>

using namespace e2e;

namespace {

constexpr int delayMs = 100;
// Between the keys of a pair: two presses of one key within a millisecond
// would reach the program as a key held down, whose repeats it ignores.
constexpr int keyGapMs = 5;

// Two keys a few milliseconds apart, quicker than any answer over the relay.
bool pressPair(Game &game, unsigned long first, unsigned long second)
{
    if (!game.key(first))
        return false;
    QThread::msleep(keyGapMs);
    return game.key(second);
}

} // namespace

class TestPauseQuick : public QObject
{
    Q_OBJECT

private slots:
    // In the running game Anna presses Escape and Escape, a few milliseconds
    // apart: both screens count down and the game runs on, her menu closed
    // and both lists giving her as playing. Then Bert presses Escape and
    // Return ("Continue game") on loopback just as quickly: both screens
    // count down, his menu closed, him playing. During that count Anna
    // pauses, and from her open menu presses Return and Escape as quickly:
    // her menu is open, and the game stays paused for her, without a count,
    // on both screens.
    void quickPairs()
    {
        TwoPlayers table;
        table.start(delayMs);
        if (QTest::currentTestFailed())
            return;
        const Player a = table.a();
        const Player b = table.b();

        // The pair's outcome on both screens, from the frames after `after`.
        const auto agreed = [&](const Player &who, const qint64(&after)[2]) {
            for (const Player *p : {&a, &b}) {
                const qint64 from = after[p == &a ? 0 : 1];
                QVERIFY2(p->game.waitFor([&](const Frame &f) {
                    return f.number > from && f.shows(resumingText) && playingIn(f, who.name);
                }),
                         qPrintable(who.name + QStringLiteral("'s pair; ") + p->name +
                                    QStringLiteral("'s screen: ") + describe(p->game.latest())));
            }
            QVERIFY2(
                !menuOpen(who.game.latest()),
                qPrintable(who.name + QStringLiteral("'s pair; ") + describe(who.game.latest())));
        };

        QVERIFY(a.game.waitFor(inGame));
        qint64 after[2] = {a.game.latest().number, b.game.latest().number};
        QVERIFY(pressPair(a.game, XK_Escape, XK_Escape));
        agreed(a, after);
        if (QTest::currentTestFailed())
            return;
        TwoPlayers::countsAndRuns(a, after[0]);
        TwoPlayers::countsAndRuns(b, after[1]);
        if (QTest::currentTestFailed())
            return;

        // Once the game runs (a count of its own to tell from Anna's).
        QVERIFY(b.game.waitFor(inGame));
        after[0] = a.game.latest().number;
        after[1] = b.game.latest().number;
        QVERIFY(pressPair(b.game, XK_Escape, XK_Return));
        agreed(b, after);
        if (QTest::currentTestFailed())
            return;

        // During Bert's count, from the open menu of Anna's pause: Return
        // and Escape.
        TwoPlayers::pause(a, b);
        if (QTest::currentTestFailed())
            return;
        const qint64 pressed = LinkRelay::now();
        QVERIFY(pressPair(a.game, XK_Return, XK_Escape));
        // The server's second pause notice to Anna since then answers her
        // second toggle (without one, it is a step of the resume count).
        QVERIFY(waitUntil([&] {
            int notices = 0;
            for (const LinkEvent &e : table.relayOfA()->events()) {
                if (e.toClient && e.stream && e.tag == QLatin1String("SPSE") && e.readNs > pressed)
                    ++notices;
            }
            return notices >= 2;
        }));
        after[0] = a.game.latest().number;
        after[1] = b.game.latest().number;
        const auto held = [&](const Frame &f) {
            return f.shows(pausedText) && !f.shows(resumingText) && pausingIn(f, a.name);
        };
        TwoPlayers::holds(b, after[1], held, held);
        // Under her menu, the list and no count.
        const auto heldUnderTheMenu = [&](const Frame &f) {
            return menuOpen(f) && !f.shows(resumingText) && pausingIn(f, a.name);
        };
        TwoPlayers::holds(a, after[0], heldUnderTheMenu, heldUnderTheMenu);
    }
};

QTEST_GUILESS_MAIN(TestPauseQuick)
#include "tst_pausequick.moc"
