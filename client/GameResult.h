#ifndef BRIKWERK_CLIENT_GAMERESULT_H
#define BRIKWERK_CLIENT_GAMERESULT_H

#include <QObject>
#include <QString>

// One line of the highscore file as read back. It is valid when its check
// field matches its result fields; the highscore table shows valid ones only.
class GameResult : public QObject
{
    Q_OBJECT

public:
    // names: the player names joined by single blanks.
    GameResult(int score, int lines, const QString &playtime, const QString &date, int playerCount,
               const QString &names, const QString &check, QObject *parent = nullptr);

    // The result of one line of the file (without its line end); null when
    // the line does not have the fields of one.
    static GameResult *fromLine(const QString &line, QObject *parent = nullptr);

    bool isValid() const { return valid; }
    int getScore() const { return score; }
    int getLines() const { return lines; }
    QString getPlaytime() const { return playtime; }
    int getPlayerCount() const { return playerCount; }

    // The date in the system's short date-time form; empty when it does not parse.
    QString dateText();
    // "A", "A and B", "A, B and C": the names for display.
    QString playersText();

private:
    bool valid;
    int score;
    int lines;
    QString playtime;
    QString date;
    QString cachedDateText;
    int playerCount;
    QString names;
    QString cachedPlayersText;
};

#endif
