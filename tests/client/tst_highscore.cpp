// The highscore file: the line written at a game over, read back through
// GameResult with its check; a write that fails leaves no half line.

#include "ClientSupport.h"

#include "client/GameResult.h"
#include "client/Highscore.h"
#include "model/GameConstants.h"

#include <QCryptographicHash>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

namespace {

// Reads the file as UTF-8 and splits it on CRLF. The final CRLF leaves an empty last piece, which
// is dropped, so "a\r\nb\r\n" gives a and b. A file that cannot be opened gives an empty list.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A fixed moment, so the date field of every written line is known in advance.
const QDateTime someTime(QDate(2024, 5, 17), QTime(21, 4, 9));

} // namespace

class TestHighscore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writerAndReaderAgree_data();
    void writerAndReaderAgree();
    void lineLayout();
    void checkIgnoresDateAndIsCaseExact();
    void playersTextNeverReadsPastTheNames();
    void dateText();
    void shortWriteLeavesNoHalfLine();
    void gameOverWritesTheRunningPlayers();
    void hostilePlayTimeWritesNothing();
    void serversPlayTimeStaysOneField_data();
    void serversPlayTimeStaysOneField();
    void spectatorWritesNothing();
    void unwritableFileIsReported();
};

// Names are joined with commas and a final "and". Each blank, CR, LF or tab inside a name becomes
// one underscore, so "Bad\r\nName\t1" reads back as "Bad__Name_1", while letters outside ASCII are
// kept.
void TestHighscore::writerAndReaderAgree_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("players");

    QTest::newRow("one") << QStringList{"Ann"} << 1 << "Ann";
    QTest::newRow("two") << QStringList{"Ann", "Bob"} << 2 << "Ann and Bob";
    QTest::newRow("four") << QStringList{"Ann", "Bob", "Cid", "Dee"} << 4
                          << "Ann, Bob, Cid and Dee";
    QTest::newRow("blank in a name") << QStringList{"Ann Lee", "Bob"} << 2 << "Ann_Lee and Bob";
    QTest::newRow("line break in a name")
        << QStringList{QStringLiteral("Bad\r\nName\t1")} << 1 << "Bad__Name_1";
    QTest::newRow("not ASCII") << QStringList{QStringLiteral("Zoë"), QStringLiteral("李")} << 2
                               << QStringLiteral("Zoë and 李");
}

void TestHighscore::writerAndReaderAgree()
{
    QFETCH(QStringList, names);
    QFETCH(int, count);
    QFETCH(QString, players);
    // The arguments are time, score, lines, play time and names.
    const QString line = Highscore::line(someTime, 1234, 17, "00:03:05", names);
    QVERIFY(line.endsWith(QStringLiteral("\r\n")));
    // Exactly one line break, the terminating one, whatever the names held.
    QCOMPARE(line.count(QLatin1Char('\n')), 1);
    // fromLine gives null for a line without the fields it needs; the caller owns the result.
    std::unique_ptr<GameResult> result(GameResult::fromLine(line));
    QVERIFY(result);
    QVERIFY(result->isValid());
    QCOMPARE(result->getScore(), 1234);
    QCOMPARE(result->getLines(), 17);
    QCOMPARE(result->getPlaytime(), QStringLiteral("00:03:05"));
    QCOMPARE(result->getPlayerCount(), count);
    QCOMPARE(result->playersText(), players);
}

// With two names the line has 11 blank-separated fields: date, score, lines, play time, name
// count, the names, the application name, the version as two words and the digest.
void TestHighscore::lineLayout()
{
    const QString line = Highscore::line(someTime, 50, 2, "00:00:51", {"Ann", "Bob"});
    const QStringList fields = line.chopped(2).split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 11);
    QCOMPARE(fields.at(0), QStringLiteral("2024-05-17T21:04:09"));
    QCOMPARE(fields.mid(1, 6), QStringList({"50", "2", "00:00:51", "2", "Ann", "Bob"}));
    QCOMPARE(fields.at(7), applicationName);
    QCOMPARE(fields.at(8) + QLatin1Char(' ') + fields.at(9), applicationVersion);
    // The check of the shared phrase (the statistics upload uses the same one).
    const QByteArray text = ("50"
                             "2"
                             "00:00:51"
                             "2"
                             " Ann Bob" +
                             defaultScorePhrase)
                                .toUtf8();
    QCOMPARE(fields.at(10),
             QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex()));
    QCOMPARE(defaultScorePhrase.size(), 26);

    // Nobody named: n = 0 and no name fields.
    const QStringList empty = Highscore::line(someTime, 5, 0, "00:00:05", {}).split(' ');
    QCOMPARE(empty.size(), 9);
    QCOMPARE(empty.at(4), QStringLiteral("0"));
    QCOMPARE(empty.at(5), applicationName);
}

void TestHighscore::checkIgnoresDateAndIsCaseExact()
{
    // The date moves by 400 days but the digest stays the same, since the date is not hashed.
    const QString a = Highscore::line(someTime, 70, 3, "00:01:00", {"Ann"});
    const QString b = Highscore::line(someTime.addDays(400), 70, 3, "00:01:00", {"Ann"});
    QCOMPARE(a.split(' ').last(), b.split(' ').last());

    // The hex digest is written in lower case, and uppercasing it makes the check fail, so the
    // comparison is case exact.
    QString upper = a.chopped(2);
    const qsizetype at = upper.lastIndexOf(QLatin1Char(' ')) + 1;
    upper = upper.left(at) + upper.mid(at).toUpper();
    QVERIFY(upper.mid(at) != a.chopped(2).mid(at)); // the digest has letters
    std::unique_ptr<GameResult> result(GameResult::fromLine(upper));
    QVERIFY(result);
    QVERIFY(!result->isValid());

    // A score changed by hand, or a name split by a blank, fails the check.
    QString edited = a;
    edited.replace(QStringLiteral(" 70 3 "), QStringLiteral(" 9999 3 "));
    result.reset(GameResult::fromLine(edited));
    QVERIFY(result && !result->isValid());
    // The constructor takes score, lines, play time, date, name count, names and digest; the names
    // "An" under the digest made for Ann fail.
    GameResult split(70, 3, "00:01:00", "2024-05-17T21:04:09", 1, "An", a.split(' ').last());
    QVERIFY(!split.isValid());

    // Lines without the fields of one give nothing.
    for (const QString &bad : {QString(), QStringLiteral("a b c"),
                               QStringLiteral("d 1 2 00:00:01 9 x Brikwerk Beta 0.92 c"),
                               QStringLiteral("d 1 2 00:00:01 -1 Brikwerk Beta 0.92 c"),
                               QStringLiteral("d 1 2 00:00:01 x Brikwerk Beta 0.92 c")}) {
        std::unique_ptr<GameResult> none(GameResult::fromLine(bad));
        QVERIFY2(!none, qPrintable(bad));
    }
}

// A count of 4 with only two names lists just those two. Calling playersText twice gives the same
// text.
void TestHighscore::playersTextNeverReadsPastTheNames()
{
    GameResult fewer(1, 1, "00:00:01", QString(), 4, "Ann Bob", QString());
    QCOMPARE(fewer.playersText(), QStringLiteral("Ann and Bob"));
    GameResult three(1, 1, "00:00:01", QString(), 3, "Ann Bob Cid", QString());
    QCOMPARE(three.playersText(), QStringLiteral("Ann, Bob and Cid"));
    QCOMPARE(three.playersText(), QStringLiteral("Ann, Bob and Cid"));
}

// A stored ISO date shows in the system locale's short format; a date that does not parse shows as
// empty text.
void TestHighscore::dateText()
{
    GameResult good(1, 1, "00:00:01", "2024-05-17T21:04:09", 1, "Ann", QString());
    const QLocale locale = QLocale::system();
    QCOMPARE(good.dateText(),
             locale.toString(someTime, locale.dateTimeFormat(QLocale::ShortFormat)));
    GameResult bad(1, 1, "00:00:01", "yesterday", 1, "Ann", QString());
    QCOMPARE(bad.dateText(), QString());
}

// The size limit is set 10 bytes above the current size, so appending a second line fails partway.
// SIGXFSZ is ignored so that going over the limit makes the write fail instead of ending the
// process. Both are restored before any check, so a failing check leaves neither behind.
void TestHighscore::shortWriteLeavesNoHalfLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("highscore.dat");
    const QString first = Highscore::line(someTime, 10, 1, "00:00:10", {"Ann"});
    QVERIFY(Highscore::append(path, first));
    const qint64 size = QFileInfo(path).size();

    // The file may not grow by more than a few bytes: the next line is cut short.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(size + 10);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const bool written =
        Highscore::append(path, Highscore::line(someTime, 20, 2, "00:00:20", {"Bob"}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    // append reports the failure, and the file keeps the size and the single line it had before.
    QVERIFY(!written);
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(fileLines(path), QStringList{first.chopped(2)});
}

// Own id 1 holds two places, Ann and Bob. The line written at game over names those two and Dee,
// who plays under id 2, but not Cid, who only watches.
void TestHighscore::gameOverWritesTheRunningPlayers()
{
    FakeClient fake(true);
    fake.client.setOptions("Ann", "Bob", false, 1, true, false, false, 0, 0, 2, true, true, true,
                           true);
    fake.connect(1);
    // The own two places, a third player watching, a fourth waiting in the lobby.
    fake.list({{1, "Ann", GamePlayer::Playing},
               {1, "Bob", GamePlayer::Paused},
               {0, "Cid", GamePlayer::Spectating},
               {2, "Dee", GamePlayer::Playing}});
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy score(&fake.client, &Client::setScore);
    Q_EMIT fake.fakes.tcp->changedCGameOver(1, 1, "00:00:42");

    const QStringList lines = fileLines(fake.dir.filePath("highscore.dat"));
    QCOMPARE(lines.size(), 1);
    std::unique_ptr<GameResult> result(GameResult::fromLine(lines.first()));
    QVERIFY(result && result->isValid());
    QCOMPARE(result->playersText(), QStringLiteral("Ann, Bob and Dee"));
    QCOMPARE(result->getScore(), 1);

    // Afterwards the player is Connected and lastResult holds the score 1. The score is set once
    // with false, and the screen shows the game-over text.
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(ClientInspector::session(fake.client).lastResult, 1);
    QCOMPARE(score.count(), 1);
    QCOMPARE(score.at(0).at(1).toBool(), false);
    QCOMPARE(guiStates(base).last(),
             qMakePair(int(GuiGame),
                       QStringLiteral("GAME OVER (1 Point(s))\n\nPress 'r' for a new game.")));
}

// A play time that is not hh:mm:ss would end the line early or put any text
// into the file; the game still ends.
void TestHighscore::hostilePlayTimeWritesNothing()
{
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Ann", GamePlayer::Playing}});
    // A CRLF inside the play time leads to no file being created at all.
    Q_EMIT fake.fakes.tcp->changedCGameOver(10, 1, "00:00:10\r\nforged line");
    QVERIFY(!QFile::exists(fake.dir.filePath("highscore.dat")));
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
}

void TestHighscore::serversPlayTimeStaysOneField_data()
{
    QTest::addColumn<QString>("playtime");
    QTest::addColumn<QString>("field");
    // Each CR and each LF becomes one underscore in the stored field.
    QTest::newRow("line break") << "00:00\n:50"
                                << "00:00_:50";
    QTest::newRow("carriage return") << "00:00\r\n:50"
                                     << "00:00__:50";
}

void TestHighscore::serversPlayTimeStaysOneField()
{
    // Whatever the play time holds, the writer makes one line of it (the
    // Client writes only the hh:mm:ss form; this is the writer's own guard).
    QFETCH(QString, playtime);
    QFETCH(QString, field);
    const QByteArray bytes =
        Highscore::line(QDateTime(QDate(2026, 12, 15), QTime(4, 1, 28)), 50, 2, playtime, {"Ann"})
            .toUtf8();
    // Only the terminating CR and LF remain; the reader accepts the line and returns the field
    // with its underscores.
    QCOMPARE(bytes.count('\n'), 1);
    QCOMPARE(bytes.count('\r'), 1);
    std::unique_ptr<GameResult> result(GameResult::fromLine(QString::fromUtf8(bytes)));
    QVERIFY(result && result->isValid());
    QCOMPARE(result->getPlaytime(), field);
}

// A spectator's game over writes no file, yet lastResult still takes the score 300 and the screen
// changes once.
void TestHighscore::spectatorWritesNothing()
{
    FakeClient fake;
    fake.connect(2);
    fake.list({{0, "Ann", GamePlayer::Playing}, {2, "Me", GamePlayer::Spectating}});
    QCOMPARE(fake.client.getStatus(), GamePlayer::Spectating);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    Q_EMIT fake.fakes.tcp->changedCGameOver(300, 4, "00:05:00");
    QVERIFY(!QFile::exists(fake.dir.filePath("highscore.dat")));
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(ClientInspector::session(fake.client).lastResult, 300);
    QCOMPARE(base.count(), 1);
}

void TestHighscore::unwritableFileIsReported()
{
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Ann", GamePlayer::Playing}});
    // A directory at the file's path makes the append fail.
    QVERIFY(QDir(fake.dir.path()).mkdir("highscore.dat")); // cannot be opened as a file
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy stop(&fake.client, &Client::stopPlayTime);
    Q_EMIT fake.fakes.tcp->changedCGameOver(10, 1, "00:00:10");
    // The error shows once with false as its second argument, and the game still ends: play time
    // stops once and the status returns to Connected.
    QCOMPARE(firstStrings(errors), QStringList{"The highcore could not be saved locally."});
    QCOMPARE(errors.at(0).at(1).toBool(), false);
    QCOMPARE(stop.count(), 1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
}

QTEST_GUILESS_MAIN(TestHighscore)
#include "tst_highscore.moc"
