// The highscore file as the Highscore screen reads it (HighscoreTable, with
// GameResult's texts for each entry), and the line a game over writes for
// what a server reported, read back.
//
// Input: the bytes of the file. Its first line also gives the result to
// write, "score lines playtime name..." (up to four names), each field as
// the link hands it over: the play time a field without blanks, the names
// cleaned as the player list cleans them.
//
// Checks: the tables hold valid entries of their player count only, highest
// score first; the written line is one line ended by CR LF that reads back
// valid with its values, on its own and after the file. After the file it
// joins its table only when the table has room or the line beats its last
// entry, behind every entry of a higher or equal score; otherwise the tables
// are the file's own.

#include "FuzzSupport.h"

#include "client/GameResult.h"
#include "client/Highscore.h"
#include "menus/HighscoreTable.h"
#include "network/MessageContent.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <memory>

namespace {

void checkTables(const HighscoreTable &tables)
{
    FUZZ_CHECK(tables.table(0).isEmpty());
    FUZZ_CHECK(tables.table(HighscoreTable::pageCount + 1).isEmpty());
    for (int count = 1; count <= HighscoreTable::pageCount; ++count) {
        const QList<GameResult *> &entries = tables.table(count);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            GameResult *entry = entries.at(i);
            FUZZ_CHECK(entry && entry->isValid());
            FUZZ_CHECK(entry->getPlayerCount() == count);
            if (i > 0)
                FUZZ_CHECK(entries.at(i - 1)->getScore() >= entry->getScore());
            // What the screen shows of it.
            entry->dateText();
            entry->playersText();
        }
    }
}

struct Result
{
    int score = 0;
    int lines = 0;
    QString playtime;
    QStringList names;
};

Result resultOf(const QByteArray &firstLine)
{
    const QList<QByteArray> fields = firstLine.split(' ');
    Result result;
    result.score = fields.value(0).toInt();
    result.lines = qMax(0, fields.value(1).toInt());
    result.playtime = QString::fromUtf8(fields.value(2));
    for (qsizetype i = 3; i < fields.size() && result.names.size() < 4; ++i) {
        const QString name = MessageContent::cleanPlayerName(QString::fromUtf8(fields.at(i)));
        if (!name.isEmpty())
            result.names.append(name);
    }
    return result;
}

// An entry as the screen shows it: tables read from different files compare
// by these.
struct Row
{
    int score;
    int lines;
    QString playtime;
    QString players;
    QString date;

    bool operator==(const Row &o) const
    {
        return score == o.score && lines == o.lines && playtime == o.playtime &&
               players == o.players && date == o.date;
    }
};

Row rowOf(GameResult &entry)
{
    return {entry.getScore(), entry.getLines(), entry.getPlaytime(), entry.playersText(),
            entry.dateText()};
}

QList<Row> rowsOf(const HighscoreTable &tables, int count)
{
    QList<Row> rows;
    for (GameResult *entry : tables.table(count))
        rows.append(rowOf(*entry));
    return rows;
}

void load(HighscoreTable &tables, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    tables.load(buffer);
    checkTables(tables);
}

// The file with the written line appended reads as the file's tables, with
// the line in its own table where that has room or the line beats its last
// entry.
void checkReadBack(const QByteArray &file, const QByteArray &line, GameResult &written)
{
    HighscoreTable before;
    load(before, file);
    HighscoreTable after;
    load(after, file + line);

    // A line longer than one read arrives in pieces; of a file longer than a
    // read's budget only the end is read, which the line shifts.
    const int count = written.getPlayerCount();
    if (count < 1 || count > HighscoreTable::pageCount ||
        line.size() > HighscoreTable::maxLineBytes ||
        file.size() + line.size() > HighscoreTable::maxReadBytes)
        return;
    for (int other = 1; other <= HighscoreTable::pageCount; ++other) {
        if (other != count)
            FUZZ_CHECK(rowsOf(after, other) == rowsOf(before, other));
    }
    QList<Row> expected = rowsOf(before, count);
    const Row row = rowOf(written);
    if (expected.size() < HighscoreTable::rowCount || expected.last().score < row.score) {
        // The line comes last in the file: behind every entry of a higher or
        // equal score, the lowest entry dropped from a full table.
        const auto at = std::find_if(expected.begin(), expected.end(),
                                     [&](const Row &r) { return r.score < row.score; });
        expected.insert(at, row);
        if (expected.size() > HighscoreTable::rowCount)
            expected.removeLast();
    }
    FUZZ_CHECK(rowsOf(after, count) == expected);
}

void checkWriter(const QByteArray &input)
{
    const Result result = resultOf(input.left(input.indexOf('\n')));
    const QDateTime when(QDate(2024, 5, 17), QTime(21, 4, 9));
    const QByteArray line =
        Highscore::line(when, result.score, result.lines, result.playtime, result.names).toUtf8();

    FUZZ_CHECK(line.endsWith("\r\n"));
    FUZZ_CHECK(line.count('\n') == 1 && line.count('\r') == 1);
    const std::unique_ptr<GameResult> written(GameResult::fromLine(QString::fromUtf8(line)));
    FUZZ_CHECK(written && written->getScore() == result.score &&
               written->getLines() == result.lines);
    FUZZ_CHECK(written->getPlayerCount() == result.names.size());
    // A line for nobody is written, but no table shows it.
    if (result.names.isEmpty())
        return;
    FUZZ_CHECK(written->isValid());
    if (Highscore::fieldName(result.playtime) == result.playtime)
        FUZZ_CHECK(written->getPlaytime() == result.playtime);

    checkReadBack(QByteArray(), line, *written);
    QByteArray file = input;
    if (!file.isEmpty() && !file.endsWith('\n'))
        file += "\r\n";
    checkReadBack(file, line, *written);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    QBuffer buffer;
    buffer.setData(input);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    HighscoreTable tables;
    tables.load(buffer);
    checkTables(tables);

    // Either reader on the first line as it is.
    const qsizetype end = input.indexOf('\n');
    HighscoreLine line;
    if (HighscoreTable::parseLine(end < 0 ? input : input.left(end + 1), line))
        FUZZ_CHECK(line.playerCount >= 1 && line.playerCount <= HighscoreTable::pageCount);
    if (const std::unique_ptr<GameResult> result(GameResult::fromLine(QString::fromUtf8(input)));
        result) {
        result->dateText();
        result->playersText();
    }

    checkWriter(input);
    return 0;
}
