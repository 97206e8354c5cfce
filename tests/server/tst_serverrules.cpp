// The game rules of the main loop, the start and the snapshot, driven
// without sockets through ServerInspector.

#include "GameInspector.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using Rows = QStringList;

struct Press
{
    int tick;
    int slot;
    int action;
};

// "tick:slot:action ...", the action one of U (rotate), D (drop one row),
// R, L (move right, left) and G (drop to the ground).
QList<Press> parsePresses(const QString &text)
{
    static const QString actions = QStringLiteral("UDRLG");
    QList<Press> presses;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        presses.append({parts[0].toInt(), parts[1].toInt(), int(actions.indexOf(parts[2]))});
    }
    return presses;
}

// One "a b c ..." group per slot, groups joined by ';'.
QList<QList<int>> parseGroups(const QString &text)
{
    QList<QList<int>> groups;
    for (const QString &group : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QList<int> numbers;
        for (const QString &number : group.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            numbers.append(number.toInt());
        groups.append(numbers);
    }
    return groups;
}

QString blockText(const GameBlock *block)
{
    return QStringLiteral("%1 %2 %3").arg(block->x).arg(block->y).arg(block->rotation);
}

Rows empty(int rows, int width = 12)
{
    return Rows(rows, QString(width, QLatin1Char('.')));
}

} // namespace

class ServerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data();
    void rules();
    void startOfAThreePlayerGame();
    void startRequestWhileRunningIsIgnored();
    void levelStepsAfterThreeThousandTicks();
    void gameOverAddsThePlayTime();
    void staleInputDoesNothing();
    void inputOfTheWrongSizeIsIgnored();
    void moveKeepsOtherBlocksCells();
    void playersWithoutBlocksAreLeftAlone();
    void pauseAndResumeByTwoConnections();
    void pauseOfBothLocalPlayers();
    void spectatorCannotStallResume();
    void pauseDuringStartCountdownAbortsStart();
    void restartEndsTheGame();
    void tickScheduleCatchesUpAfterALateTick();
    void snapshotField();
    void playTimeText_data();
    void playTimeText();
};

void ServerRules::rules_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<Rows>("ground");
    QTest::addColumn<QString>("blocks");  // per slot: kind rotation x y
    QTest::addColumn<QString>("presses"); // tick:slot:action
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("expectBlocks"); // per slot: x y rotation
    QTest::addColumn<Rows>("expectField");     // lowest rows, top first; empty: not checked
    QTest::addColumn<int>("expectScore");
    QTest::addColumn<int>("expectLines");
    QTest::addColumn<int>("expectStack");

    // Level 1 falls one unit a tick: from row 25 to row 24 at once, row 23 after 51.
    QTest::newRow("fall one tick") << 1 << Rows() << "0 0 200 1250"
                                   << "" << 1 << "200 1249 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("fall 51 ticks") << 1 << Rows() << "0 0 200 1250"
                                   << "" << 51 << "200 1199 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("drop one row") << 1 << Rows() << "0 0 200 500"
                                  << "1:0:D" << 1 << "200 450 0" << Rows() << 0 << 0 << 0;
    QTest::newRow("move left wraps") << 1 << Rows() << "0 0 0 500"
                                     << "1:0:L" << 1 << "550 499 0" << Rows() << 0 << 0 << 0;

    // A box of the stack at column 5, row 8 stands in the way of a right
    // move while the square's right column overlaps row 8 (y 300..399).
    Rows ledge = empty(9);
    ledge[0] = QStringLiteral(".....#......");
    QTest::newRow("press against the stack pending")
        << 1 << ledge << "0 0 100 310"
        << "1:0:R" << 11 << "100 299 0" << Rows() << 0 << 0 << 9;
    QTest::newRow("pending press done once free")
        << 1 << ledge << "0 0 100 310"
        << "1:0:R" << 12 << "150 298 0" << Rows() << 0 << 0 << 9;

    // Player 1's square is in the way of player 0's right move at tick 2;
    // it drops away at tick 3 (its next block falls from 1300 on), yet the
    // dropped press is never tried again.
    QTest::newRow("press against another block dropped")
        << 2 << Rows() << "0 0 100 500;0 0 200 500"
        << "2:0:R 3:1:G" << 10 << "100 490 0;200 1293 0"
        << Rows{QStringLiteral(".....##................."),
                QStringLiteral(".....##.................")}
        << 0 << 0 << 2;

    // The upright line would need the cell (1, 13).
    Rows roof = empty(14);
    roof[0] = QStringLiteral(".#..........");
    QTest::newRow("refused rotation used up")
        << 1 << roof << "6 0 0 500"
        << "1:0:U" << 10 << "0 490 0" << Rows() << 0 << 0 << 14;
    QTest::newRow("rotation when free") << 1 << Rows() << "6 0 0 500"
                                        << "1:0:U" << 10 << "0 490 1" << Rows() << 0 << 0 << 0;

    // Player 1's square sits in player 0's columns; player 0's drop passes it.
    QTest::newRow("drop to the ground passes another block")
        << 2 << Rows() << "0 0 100 800;0 0 100 300"
        << "2:0:G" << 2 << "100 1300 0;100 298 0"
        << Rows{QStringLiteral("...BB..................."),
                QStringLiteral("...BB..................."),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("........................"),
                QStringLiteral("...##..................."),
                QStringLiteral("...##...................")}
        << 0 << 0 << 2;

    // Two full rows at once: 10 + 20 points; the box above falls two rows and
    // so does the block that has just entered (1300 -> 1200).
    QTest::newRow("two rows cleared together")
        << 1
        << Rows{QStringLiteral("#..........."), QStringLiteral("####..######"),
                QStringLiteral("####..######")}
        << "0 0 150 500"
        << "1:0:G" << 1 << "150 1200 0"
        << Rows{QStringLiteral("............"), QStringLiteral("............"),
                QStringLiteral("#...........")}
        << 30 << 2 << 1;

    // Landing at x = 550 on 12 columns: the next block enters at column 11,
    // row 37 and is lowered to y = 1300.
    QTest::newRow("respawn column")
        << 1 << Rows() << "0 0 550 500"
        << "1:0:G" << 1 << "550 1300 0"
        << Rows{QStringLiteral("##.........."), QStringLiteral("##..........")} << 0 << 0 << 2;
}

void ServerRules::rules()
{
    QFETCH(int, players);
    QFETCH(Rows, ground);
    QFETCH(QString, blocks);
    QFETCH(QString, presses);
    QFETCH(int, ticks);
    QFETCH(QString, expectBlocks);
    QFETCH(Rows, expectField);
    QFETCH(int, expectScore);
    QFETCH(int, expectLines);
    QFETCH(int, expectStack);

    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(players);
    QCOMPARE(game.fieldsizeX(), 12 * players);
    game.setGround(ground);
    const QList<QList<int>> specs = parseGroups(blocks);
    for (int slot = 0; slot < specs.size(); ++slot) {
        const QList<int> &b = specs[slot];
        game.setBlock(slot, b[0], b[1], b[2], b[3]);
    }

    const QList<Press> pressList = parsePresses(presses);
    for (int t = 1; t <= ticks; ++t) {
        for (const Press &press : pressList) {
            if (press.tick == t)
                game.press(press.slot, press.action);
        }
        game.tick();
    }

    QStringList actual;
    for (int slot = 0; slot < players; ++slot)
        actual.append(blockText(game.current(slot)));
    QCOMPARE(actual.join(QLatin1Char(';')), expectBlocks);
    if (!expectField.isEmpty())
        QCOMPARE(game.field(int(expectField.size())), expectField);
    QCOMPARE(game.score(), expectScore);
    QCOMPARE(game.lines(), expectLines);
    QCOMPARE(game.stackHeight(), expectStack);
    QVERIFY(game.running());
}

void ServerRules::startOfAThreePlayerGame()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.fixRandom();
    // Slot 1 stays empty: start columns follow the order among the seated.
    game.seat(0, 0, 0, 0);
    game.seat(2, 1, 0, 1);
    game.seat(3, 2, 0, 2);
    game.start(2);

    QVERIFY(game.running());
    QVERIFY(game.countdownActive());
    QCOMPARE(game.countdown(), 3);
    QCOMPARE(game.fieldsizeX(), 36);
    QCOMPARE(game.ground()->id, 0);
    const int seatedSlots[] = {0, 2, 3};
    const int columns[] = {4, 16, 28};
    const int parked[] = {-500, -1500, -2000};
    for (int i = 0; i < 3; ++i) {
        GamePlayer *player = game.player(seatedSlots[i]);
        QCOMPARE(player->status, int(GamePlayer::Playing));
        QCOMPARE(player->startColumn, columns[i]);
        QCOMPARE(player->startRow, 25);
        QCOMPARE(blockText(player->currentBlock), QStringLiteral("%1 1250 0").arg(columns[i] * 50));
        QCOMPARE(player->currentBlock->id, 2 * i + 1);
        QCOMPARE(player->nextBlock->id, 2 * i + 2);
        QCOMPARE(player->nextBlock->x, parked[i]);
        QCOMPARE(player->nextBlock->y, parked[i]);
        QCOMPARE(player->currentBlock->color, i);
    }
    QCOMPARE(game.lastBlockId(), 6);
}

void ServerRules::startRequestWhileRunningIsIgnored()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.tick(5);
    GameBlock *block = game.current(0);
    // Everybody Ready again (a client may claim it) must not start a new game.
    game.player(0)->status = GamePlayer::Ready;
    game.start(0);
    QCOMPARE(game.current(0), block);
    QCOMPARE(game.ticks(), 5);
    QCOMPARE(game.lastBlockId(), 2);
    QVERIFY(!game.countdownActive());
}

void ServerRules::levelStepsAfterThreeThousandTicks()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.tick(3000);
    QCOMPARE(game.level(), 1);
    const int y = game.current(0)->y;
    game.tick();
    QCOMPARE(game.level(), 2);
    QCOMPARE(game.current(0)->y, y - 2);
    QVERIFY(game.running());
}

void ServerRules::gameOverAddsThePlayTime()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    // A stack of 24 rows in column 0; a square landing on it reaches row 25.
    Rows tower = empty(24);
    for (QString &row : tower)
        row[0] = QLatin1Char('#');
    game.setGround(tower);
    game.setBlock(0, 0, 0, -50, 1500);
    game.setPlayMillis(125400);
    game.press(0, GamePlayer::InputDropToGround);
    game.tick();

    QCOMPARE(game.stackHeight(), 26);
    QVERIFY(!game.running());
    QVERIFY(!game.loopActive());
    QVERIFY(!game.ground());
    QCOMPARE(game.score(), 125);
    QCOMPARE(game.player(0)->status, int(GamePlayer::Connected));
    QCOMPARE(game.ticks(), 1);
}

void ServerRules::staleInputDoesNothing()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.setBlock(0, 2, 0, 200, 800);
    auto rotateTo = [&](int rotate) {
        game.sendInput(0, {rotate, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        game.tick(3);
    };

    rotateTo(2);
    game.tick(3);
    QCOMPARE(game.current(0)->rotation, 2);

    // Reordered: an older datagram comes in late.
    rotateTo(1);
    QCOMPARE(game.current(0)->rotation, 2);
    // A restarted client starts counting from zero again.
    rotateTo(0);
    QCOMPARE(game.current(0)->rotation, 2);
    QCOMPARE(game.current(0)->y, 800 - 12);

    // The next press beyond what was applied counts again.
    rotateTo(3);
    QCOMPARE(game.current(0)->rotation, 3);
}

void ServerRules::inputOfTheWrongSizeIsIgnored()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.sendInput(0, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    game.sendInput(0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    game.sendInput(0, {});
    for (int k = 0; k < GamePlayer::inputActionCount; ++k)
        QCOMPARE(game.player(0)->input[k], 0);
    game.sendInput(0, {1, 0, 0, 0, 0, 9, 9, 9, 9, 9});
    QCOMPARE(game.player(0)->input[0], 1);
    // Connection 7 has no seat; nobody else's counters change.
    game.sendInput(7, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    QCOMPARE(game.player(0)->input[0], 1);
    QCOMPARE(game.player(0)->input[1], 0);
}

void ServerRules::moveKeepsOtherBlocksCells()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(2);
    game.setBlock(0, 0, 0, 100, 800);
    game.setBlock(1, 0, 0, 600, 800);
    game.tick();
    GameBlock *theirs = game.current(1);
    QCOMPARE(game.cell(13, 17), theirs);

    // A block that has not entered the grid (as an entering block that found
    // no free height) stands over the other block's cells and then moves.
    game.setBlock(0, 0, 0, 600, 799);
    GameBlock *mine = game.current(0);
    QVERIFY(!game.moveBlock(mine, 300, 799, 0, 0));
    QCOMPARE(game.cell(13, 17), theirs);
    QCOMPARE(game.cell(14, 17), theirs);
    QCOMPARE(game.cell(13, 16), theirs);
    QCOMPARE(game.cell(14, 16), theirs);
    QCOMPARE(game.cell(7, 17), mine);
    QCOMPARE(game.cell(8, 16), mine);
}

void ServerRules::playersWithoutBlocksAreLeftAlone()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    // Seated during the game and claiming to play: it holds no blocks.
    GamePlayer *claimer = game.seat(1, 1, 0, 3, GamePlayer::Playing);
    claimer->input[GamePlayer::InputDropToGround] = 4;
    game.tick(10);
    QCOMPARE(game.current(0)->y, 1240);
    QVERIFY(!claimer->currentBlock);
    QCOMPARE(claimer->processedInput[GamePlayer::InputDropToGround], 0);
    game.sendGameState(1); // builds the snapshot without it
    // Nor can it pause the game.
    game.pause(1);
    QVERIFY(!game.paused());
    game.tick();
    QCOMPARE(game.current(0)->y, 1239);
}

void ServerRules::pauseAndResumeByTwoConnections()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(2);
    game.tick();

    game.pause(0);
    QVERIFY(game.paused());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Paused));
    QVERIFY(!game.loopActive());
    game.pause(1);
    QCOMPARE(game.pausedCount(), 2);

    const int y = game.current(0)->y;
    game.tick(5);
    QCOMPARE(game.current(0)->y, y);

    game.pause(0); // the first resumes; the second still holds the game
    QCOMPARE(game.player(0)->status, int(GamePlayer::Playing));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Paused));
    QCOMPARE(game.pausedCount(), 1);
    QVERIFY(game.paused());
    QVERIFY(!game.countdownActive());

    game.pause(1);
    QCOMPARE(game.pausedCount(), 0);
    QVERIFY(game.countdownActive());
    QVERIFY(game.countdownResume());
    QVERIFY(game.paused());
    for (int i = 0; i < 3; ++i)
        game.updateCountDown();
    QVERIFY(!game.countdownActive());
    QVERIFY(!game.paused());
    QVERIFY(game.loopActive());
    game.tick();
    QCOMPARE(game.current(0)->y, y - 1);
}

void ServerRules::pauseOfBothLocalPlayers()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.fixRandom();
    game.seat(0, 0, 0, 0);
    game.seat(1, 0, 1, 1);
    game.start(0);
    game.finishCountdown();
    game.tick();
    game.pause(0);
    QCOMPARE(game.player(0)->status, int(GamePlayer::Paused));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Paused));
    QCOMPARE(game.pausedCount(), 1);
    game.pause(0);
    QCOMPARE(game.player(1)->status, int(GamePlayer::Playing));
    QVERIFY(game.countdownActive());
}

void ServerRules::spectatorCannotStallResume()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.seat(1, 1, 0, 3, GamePlayer::Spectating);
    game.tick();
    game.pause(0);
    game.pause(0);
    QVERIFY(game.countdownActive());
    game.pause(1);
    game.pause(5);
    QVERIFY(game.countdownActive());
    QCOMPARE(game.player(1)->status, int(GamePlayer::Spectating));
    QCOMPARE(game.pausedCount(), 0);
}

void ServerRules::pauseDuringStartCountdownAbortsStart()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.fixRandom();
    game.seat(0, 0, 0, 0);
    game.seat(1, 1, 0, 1);
    game.start(1);
    QVERIFY(game.countdownActive());
    game.pause(0);
    QVERIFY(!game.running());
    QVERIFY(!game.countdownActive());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Connected));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Connected));
}

void ServerRules::restartEndsTheGame()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(2);
    game.tick(3);
    game.restart(7); // no seat: ignored
    QVERIFY(game.running());
    game.restart(1);
    QVERIFY(!game.running());
    QVERIFY(!game.loopActive());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Connected));
    // The grid no longer points at the destroyed ground block.
    for (int c = 0; c < 48; ++c) {
        for (int r = 0; r < 41; ++r)
            QVERIFY(!game.cell(c, r));
    }
}

void ServerRules::tickScheduleCatchesUpAfterALateTick()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    QElapsedTimer clock;
    clock.start();
    game.startLoop();
    // The event loop is held up for 90 ms, as by a slow tick: four and a half
    // ticks fall due meanwhile. They are run as soon as it goes on, and the
    // later ticks keep their times.
    QTimer::singleShot(100, [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 90) {
        }
    });
    QTest::qWait(400);
    const qint64 elapsed = clock.elapsed();
    const int ticks = game.ticks();
    game.stopLoop();
    const qint64 due = elapsed / Timing().tick;
    QVERIFY2(ticks >= due - 1 && ticks <= due,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(elapsed)));
    QCOMPARE(game.current(0)->y, 1250 - ticks);
}

void ServerRules::snapshotField()
{
    auto server = ServerInspector::makeServer();
    ServerInspector game(*server);
    game.startPlaying(1);
    game.setGround({QStringLiteral("...01.......")});
    const QByteArray field = game.fieldText();
    QCOMPARE(field.size(), 150);
    QCOMPARE(quint8(field[1]), quint8(0x71));
    QCOMPARE(quint8(field[2]), quint8(0x27));
    QByteArray rest = field;
    rest.remove(1, 2);
    QCOMPARE(rest, QByteArray(148, 'w'));

    // Row 1 starts at byte 6; column 11 is the low half of its byte 5.
    game.setGround({QStringLiteral("...........5"), QStringLiteral("............")});
    QCOMPARE(quint8(game.fieldText()[11]), quint8(0x76));
}

void ServerRules::playTimeText_data()
{
    QTest::addColumn<qint64>("millis");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("below a second") << qint64(999) << "00:00:00";
    QTest::newRow("minutes") << qint64(125400) << "00:02:05";
    QTest::newRow("last second of the day") << qint64(86399999) << "23:59:59";
    QTest::newRow("beyond a day") << qint64(90003000) << "25:00:03";
    QTest::newRow("beyond 99 hours") << qint64(360000000) << "100:00:00";
}

void ServerRules::playTimeText()
{
    QFETCH(qint64, millis);
    QFETCH(QString, text);
    QCOMPARE(ServerInspector::formatPlayTime(millis), text);
}

QTEST_GUILESS_MAIN(ServerRules)
#include "tst_serverrules.moc"
