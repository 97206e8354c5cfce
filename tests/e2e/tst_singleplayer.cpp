// A single-player game as a player has it: the real program from the main
// menu through the lobby and a game to its end, then the result in
// highscore.dat and on the Highscore screen.

#include "E2e.h"
#include "support/Waiting.h"

#include <QRegularExpression>
#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

namespace {

// A view turned by one column changes far more of the picture than this
// share (about 0.39); a block that fell for a second, far less (0.002).
constexpr double turnedShare = 0.1;

} // namespace

class TestSinglePlayer : public QObject
{
    Q_OBJECT

private slots:
    void mainMenuToGameOverToHighscore()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        Game game(QStringLiteral("Alice"), {{QStringLiteral("Server/General/Port"), port}});
        QVERIFY(game.start());
        // The menu is drawn, not a black window.
        QVERIFY(waitUntil([&] {
            const QImage menu = game.grab();
            return litPixels(menu, menu.rect()) > 2000;
        }));

        // "Singleplayer" with the mouse: a game of our own, in the lobby.
        const QString hint = QStringLiteral("Press 'r' when you are ready.");
        QVERIFY(game.click(QStringLiteral("Singleplayer")));
        QVERIFY(game.waitForText(hint));
        E2E_PRESS(game.keyUntil(XK_r, showing(hint), showing(QStringLiteral("Starting in"))));

        // The block falls once the countdown is over; Left moves that block
        // one column and the view turns with it (its fall alone changes
        // little of the picture).
        QVERIFY(game.waitFor([](const Frame &f) { return !f.tracked[0].isNull(); }));
        const int spawnY = game.latest().tracked[0].y();
        QVERIFY(game.waitFor([&](const Frame &f) { return f.tracked[0].y() < spawnY; }));
        const QImage before = game.grab();
        const QString moved = game.stepSideways(XK_Left, 0, -1);
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        QVERIFY(waitUntil(
            [&] { return changedShare(before, game.grab(), before.rect()) > turnedShare; }));

        // Dropped to the ground over and over, the stack grows to the top.
        QVERIFY(waitUntil(
            [&] {
                game.key(XK_space);
                return game.latest().shows(QStringLiteral("GAME OVER"));
            },
            60000));
        const QRegularExpression over(QStringLiteral("GAME OVER \\((\\d+) Point"));
        const auto match = over.match(game.latest().allText());
        QVERIFY(match.hasMatch());
        const QString score = match.captured(1);
        QVERIFY(game.latest().landedCells() > 20);

        // The game's line in highscore.dat: date, score, ..., one player.
        QStringList line;
        QVERIFY(waitUntil([&] {
            QFile file(game.filePath(QStringLiteral("highscore.dat")));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> lines = file.readAll().split('\n');
            line = QString::fromUtf8(lines.value(0)).trimmed().split(QLatin1Char(' '));
            return lines.size() >= 2;
        }));
        QCOMPARE(line.value(1), score);
        QCOMPARE(line.value(4), QStringLiteral("1"));
        QCOMPARE(line.value(5), QStringLiteral("Alice"));

        // Out of the game to the main menu, then its Highscore screen.
        E2E_PRESS(game.keyUntil(XK_Escape, showing(QStringLiteral("GAME OVER")),
                                showing(QStringLiteral("Exit game"))));
        QVERIFY(game.click(QStringLiteral("Exit game")));
        QVERIFY(game.waitForText(QStringLiteral("Singleplayer")));
        QVERIFY(game.click(QStringLiteral("Highscore")));
        // The score in the name's row, in its points column (the first after
        // the rank), not a number that a date or another row happens to hold.
        QVERIFY(game.waitFor([&](const Frame &f) {
            const QList<Frame::Text> row = f.row(QStringLiteral("Alice"));
            return row.size() > 2 && row[1].text == score;
        }));
    }
};

QTEST_GUILESS_MAIN(TestSinglePlayer)
#include "tst_singleplayer.moc"
