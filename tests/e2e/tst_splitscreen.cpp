// Two players at one keyboard in the real program's window: each moves the
// own block with the own keys, in the own half of the picture, and the game
// runs to its end.

#include "E2e.h"
#include "support/Waiting.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

class TestSplitscreen : public QObject
{
    Q_OBJECT

private slots:
    void bothPlayersMoveUntilGameOver()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        Game game(QStringLiteral("Dora"), {{QStringLiteral("Server/General/Port"), port}});
        QVERIFY(game.start());

        QVERIFY(game.click(QStringLiteral("Splitscreen")));
        QVERIFY(game.waitForText(QStringLiteral("Local")));
        QVERIFY(game.click(QStringLiteral("Local")));
        QVERIFY(game.waitForText(QStringLiteral("Press 'r' when both players are ready.")));
        QVERIFY(game.waitFor([](const Frame &f) {
            return f.find(QStringLiteral("Dora")) && f.find(QStringLiteral("Dora2"));
        }));
        QVERIFY(game.keyUntil(XK_r, QStringLiteral("Starting in")));

        // Both blocks fall once the countdown is over.
        QVERIFY(game.waitFor(
            [](const Frame &f) { return !f.tracked[0].isNull() && !f.tracked[1].isNull(); }));
        const Frame spawned = game.latest();
        QVERIFY(game.waitFor([&](const Frame &f) {
            return f.tracked[0].y() < spawned.tracked[0].y() &&
                   f.tracked[1].y() < spawned.tracked[1].y();
        }));

        // D moves the left player's block, Left the right player's; each
        // half of the picture shows its own player's field.
        const QImage before = game.grab();
        const Frame start = game.latest();
        QVERIFY(game.key(XK_d));
        QVERIFY(
            game.waitFor([&](const Frame &f) { return f.tracked[0].x() != start.tracked[0].x(); }));
        QCOMPARE(game.latest().tracked[1].x(), start.tracked[1].x());
        QVERIFY(game.key(XK_Left));
        QVERIFY(
            game.waitFor([&](const Frame &f) { return f.tracked[1].x() != start.tracked[1].x(); }));
        const QRect left(0, 0, before.width() / 2, before.height());
        const QRect right(before.width() / 2, 0, before.width() - before.width() / 2,
                          before.height());
        QVERIFY(waitUntil([&] {
            const QImage after = game.grab();
            return changedPixels(before, after, left) > 50 &&
                   changedPixels(before, after, right) > 50;
        }));

        // Space and Shift drop both blocks over and over, up to the top.
        QVERIFY(waitUntil(
            [&] {
                game.key(XK_space);
                game.key(XK_Shift_R);
                return game.latest().shows(QStringLiteral("GAME OVER"));
            },
            60000));
        QVERIFY(game.latest().landedCells() > 20);
    }
};

QTEST_GUILESS_MAIN(TestSplitscreen)
#include "tst_splitscreen.moc"
