// Two players at one keyboard in the real program's window: each moves the
// own block with the own keys, in the own half of the picture, and the game
// runs to its end.

#include "E2e.h"
#include "model/GameConstants.h"
#include "support/Waiting.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

namespace {

// A half whose view turned by one column changes far more of its pixels
// than this share (about 0.28); blocks that fell or moved within it for a
// second or two, far fewer (about 0.01).
constexpr double turnedShare = 0.1;

} // namespace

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
        E2E_PRESS(game.keyUntil(XK_r,
                                showing(QStringLiteral("Press 'r' when both players are ready.")),
                                showing(QStringLiteral("Starting in"))));

        // Both blocks fall once the countdown is over.
        QVERIFY(game.waitFor(
            [](const Frame &f) { return !f.tracked[0].isNull() && !f.tracked[1].isNull(); }));
        const Frame spawned = game.latest();
        QVERIFY(game.waitFor([&](const Frame &f) {
            return f.tracked[0].y() < spawned.tracked[0].y() &&
                   f.tracked[1].y() < spawned.tracked[1].y();
        }));

        // D moves the left player's block a column right, Left the right
        // player's a column left, each leaving the other's block in its
        // column. Each half of the picture follows its own player's block:
        // the moved block's half turns with it, the other half changes only
        // where blocks fell or moved within it.
        auto stepAndTurn = [&](unsigned long keysym, int player, int columns) {
            const QImage before = game.grab();
            const int w = before.width();
            const QRect halves[2] = {QRect(0, 0, w / 2, before.height()),
                                     QRect(w / 2, 0, w - w / 2, before.height())};
            const QString moved = game.stepSideways(keysym, player, columns);
            QVERIFY2(moved.isEmpty(), qPrintable(moved));
            QImage after;
            const bool turned = waitUntil([&] {
                after = game.grab();
                return changedShare(before, after, halves[player]) > turnedShare;
            });
            const double own = changedShare(before, after, halves[player]);
            const double other = changedShare(before, after, halves[1 - player]);
            QVERIFY2(turned && other < turnedShare,
                     qPrintable(QStringLiteral("player %1 moved: the halves changed by %2 and %3")
                                    .arg(player)
                                    .arg(player == 0 ? own : other)
                                    .arg(player == 0 ? other : own)));
        };
        stepAndTurn(XK_d, 0, 1);
        if (QTest::currentTestFailed())
            return;
        stepAndTurn(XK_Left, 1, -1);
        if (QTest::currentTestFailed())
            return;

        // Right Shift drops the right player's block: its four boxes land
        // while the left player's block, the same one throughout, has fallen
        // less than four rows (the fall alone takes about a second a row).
        const Frame beforeDrop = game.latest();
        const QPoint leftBlock = beforeDrop.tracked[0];
        QVERIFY(game.key(XK_Shift_R));
        QString fault;
        qint64 seen = beforeDrop.number;
        int leftY = leftBlock.y();
        QVERIFY(waitUntil([&] {
            for (const Frame &f : game.framesAfter(seen)) {
                seen = f.number;
                if (f.tracked[0].x() != leftBlock.x() || f.tracked[0].y() > leftY)
                    fault = QStringLiteral("the left player's block moved or landed");
                else if (f.tracked[0].y() < leftBlock.y() - 4 * unitsPerCell)
                    fault = QStringLiteral("the right player's block did not drop");
                else if (f.landedCells() != beforeDrop.landedCells() &&
                         f.landedCells() != beforeDrop.landedCells() + boxesPerBlock)
                    fault = QStringLiteral("%1 boxes landed").arg(f.landedCells());
                leftY = f.tracked[0].y();
                if (!fault.isEmpty() || f.landedCells() != beforeDrop.landedCells())
                    return true;
            }
            return false;
        }));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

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
