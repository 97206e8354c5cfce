/*
 * Builds and appends highscore lines. Names and playtime are made blank-free so that each stays
 * one field. The check is the hex SHA-1 of the fields and a phrase, and GameResult recomputes it
 * when reading the line back. append writes one line and cuts the file back when the write fails.
 */
#include "client/Highscore.h"

#include "client/Client.h"
#include "model/GameConstants.h"

#include <QCryptographicHash>
#include <QFile>

namespace Highscore {

QString fieldName(const QString &name)
{
    // The test runs on code points, so a surrogate pair counts as one character; "Ann Lee" becomes
    // "Ann_Lee".
    QList<uint> codePoints = name.toUcs4();
    for (uint &codePoint : codePoints) {
        const auto c = char32_t(codePoint);
        if (QChar::isSpace(c) || !QChar::isPrint(c))
            codePoint = '_';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                             codePoints.size());
}

QString check(int score, int lines, const QString &playtime, int playerCount,
              const QString &namesText)
{
    // The fields run together without separators, followed by the phrase, and are hashed as UTF-8.
    const QString text = QString::number(score) + QString::number(lines) + playtime +
                         QString::number(playerCount) + namesText + defaultScorePhrase;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString line(const QDateTime &when, int score, int lines, const QString &playtime,
             const QStringList &names)
{
    QString namesText;
    for (const QString &name : names)
        namesText += QLatin1Char(' ') + fieldName(name);
    // The server's text: a line break in it would split the line.
    const QString time = fieldName(playtime);
    const QChar blank(QLatin1Char(' '));
    const int n = int(names.size());
    // The check is computed from the cleaned playtime as written, so a reader that recomputes it
    // from the line gets the same value.
    return when.toString(Qt::ISODate) + blank + QString::number(score) + blank +
           QString::number(lines) + blank + time + blank + QString::number(n) + namesText + blank +
           applicationName + blank + applicationVersion + blank +
           check(score, lines, time, n, namesText) + QLatin1String("\r\n");
}

bool append(const QString &path, const QString &line)
{
    QFile file(path);
    // Unbuffered: what was not written is not held back either, so the cut
    // below cannot fail on a pending flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // The size before writing lets a failed write be cut back, so no half line stays in the file.
    const qint64 before = file.size();
    const bool written = Client::writeString(&file, line);
    if (!written)
        file.resize(before);
    file.close();
    return written;
}

} // namespace Highscore
