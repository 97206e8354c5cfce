/*
 * Pins the colour table and the version string. Each of the seven colours is checked channel by
 * channel, with full alpha. Compile-time checks keep the table size, the colour count and the
 * default box colour in step. The version must split on a single space into exactly two non-empty
 * words.
 */
#include "model/GameConstants.h"

#include <QTest>

#include <iterator>

class TestGameConstants : public QObject
{
    Q_OBJECT

private slots:
    void colorTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("red") << 0 << 255 << 0 << 0;
        QTest::newRow("blue is not pure blue") << 1 << 51 << 51 << 255;
        QTest::newRow("green") << 2 << 0 << 255 << 0;
        QTest::newRow("yellow") << 3 << 255 << 255 << 0;
        QTest::newRow("magenta") << 4 << 255 << 0 << 255;
        QTest::newRow("cyan") << 5 << 0 << 255 << 255;
        QTest::newRow("black default box colour") << 6 << 0 << 0 << 0;
    }

    void colorTable()
    {
        // A change to the table size stops the build instead of failing at run time.
        static_assert(std::size(::colorTable) == 7);
        static_assert(colorCount == 7 && defaultBoxColor == 6);
        QFETCH(int, index);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const GameColor &c = ::colorTable[index];
        QCOMPARE(c.red, red);
        QCOMPARE(c.green, green);
        QCOMPARE(c.blue, blue);
        QCOMPARE(c.alpha, 255);
    }

    void versionIsTwoWords()
    {
        // Because the split is on one space, a doubled or trailing space yields an empty word and
        // fails the check.
        const QStringList words = applicationVersion.split(QLatin1Char(' '));
        QCOMPARE(words.size(), 2);
        QVERIFY(!words.at(0).isEmpty());
        QVERIFY(!words.at(1).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestGameConstants)
#include "tst_gameconstants.moc"
