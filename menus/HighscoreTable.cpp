#include "menus/HighscoreTable.h"

#include "client/GameResult.h"

#include <QFile>

#include <algorithm>

namespace {

// The score and the player count of a line as parseLine reads them, without
// copying anything; false where parseLine refuses the line.
bool peekLine(const char *data, qint64 size, int &score, int &playerCount)
{
    // Where fields 1 to 5 start, and the number of fields.
    qint64 starts[6] = {0, 0, 0, 0, 0, 0};
    qint64 fields = 1;
    for (qint64 i = 0; i < size; ++i) {
        if (data[i] != ' ')
            continue;
        if (fields < 6)
            starts[fields] = i + 1;
        ++fields;
    }
    if (fields < 8)
        return false;
    // Neither field is the last, which loses the line end.
    auto field = [&](int k) {
        return QByteArray::fromRawData(data + starts[k], starts[k + 1] - 1 - starts[k]);
    };
    playerCount = field(4).toInt();
    if (playerCount < 1 || playerCount > HighscoreTable::pageCount || fields < playerCount + 7)
        return false;
    score = field(1).toInt();
    return true;
}

} // namespace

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
        // Most lines cannot reach a full table: they are not checked.
        int score = 0;
        int playerCount = 0;
        if (!peekLine(buffer, read, score, playerCount))
            continue;
        QList<GameResult *> &entries = tables[std::size_t(playerCount - 1)];
        if (entries.size() >= rowCount && entries.last()->getScore() >= score)
            continue;
        HighscoreLine line;
        if (!parseLine(QByteArray(buffer, int(read)), line))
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
