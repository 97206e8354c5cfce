/*
 * Rebuilds four score tables, one per player count, from a file of space-separated lines, keeping
 * at most rowCount of the highest valid scores in each. load clears the tables, reads at most
 * maxReadBytes from the end of the device in pieces of up to maxLineBytes, splits each piece with
 * parseLine, and only builds and checks a GameResult when its score could still enter its table.
 * The tables own their GameResult objects, which clear and the destructor delete.
 */
#include "menus/HighscoreTable.h"

#include "client/GameResult.h"

#include <QFile>

#include <algorithm>

HighscoreTable::~HighscoreTable()
{
    clear();
}

void HighscoreTable::clear()
{
    for (QList<GameResult *> &entries : tables) {
        qDeleteAll(entries);
        entries.clear();
    }
}

const QList<GameResult *> &HighscoreTable::table(int playerCount) const
{
    // A static empty list, so the reference returned for a count outside 1-4 stays valid after the
    // call.
    static const QList<GameResult *> none;
    if (playerCount < 1 || playerCount > pageCount)
        return none;
    return tables[std::size_t(playerCount - 1)];
}

bool HighscoreTable::parseLine(const QByteArray &bytes, HighscoreLine &line)
{
    QList<QByteArray> fields = bytes.split(' ');
    fields.last().chop(2); // the line end, CR LF
    if (fields.size() < 8)
        return false;
    const int n = fields.at(4).toInt();
    // The n names start at field 5, and the line needs at least two more fields after them, the
    // last of which is the check: n + 7 fields in all.
    if (n < 1 || n > pageCount || fields.size() < n + 7)
        return false;

    line.date = QString::fromUtf8(fields.at(0));
    line.score = fields.at(1).toInt();
    line.lines = fields.at(2).toInt();
    line.playtime = QString::fromUtf8(fields.at(3));
    line.playerCount = n;
    QStringList names;
    for (int i = 5; i < 5 + n; ++i)
        names.append(QString::fromUtf8(fields.at(i)));
    line.names = names.join(QLatin1Char(' '));
    line.check = QString::fromUtf8(fields.last());
    return true;
}

void HighscoreTable::load(const QString &fileName)
{
    clear();
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    load(file);
}

void HighscoreTable::load(QIODevice &device)
{
    clear();
    char buffer[maxLineBytes + 1];
    qint64 budget = maxReadBytes;
    if (!device.isSequential() && device.size() - device.pos() > maxReadBytes) {
        // Only the end: lines are appended, so the newest games stay in view.
        // The read starts with the first line that begins inside it.
        char before = 0;
        // The byte just before the window tells whether the window starts on a line: when it is
        // not a line end, pieces are read and dropped until one ends with one, and these bytes
        // count against the budget too.
        if (!device.seek(device.size() - maxReadBytes - 1) || !device.getChar(&before))
            return;
        while (before != '\n' && budget > 0) {
            const qint64 read = device.readLine(buffer, sizeof buffer);
            if (read <= 0)
                return;
            budget -= read;
            before = buffer[read - 1];
        }
    }
    while (budget > 0 && !device.atEnd()) {
        const qint64 read = device.readLine(buffer, sizeof buffer);
        if (read <= 0)
            break;
        budget -= read;
        HighscoreLine line;
        // The piece is viewed in place; the buffer is overwritten by the next read, and parseLine
        // has already copied what it keeps into QStrings.
        if (!parseLine(QByteArray::fromRawData(buffer, int(read)), line))
            continue;
        // Most lines cannot reach a full table: their check is not computed.
        QList<GameResult *> &entries = tables[std::size_t(line.playerCount - 1)];
        // With a full table, a score not above the lowest one is dropped: an equal score from a
        // later line never displaces an earlier entry.
        if (entries.size() >= rowCount && entries.last()->getScore() >= line.score)
            continue;
        auto *result = new GameResult(line.score, line.lines, line.playtime, line.date,
                                      line.playerCount, line.names, line.check, nullptr);
        if (!result->isValid()) {
            delete result;
            continue;
        }
        // Behind every entry with the same or a higher score: equal scores
        // keep the order of their lines.
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](GameResult *e) { return e->getScore() < line.score; });
        entries.insert(at, result);
        if (entries.size() > rowCount)
            delete entries.takeLast();
    }
}
