#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The results of ranked games, uploaded to the statistics service. Each
// game's upload stands on its own: its own request (an HTTP GET with the
// score, lines, play time, players and a check code), up to three
// repetitions while the answer is not "true", and one notice. At most eight
// run at once; the rest wait in order. Without a service (no host) a result
// goes nowhere and nothing is told.
class StatsUploader : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRunning = 8;
    static constexpr int maxRetries = 3;

    // statsHost: the service's base URL, empty (or blank) for none;
    // scorePhrase: what the check code is made with (empty: the built-in one).
    StatsUploader(const QString &statsHost, const QString &scorePhrase, QObject *parent);

    // One game's result; players: the names of those who played, in slot order.
    void upload(int score, int lines, qint64 playMillis, const QStringList &players);
    // From now on no waiting upload starts, and an answer that is not
    // "true" is not asked again. drained() comes once none runs.
    void shutDown();
    // Ends what has not finished and names each (for the console).
    QStringList abandon();

    int runningCount() const { return int(running.size()); }
    int waitingCount() const { return int(waiting.size()); }

Q_SIGNALS:
    // An upload ended: the players' notice (-1 uploaded, -2 not) and its text.
    void uploadEnded(int notice, const QString &text);
    // Nothing runs any more after shutDown().
    void drained();

private:
    struct Upload
    {
        QUrl url;
        int retries = 0;
        QNetworkReply *reply = nullptr;
        QString game; // names the game on the console
    };

    void startWaiting();
    void send(Upload &upload);
    void finished(QNetworkReply *reply);

    QString statsHost;
    QString scorePhrase;
    QList<Upload> running;
    QList<Upload> waiting;
    bool shuttingDown = false;
    QNetworkAccessManager *networkManager = nullptr;
};
