/*
 * Reads one highscore line back into its fields and decides validity by hashing those fields again
 * and comparing the result with the stored check. The date and name texts are built on first use
 * and cached.
 */
#include "client/GameResult.h"

#include "client/Highscore.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

GameResult::GameResult(int score, int lines, const QString &playtime, const QString &date,
                       int playerCount, const QString &names, const QString &check, QObject *parent)
    : QObject(parent), score(score), lines(lines), playtime(playtime), date(date),
      playerCount(playerCount), names(names)
{
    // A blank goes before the names because Highscore::line hashes each name with one blank before
    // it, so "A B" is hashed as " A B".
    valid =
        Highscore::check(score, lines, playtime, playerCount, QLatin1Char(' ') + names) == check;
}

GameResult *GameResult::fromLine(const QString &line, QObject *parent)
{
    // date score lines playtime n names... name version(two fields) check
    QString text = line;
    // Line ends are stripped so that the last field is the check alone.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() < 9)
        return nullptr;
    bool ok = false;
    const int n = fields.at(4).toInt(&ok);
    // n must leave room for nine further fields; with two names the line needs at least 11.
    if (!ok || n < 0 || n > fields.size() - 9)
        return nullptr;
    // Score and lines that are not numbers become 0, and then the check decides validity; the
    // names are the n fields after the count.
    return new GameResult(fields.at(1).toInt(), fields.at(2).toInt(), fields.at(3), fields.at(0), n,
                          fields.mid(5, n).join(QLatin1Char(' ')), fields.last(), parent);
}

QString GameResult::dateText()
{
    // An empty cache means not built yet, so a date that does not parse is tried again on each
    // call.
    if (cachedDateText.isEmpty()) {
        const QDateTime when = QDateTime::fromString(date, Qt::ISODate);
        if (when.isValid()) {
            const QLocale locale = QLocale::system();
            cachedDateText = locale.toString(when, locale.dateTimeFormat(QLocale::ShortFormat));
        }
    }
    return cachedDateText;
}

QString GameResult::playersText()
{
    if (cachedPlayersText.isEmpty()) {
        const QStringList parts = names.split(QLatin1Char(' '));
        // Never past the names there are, whatever the count says.
        const qsizetype count = std::min<qsizetype>(playerCount, parts.size());
        // For "A B C" with count 3: "A", then ", B", then " and C", giving "A, B and C".
        QString text = parts.value(0);
        for (qsizetype i = 1; i < count - 1; ++i)
            text += QLatin1String(", ") + parts.at(i);
        if (count > 1)
            text += QLatin1Char(' ') + tr("and") + QLatin1Char(' ') + parts.at(count - 1);
        cachedPlayersText = text;
    }
    return cachedPlayersText;
}
