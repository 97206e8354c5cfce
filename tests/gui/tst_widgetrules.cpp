// The arithmetic of the widget's small slots: camera turn, blink counter,
// the server list's waiting indicator, the stored filter word, and the
// overlay's scale and aspect ratio.

#include "gui/WidgetRules.h"

#include <QTest>

#include <cmath>

class TestWidgetRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row steps once from offset. The step is fieldsizeX / 12, and the expected result drops
    // by fieldsizeX * 50 only once it goes past that value: 1797 + 3 = 1800 is kept, 1799 + 3 =
    // 1802 becomes 2, and 600 + 1 = 601 becomes 1.
    void camera_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<int>("next");
        QTest::newRow("12 columns step by 1") << 0 << 12 << 1;
        QTest::newRow("24 columns step by 2") << 10 << 24 << 12;
        QTest::newRow("36 columns step by 3") << 0 << 36 << 3;
        QTest::newRow("a full turn is not reduced") << 597 << 12 << 598;
        QTest::newRow("one step before the turn") << 599 << 12 << 600;
        QTest::newRow("past the turn wraps") << 600 << 12 << 1;
        QTest::newRow("36 columns wrap after 1800") << 1799 << 36 << 2;
        QTest::newRow("36 columns reach 1800") << 1797 << 36 << 1800;
    }

    void camera()
    {
        QFETCH(int, offset);
        QFETCH(int, fieldsizeX);
        QFETCH(int, next);
        QCOMPARE(nextCameraOffset(offset, fieldsizeX), next);
    }

    void cameraTurnTakesAboutTwentyOneSeconds()
    {
        // 600 ticks of 35 ms for any multiple of 12 columns.
        for (int columns : {12, 24, 36, 48}) {
            int offset = 0, ticks = 0;
            do {
                offset = nextCameraOffset(offset, columns);
                ++ticks;
            } while (offset != columns * 50);
            QCOMPARE(ticks, 600);
        }
    }

    void blink()
    {
        QCOMPARE(nextBlinkCounter(0), 1);
        QCOMPARE(nextBlinkCounter(99), 100);
        QCOMPARE(nextBlinkCounter(100), 0);
        // From 0 the counter runs from 1 to 100 and then returns to 0, so one whole cycle takes
        // 101 calls.
        int counter = 0, ticks = 0;
        do {
            counter = nextBlinkCounter(counter);
            ++ticks;
        } while (counter != 0);
        QCOMPARE(ticks, 101);
    }

    // The rows expect a start only while not waiting (results 0 and 2), a stop only while waiting
    // (results 1, 3 and 4), and a keep otherwise. So result 2 while already waiting, and result 4
    // while idle, change nothing.
    void masterWait_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("change");
        const int start = int(MasterWait::Start), stop = int(MasterWait::Stop),
                  keep = int(MasterWait::Keep);
        QTest::newRow("request under way starts") << false << 0 << start;
        QTest::newRow("servers found starts") << false << 2 << start;
        QTest::newRow("servers found again keeps") << true << 2 << keep;
        QTest::newRow("no servers stops") << true << 1 << stop;
        QTest::newRow("list exhausted stops") << true << 3 << stop;
        QTest::newRow("no master server stops") << true << 4 << stop;
        QTest::newRow("no master server while idle keeps") << false << 4 << keep;
    }

    void masterWait()
    {
        QFETCH(bool, waiting);
        QFETCH(int, result);
        QFETCH(int, change);
        QCOMPARE(int(masterWaitChange(waiting, result)), change);
    }

    // Each filter has its own bits in the word. Ranked uses 1 and 2 (0 and 1), password 4 and 8 (0
    // and 1), version only 16 (1), and players 32 and 64 (0 and 1, both together 2). A filter
    // whose bits are clear reads -1, and when both ranked or both password bits are set, the lower
    // bit wins.
    void filters_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QList<int>>("filters"); // ranked, password, version, players
        QTest::newRow("no filter") << 0 << QList<int>{-1, -1, -1, -1};
        QTest::newRow("ranked only") << 1 << QList<int>{0, -1, -1, -1};
        QTest::newRow("unranked only") << 2 << QList<int>{1, -1, -1, -1};
        QTest::newRow("bits 0 and 1: ranked wins") << 3 << QList<int>{0, -1, -1, -1};
        QTest::newRow("with password") << 4 << QList<int>{-1, 0, -1, -1};
        QTest::newRow("without password") << 8 << QList<int>{-1, 1, -1, -1};
        QTest::newRow("bits 2 and 3: with password wins") << 12 << QList<int>{-1, 0, -1, -1};
        QTest::newRow("same version") << 16 << QList<int>{-1, -1, 1, -1};
        QTest::newRow("not empty") << 32 << QList<int>{-1, -1, -1, 0};
        QTest::newRow("not full") << 64 << QList<int>{-1, -1, -1, 1};
        QTest::newRow("neither empty nor full") << 96 << QList<int>{-1, -1, -1, 2};
        // 2 | 8 | 16 | 64 = 90, the higher bit of each pair plus the version bit, so every filter
        // reads 1.
        QTest::newRow("all at once") << (2 | 8 | 16 | 64) << QList<int>{1, 1, 1, 1};
        QTest::newRow("higher bits ignored") << 128 << QList<int>{-1, -1, -1, -1};
    }

    void filters()
    {
        QFETCH(int, word);
        QFETCH(QList<int>, filters);
        const ServerFilters f = decodeServerFilters(word);
        QCOMPARE((QList<int>{f.ranked, f.password, f.version, f.players}), filters);
        // What is stored again reads back the same filters.
        const ServerFilters back = decodeServerFilters(encodeServerFilters(f));
        // This compares against the decoded list, not the word. Words 3 and 12 come back as 1 and
        // 4, because only the winning bit is encoded again.
        QCOMPARE((QList<int>{back.ranked, back.password, back.version, back.players}), filters);
    }

    // The word stored after a refilter.
    void encodedFilters()
    {
        // A value-built ServerFilters encodes to 0, the same word that decodes to no filter at
        // all.
        QCOMPARE(encodeServerFilters({}), 0);
        // Ranked "No", password "Yes", version "All", players "Not empty / full".
        QCOMPARE(encodeServerFilters({1, 0, -1, 2}), 2 + 4 + 32 + 64);
        // Ranked 0 gives 1, password 1 gives 8, version 1 gives 16 and players 0 gives 32, which
        // makes 57.
        QCOMPARE(encodeServerFilters({0, 1, 1, 0}), 1 + 8 + 16 + 32);
    }
};

// The functions under test need no application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestWidgetRules)
#include "tst_widgetrules.moc"
