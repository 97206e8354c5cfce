#ifndef BRIKWERK_CLIENT_HIGHSCORE_H
#define BRIKWERK_CLIENT_HIGHSCORE_H

#include <QDateTime>
#include <QString>
#include <QStringList>

// The highscore file: one line per finished game, appended,
//   date score lines playtime n name1 .. nameN applicationName applicationVersion check
// ended by CR LF. The check is the SHA-1 (lower-case hex) of score, lines,
// play time, n, a blank before each name, and the score phrase, so that a
// line changed by hand no longer counts.
namespace Highscore {

// A name or a play time as one field of a line: blanks, line breaks and
// other control characters become '_'.
QString fieldName(const QString &name);
// The check of a line's result fields; namesText holds a blank before each name.
QString check(int score, int lines, const QString &playtime, int playerCount,
              const QString &namesText);
// The whole line, CR LF included; the play time and the names are made
// fields first.
QString line(const QDateTime &when, int score, int lines, const QString &playtime,
             const QStringList &names);
// Appends the line to the file. False when the file could not be opened or
// the line not written whole; then the file is cut back to where it was.
bool append(const QString &path, const QString &line);

} // namespace Highscore

#endif
