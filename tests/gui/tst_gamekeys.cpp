// The arithmetic of the game and lobby keys: which counter a key adds to and
// which held key its release ends (one player, splitscreen, inverted
// controls), the repeat intervals, the lobby colours, the kick list's entry
// and connections, and screenshots that never overwrite a file.

#include "gui/GameKeys.h"
#include "gui/Screenshot.h"
#include "model/GamePlayer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class TestGameKeys : public QObject
{
    Q_OBJECT

private slots:
    void counters_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("released");
        // One player: arrows and letters alike, Shift and Space drop.
        QTest::newRow("Up") << int(Qt::Key_Up) << false << false << 0 << 0;
        QTest::newRow("W") << int(Qt::Key_W) << false << false << 0 << 0;
        QTest::newRow("Down") << int(Qt::Key_Down) << false << false << 1 << 1;
        QTest::newRow("S") << int(Qt::Key_S) << false << false << 1 << 1;
        QTest::newRow("Right") << int(Qt::Key_Right) << false << false << 2 << 2;
        QTest::newRow("D") << int(Qt::Key_D) << false << false << 2 << 2;
        QTest::newRow("Left") << int(Qt::Key_Left) << false << false << 3 << 3;
        QTest::newRow("A") << int(Qt::Key_A) << false << false << 3 << 3;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << false << false << 4 << -1;
        QTest::newRow("Space") << int(Qt::Key_Space) << false << false << 4 << -1;
        QTest::newRow("R is no game key") << int(Qt::Key_R) << false << false << -1 << -1;
        // Inverted: right and left swap, for press and release alike.
        QTest::newRow("inverted D") << int(Qt::Key_D) << false << true << 3 << 3;
        QTest::newRow("inverted Left") << int(Qt::Key_Left) << false << true << 2 << 2;
        QTest::newRow("inverted Up") << int(Qt::Key_Up) << false << true << 0 << 0;
        // Splitscreen: letters and Space for the first player, arrows and
        // Shift for the second.
        QTest::newRow("split W") << int(Qt::Key_W) << true << false << 0 << 0;
        QTest::newRow("split Space") << int(Qt::Key_Space) << true << false << 4 << -1;
        QTest::newRow("split Up") << int(Qt::Key_Up) << true << false << 5 << 5;
        QTest::newRow("split Down") << int(Qt::Key_Down) << true << false << 6 << 6;
        QTest::newRow("split Right") << int(Qt::Key_Right) << true << false << 7 << 7;
        QTest::newRow("split Left") << int(Qt::Key_Left) << true << false << 8 << 8;
        QTest::newRow("split Shift") << int(Qt::Key_Shift) << true << false << 9 << -1;
        QTest::newRow("split inverted Right") << int(Qt::Key_Right) << true << true << 8 << 8;
        QTest::newRow("split inverted A") << int(Qt::Key_A) << true << true << 2 << 2;
    }
    void counters()
    {
        QFETCH(int, key);
        QFETCH(bool, splitscreen);
        QFETCH(bool, invert);
        QFETCH(int, pressed);
        QFETCH(int, released);
        QCOMPARE(GameKeys::pressedCounter(key, splitscreen, invert), pressed);
        QCOMPARE(GameKeys::releasedCounter(key, splitscreen, invert), released);
    }

    // A held key fires at the press, after 160 ms, then every 160 ms
    // (rotation) or 80 ms (the others); the drops do not repeat.
    void repeatTiming()
    {
        QCOMPARE(GameKeys::firstRepeatMs, 160);
        const QList<int> expected{160, 80, 80, 80, -1, 160, 80, 80, 80, -1};
        for (int i = 0; i < GameKeys::counterCount; ++i)
            QCOMPARE(GameKeys::repeats(i) ? GameKeys::repeatMs(i) : -1, expected.at(i));
    }

    // The next repeat is due one interval after the last was due, whenever
    // that one fired: a late repeat does not delay the rest. Repeats whose
    // time passed during a stall are skipped, not fired at once on top of
    // the late one.
    void repeatCadence_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("interval");
        QTest::addColumn<qint64>("next");
        QTest::newRow("on time") << qint64(160) << qint64(160) << 80 << qint64(240);
        QTest::newRow("a frame late") << qint64(160) << qint64(185) << 80 << qint64(240);
        QTest::newRow("rotation, a frame late") << qint64(160) << qint64(185) << 160 << qint64(320);
        QTest::newRow("late by more than an interval: no burst")
            << qint64(160) << qint64(300) << 80 << qint64(320);
        QTest::newRow("late by exactly an interval: the one due now is skipped")
            << qint64(160) << qint64(240) << 80 << qint64(320);
        QTest::newRow("a long stall: every lost repeat skipped, the cadence kept")
            << qint64(160) << qint64(1000) << 80 << qint64(1040);
        QTest::newRow("rotation after a long stall")
            << qint64(160) << qint64(1000) << 160 << qint64(1120);
        QTest::newRow("early") << qint64(160) << qint64(150) << 80 << qint64(230);
        QTest::newRow("by hand long before") << qint64(160) << qint64(0) << 80 << qint64(80);
    }
    void repeatCadence()
    {
        QFETCH(qint64, due);
        QFETCH(qint64, now);
        QFETCH(int, interval);
        QFETCH(qint64, next);
        QCOMPARE(GameKeys::nextRepeatDue(due, now, interval), next);
    }

    void colors_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("next");
        QTest::newRow("forward 0") << 0 << false << 1;
        QTest::newRow("forward 4") << 4 << false << 5;
        QTest::newRow("forward 5 to Auto") << 5 << false << -1;
        QTest::newRow("forward Auto to 0") << -1 << false << 0;
        QTest::newRow("backward Auto to 5") << -1 << true << 5;
        QTest::newRow("backward 0 to Auto") << 0 << true << -1;
        QTest::newRow("backward 3") << 3 << true << 2;
    }
    void colors()
    {
        QFETCH(int, color);
        QFETCH(bool, backwards);
        QFETCH(int, next);
        QCOMPARE(GameKeys::stepColor(color, backwards), next);
    }

    void kickEntry_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("next");
        QTest::newRow("down") << 0 << 3 << false << 1;
        QTest::newRow("down wraps") << 2 << 3 << false << 0;
        QTest::newRow("up wraps") << 0 << 3 << true << 2;
        QTest::newRow("up") << 2 << 3 << true << 1;
        // The list shrank under the entry: clamped to its last row first.
        QTest::newRow("past the end, down") << 7 << 2 << false << 0;
        QTest::newRow("past the end, up") << 7 << 2 << true << 0;
        QTest::newRow("-1, down") << -1 << 2 << false << 1;
        // No other connection: nothing to move to, and no division by zero.
        QTest::newRow("empty, down") << -1 << 0 << false << -1;
        QTest::newRow("empty, up") << 0 << 0 << true << 0;
    }
    void kickEntry()
    {
        QFETCH(int, entry);
        QFETCH(int, count);
        QFETCH(bool, up);
        QFETCH(int, next);
        QCOMPARE(GameKeys::stepKickEntry(entry, count, up), next);
    }

    // The rows of the kick list: other connections once each, in key order,
    // a splitscreen connection's two players counting once.
    void kickConnections()
    {
        std::vector<std::unique_ptr<GamePlayer>> players;
        QMap<int, GamePlayer *> byKey;
        for (const auto &[key, conn] : std::vector<std::pair<int, int>>{
                 {30, 3}, {31, 3}, {50, 5}, {70, 7}, {71, 7}, {90, 9}}) {
            players.push_back(std::make_unique<GamePlayer>(conn, QStringLiteral("p"), 0, false, 2));
            byKey.insert(key, players.back().get());
        }
        QCOMPARE(GameKeys::kickConnections(byKey, 5, 6), (QList<int>{3, 7, 9}));
        QCOMPARE(GameKeys::kickConnections(byKey, 3, 6), (QList<int>{5, 7, 9}));
        QCOMPARE(GameKeys::kickConnections({}, 3, 4), QList<int>{});
        // Only the rows shown count.
        QCOMPARE(GameKeys::kickConnections(byKey, 5, 3), QList<int>{3});
        QCOMPARE(GameKeys::kickConnections(byKey, 3, 4), (QList<int>{5, 7}));
        QCOMPARE(GameKeys::kickConnections(byKey, 3, 0), QList<int>{});
    }

    void kickListActive_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("tabHeld");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("mPlayers");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<bool>("active");
        QTest::newRow("lobby, host of four") << 19 << false << true << 4 << false << true;
        QTest::newRow("lobby, guest") << 19 << false << false << 4 << false << false;
        QTest::newRow("game without Tab") << 20 << false << true << 4 << false << false;
        QTest::newRow("game with Tab") << 20 << true << true << 4 << false << true;
        QTest::newRow("two places, one keyboard") << 19 << false << true << 2 << true << false;
        QTest::newRow("two places, network") << 19 << false << true << 2 << false << true;
        QTest::newRow("single player") << 19 << false << true << 1 << false << false;
        QTest::newRow("in-game menu") << 8 << true << true << 4 << false << false;
    }
    void kickListActive()
    {
        QFETCH(int, top);
        QFETCH(bool, tabHeld);
        QFETCH(bool, host);
        QFETCH(int, mPlayers);
        QFETCH(bool, splitscreen);
        QFETCH(bool, active);
        QCOMPARE(GameKeys::isKickListActive(top, tabHeld, host, mPlayers, splitscreen), active);
    }

    // sc_00000.png, then sc_00001.png; a file that is there stays as it is
    // and the next free number is taken.
    void screenshotsNeverOverwrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        QImage red(8, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(8, 6, QImage::Format_RGB32);
        blue.fill(Qt::blue);

        QCOMPARE(saveScreenshot(red, root), root.filePath("screenshots/sc_00000.png"));
        QCOMPARE(saveScreenshot(blue, root), root.filePath("screenshots/sc_00001.png"));
        QCOMPARE(QImage(root.filePath("screenshots/sc_00000.png")).pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(QImage(root.filePath("screenshots/sc_00001.png")).pixel(0, 0), qRgb(0, 0, 255));

        // Someone else's file under the next number is kept.
        QFile other(root.filePath("screenshots/sc_00002.png"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not mine");
        other.close();
        QCOMPARE(saveScreenshot(red, root), root.filePath("screenshots/sc_00003.png"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("not mine"));
    }

    // Where no file can be made nothing is saved, and nothing breaks.
    void screenshotWithoutAFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile blocker(QDir(dir.path()).filePath("screenshots"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QCOMPARE(saveScreenshot(image, QDir(dir.path())), QString());
    }
};

QTEST_GUILESS_MAIN(TestGameKeys)
#include "tst_gamekeys.moc"
