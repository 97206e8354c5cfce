// The highscore file read back from byte fixtures of highscore.dat: equal
// scores in file order, malformed and invalid lines left out, only the end
// of a long file, a missing file read as empty.

#include "HighscoreSupport.h"

#include "client/GameResult.h"
#include "menus/HighscoreTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A line the loader accepts, put after each case's line (or before it, for the end-of-file case),
// so a reader that stopped at a refused line would show up as one entry short.
const QByteArray oneValidLine = "2026-03-14T21:26:05 500 5 00:01:40 1 Ada Brikwerk Beta 0.92 "
                                "8f43254e4d7de7e2d9a4c3653ec6ab09d258d97e\r\n";

// A file that counts the bytes read from it.
class CountingFile : public QFile
{
public:
    using QFile::QFile;
    // Running total of what readData handed out; longFile compares it with the read window to show
    // the loader does not read the whole file.
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = QFile::readData(data, maxSize);
        // QFile::readData returns -1 on error; clamping at zero keeps a failed read from lowering
        // the count.
        bytesRead += std::max<qint64>(n, 0);
        return n;
    }
};

} // namespace

using namespace highscore;

// Every test works in one temporary directory made the current one, so the relative name
// "highscore.dat" used by load resolves inside it.
class TestHighscoreTable : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row; removing the file means a case sees only
    // what it writes itself, since the directory lives as long as the test object.
    void init()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        QFile::remove(QStringLiteral("highscore.dat"));
    }

    // The ties fixture holds three entries of equal score; the expected names follow their order
    // in the file, so any sort used on the table must keep equal scores in file order.
    void equalScoresInFileOrder()
    {
        writeFile(ties);
        HighscoreTable table;
        table.load(QStringLiteral("highscore.dat"));
        const QList<GameResult *> &entries = table.table(1);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0)->playersText(), QStringLiteral("Bram"));
        QCOMPARE(entries.at(1)->playersText(), QStringLiteral("Ada"));
        QCOMPARE(entries.at(2)->playersText(), QStringLiteral("Cato"));
        // Checks on the middle entry that the line and playtime fields are parsed, not only the
        // name.
        QCOMPARE(entries.at(1)->getLines(), 5);
        QCOMPARE(entries.at(1)->getPlaytime(), QStringLiteral("00:01:40"));
    }

    // Each line is followed by a valid one: a skipped line never stops the reading.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        // How many entries the case's line should add; -1 marks the row that goes at the end of
        // the file.
        QTest::addColumn<int>("accepted");
        QTest::newRow("valid, one player")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 1 Dirk Brikwerk Beta 0.92 "
                          "9ecc3967a82b1fdf431992a58f11458d4ea07f92\r\n")
            << 1;
        // Player counts 0 and 5 are refused, while the rows below take 1, 2 and 4.
        QTest::newRow("player count 0")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 0 Brikwerk Beta 0.92 "
                          "1df6678459839b002b2ba80d35c4ef30ac1beb84\r\n")
            << 0;
        QTest::newRow("player count 5")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 5 A B C D E Brikwerk Beta 0.92 "
                          "47144634ae367c56e0f84590d1455334e8968887\r\n")
            << 0;
        // The same check as the next row: the field count alone separates the refused 8-field line
        // from the accepted 9-field one.
        QTest::newRow("two players in 8 fields")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 2 Ada Bram "
                          "3e9f7f1576db60cc31250e4965bcefd5993e41da\r\n")
            << 0;
        QTest::newRow("two players in 9 fields")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 2 Ada Bram Brikwerk "
                          "3e9f7f1576db60cc31250e4965bcefd5993e41da\r\n")
            << 1;
        QTest::newRow("four players")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 4 Ada Bram Cato Dirk Brikwerk Beta "
                          "0.92 cc86995cc0842dae92ff50e60149f034b16c5327\r\n")
            << 1;
        // A bare line feed does not end a line; the valid line after it is still counted, so the
        // reader finds its place again.
        QTest::newRow("line feed only")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 1 Dirk Brikwerk Beta 0.92 "
                          "9ecc3967a82b1fdf431992a58f11458d4ea07f92\n")
            << 0;
        // The check is compared case for case, so the same digits in upper case are refused.
        QTest::newRow("upper-case check")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 1 Dirk Brikwerk Beta 0.92 "
                          "9ECC3967A82B1FDF431992A58F11458D4EA07F92\r\n")
            << 0;
        // Names are split at spaces, so a space inside a name shifts every later field and the
        // line is refused.
        QTest::newRow("name with a space")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 2 Ada Lovelace Bram Brikwerk Beta "
                          "0.92 413bb4b6297ab74aca5171211e5a9d3ee37a384c\r\n")
            << 0;
        // The first row's line with only the score edited keeps its check, which then no longer
        // matches, so the score is covered by the check.
        QTest::newRow("score changed by hand")
            << QByteArray("2026-04-01T12:00:00 900 3 00:00:45 1 Dirk Brikwerk Beta 0.92 "
                          "9ecc3967a82b1fdf431992a58f11458d4ea07f92\r\n")
            << 0;
        QTest::newRow("player count not a number")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 x Dirk Brikwerk Beta 0.92 "
                          "9ecc3967a82b1fdf431992a58f11458d4ea07f92\r\n")
            << 0;
        QTest::newRow("empty line") << QByteArray("\r\n") << 0;
        QTest::newRow("too few fields") << QByteArray("garbage\r\n") << 0;
        // More than 3000 bytes before the line end: the reader must not take the last piece alone
        // as a line, and the valid line after it must still count.
        QTest::newRow("overlong line, read in pieces")
            << QByteArray(3000, 'a') + QByteArray(" 2 x x x x x x x x\r\n") << 0;
        QTest::newRow("no line end at the end of the file")
            << QByteArray("2026-04-01T12:00:00 250 3 00:00:45 1 Dirk Brikwerk Beta 0.92 "
                          "9ecc3967a82b1fdf431992a58f11458d4ea07f92")
            << -1;
    }
    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, accepted);
        if (accepted < 0) {
            // The last line of the file: its check loses two digits.
            writeFile(oneValidLine + line);
            // The line itself must add nothing; only oneValidLine in front of it counts.
            accepted = 0;
        } else {
            writeFile(line + oneValidLine);
        }
        HighscoreTable table;
        table.load(QStringLiteral("highscore.dat"));
        // The + 1 is oneValidLine, present in every row.
        QCOMPARE(totalEntries(table), accepted + 1);
    }

    // A file longer than the reader takes: only its end is read, from the
    // first whole line on (the newest games; the file is only appended to).
    void longFile_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("shown");
        // offset is how many bytes the marked line starts after the start of the last maxReadBytes
        // bytes; at -1 the window opens inside it, so it is a partial line and skipped.
        QTest::newRow("line starts where the read starts") << 0 << true;
        QTest::newRow("line starts one byte later") << 1 << true;
        QTest::newRow("line starts one byte earlier") << -1 << false;
    }
    void longFile()
    {
        QFETCH(int, offset);
        QFETCH(bool, shown);
        // The loader reads at most this many bytes from the end of the file.
        const qint64 window = HighscoreTable::maxReadBytes;
        const QByteArray filler = validLine(500);
        const QByteArray marked = validLine(900);
        // The best game first, far before the part that is read.
        QByteArray bytes = validLine(9000);
        // Padding to at least 64 KiB keeps the 9000-point line well before the window, so it must
        // never appear in the table.
        while (bytes.size() < 64 * 1024)
            bytes += filler;
        // Then the marked line, offset bytes after the start of the last
        // window bytes, and whole lines up to the end.
        const qint64 size = bytes.size() + window - offset;
        bytes += marked;
        qint64 rest = size - bytes.size();
        // Stops once at most two filler lines' worth is left, so rest lands above one filler line
        // and at most two, and one line can take it all.
        while (rest > 2 * filler.size()) {
            bytes += filler;
            rest -= filler.size();
        }
        // The name of 'b's is sized so this line is exactly rest bytes long, and the file ends on
        // a whole line.
        const QByteArray last = validLine(500, QString(int(rest - filler.size() + 3), 'b'));
        QCOMPARE(last.size(), rest);
        bytes += last;
        QCOMPARE(bytes.size() - bytes.indexOf(marked), window - offset);
        writeFile(bytes);

        HighscoreTable table;
        CountingFile file(QStringLiteral("highscore.dat"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        table.load(file);
        // The 32 KiB margin over the window would be exceeded if the loader read from the start of
        // the file.
        QVERIFY2(file.bytesRead < window + 32 * 1024, qPrintable(QString::number(file.bytesRead)));
        // The same count in all three rows for these line lengths.
        QCOMPARE(totalEntries(table), 10);
        // The first entry is the best score read: 900 only when the marked line lies whole inside
        // the window, otherwise a filler's 500, and never the 9000 that lies outside it.
        QCOMPARE(table.table(1).first()->getScore(), shown ? 900 : 500);
        QCOMPARE(table.table(1).last()->getScore(), 500);
    }

    void missingFile()
    {
        HighscoreTable table;
        writeFile(ties);
        table.load(QStringLiteral("highscore.dat"));
        QCOMPARE(totalEntries(table), 3);
        // Loading again rebuilds from nothing.
        QFile::remove(QStringLiteral("highscore.dat"));
        // A missing file leaves the table empty, not holding the three entries of the first load.
        table.load(QStringLiteral("highscore.dat"));
        QCOMPARE(totalEntries(table), 0);
    }

private:
    QTemporaryDir dir;
};

// Runs on a QCoreApplication; these tests need no GUI.
QTEST_GUILESS_MAIN(TestHighscoreTable)

#include "tst_highscoretable.moc"
