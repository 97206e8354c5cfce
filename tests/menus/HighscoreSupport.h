#ifndef BRIKWERK_TESTS_MENUS_HIGHSCORESUPPORT_H
#define BRIKWERK_TESTS_MENUS_HIGHSCORESUPPORT_H

// Highscore files for the tests: byte fixtures and valid lines made by the
// game's own writer, written as highscore.dat in the working directory.

#include "client/Highscore.h"
#include "menus/HighscoreTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTest>

namespace highscore {

// One-player games: Ada and Cato share a score, Ada's line comes first.
inline const QByteArray ties = "2026-03-14T21:26:05 500 5 00:01:40 1 Ada Brikwerk Beta 0.92 "
                               "8f43254e4d7de7e2d9a4c3653ec6ab09d258d97e\r\n"
                               "2026-03-15T08:00:00 700 7 00:02:00 1 Bram Brikwerk Beta 0.92 "
                               "4595ed64e24f80d63aa5e24f3eb5477fcd8ab2b5\r\n"
                               "2026-03-16T09:30:00 500 6 00:01:50 1 Cato Brikwerk Beta 0.92 "
                               "d79861f711c439b0dfacbf7a621cd921a6c29c2c\r\n";

// A valid one-player line; the name's length sets the line's length.
inline QByteArray validLine(int score, const QString &name = QStringLiteral("Ada"))
{
    return Highscore::line(QDateTime(QDate(2026, 5, 1), QTime(10, 0)), score, 1,
                           QStringLiteral("00:01:00"), {name})
        .toUtf8();
}

inline int totalEntries(const HighscoreTable &table)
{
    int total = 0;
    for (int n = 1; n <= HighscoreTable::pageCount; ++n)
        total += int(table.table(n).size());
    return total;
}

inline void writeFile(const QByteArray &bytes)
{
    QFile file(QStringLiteral("highscore.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace highscore

#endif
