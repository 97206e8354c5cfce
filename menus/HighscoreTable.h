#ifndef BRIKWERK_MENUS_HIGHSCORETABLE_H
#define BRIKWERK_MENUS_HIGHSCORETABLE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

class GameResult;
class QIODevice;

// One line of the highscore file split into its fields, before the check.
struct HighscoreLine
{
    QString date;
    int score = 0;
    int lines = 0;
    QString playtime;
    int playerCount = 0;
    QString names;
    QString check;
};

// The best valid entries of the highscore file, one table per player count
// 1-4, each ordered from the highest score down with equal scores in file
// order. The tables own their entries.
class HighscoreTable
{
public:
    static constexpr int pageCount = 4;
    // Entries kept per table: the rows of a page.
    static constexpr int rowCount = 10;
    // The most of a file that is read: its end. At about a hundred bytes a
    // line that is some ten thousand games, and a few milliseconds even when
    // every line has to be checked.
    static constexpr qint64 maxReadBytes = 1024 * 1024;
    // A read takes at most this many bytes; a longer line arrives in pieces,
    // each handled as a line of its own.
    static constexpr qint64 maxLineBytes = 1023;

    HighscoreTable() = default;
    HighscoreTable(const HighscoreTable &) = delete;
    HighscoreTable &operator=(const HighscoreTable &) = delete;
    ~HighscoreTable();

    // Rebuilds the tables from the file; a missing or unreadable file leaves
    // them empty. Nothing is reported. Of a file longer than maxReadBytes
    // only the whole lines of its last maxReadBytes are read.
    void load(const QString &fileName);
    void load(QIODevice &device);
    void clear();

    // The table for playerCount players (1-4), at most rowCount entries;
    // empty for any other count.
    const QList<GameResult *> &table(int playerCount) const;

    // Reads one line as the file stores it (fields joined by single spaces,
    // ended by CR LF); nullopt-like false when the line has too few fields or
    // a player count outside 1-4.
    static bool parseLine(const QByteArray &bytes, HighscoreLine &line);

private:
    std::array<QList<GameResult *>, pageCount> tables;
};

#endif
