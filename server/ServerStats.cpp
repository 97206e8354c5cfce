/*
 * Sends a ranked game's result to a statistics service as one HTTP GET, and reports the outcome to
 * the players and to the server log. uploadStats builds the query and its SHA-1 check code, then
 * queues a StatsUpload. startWaitingUploads moves queued uploads into runningUploads, up to
 * maxRunningUploads, and sends each one. statsFinished is reached through each reply's finished
 * signal: it matches the reply to its upload, then either repeats the request or announces the
 * result and frees the slot. While shuttingDown, no new upload starts, and the last one to finish
 * stops shutdownTimer and deletes the server; reportUnfinishedUploads abandons whatever is still
 * queued or running.
 */
#include "server/Server.h"

#include "model/GameConstants.h"
#include "network/ConnectionUdp.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {
// Counts repetitions after the first request, so one upload sends at most four requests.
constexpr int maxStatsRetries = 3;
constexpr int statsTimeout = 10000;
// The service answers "true"; anything much longer is not an answer.
constexpr qint64 maxStatsBody = 4096;

// "Hmmss": hours without a leading zero, then two-digit minutes and seconds.
QString statsPlaytime(qint64 millis)
{
    // Negative play time counts as zero. For example, 3723500 ms is 3723 s: hours 1, minutes 02,
    // seconds 03, giving "10203".
    const qint64 seconds = qMax<qint64>(0, millis) / 1000;
    return QString::number(seconds / 3600) +
           QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Every byte outside the unreserved set is percent-encoded, '+' included:
// some services read a bare '+' in a query as a space.
QString encodedItem(const QString &key, const QString &value)
{
    return key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QString Server::defaultStatsHost()
{
    return QStringLiteral("https://stats.brikwerk.invalid/");
}

void Server::uploadStats(int finalScore, int finalLines, qint64 playMillis)
{
    // Unranked games are never uploaded.
    if (!ranked)
        return;

    QStringList names;
    // Only players still in the game are named, in the order of players.
    for (const GamePlayer *player : players) {
        if (isInGame(player))
            names.append(player->name);
    }
    const QString scoreText = QString::number(finalScore);
    const QString linesText = QString::number(finalLines);
    const QString playtimeText = statsPlaytime(playMillis);
    const QString playersText = names.join(QLatin1Char(' '));
    const QString phrase = config.scorePhrase.isEmpty() ? ::defaultScorePhrase : config.scorePhrase;
    // The check code is the hex SHA-1 of the five texts joined with no separator, so the same
    // values in another order give another code.
    const QByteArray authcode =
        QCryptographicHash::hash(
            (scoreText + linesText + playtimeText + playersText + phrase).toUtf8(),
            QCryptographicHash::Sha1)
            .toHex();

    // A base path "/api" becomes "/api/stats-report.php", and an empty path becomes
    // "/stats-report.php".
    QUrl url(config.statsHost.isEmpty() ? defaultStatsHost() : config.statsHost);
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QLatin1String("stats-report.php"));
    const QStringList items = {
        encodedItem(QStringLiteral("score"), scoreText),
        encodedItem(QStringLiteral("lines"), linesText),
        encodedItem(QStringLiteral("playtime"), playtimeText),
        encodedItem(QStringLiteral("players"), playersText),
        encodedItem(QStringLiteral("authcode"), QString::fromLatin1(authcode)),
    };
    // The items are already percent-encoded, so a player list "a b" goes out as players=a%20b.
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);

    // Each game's upload stands on its own: its own request, repetitions,
    // answer, notice and console line.
    StatsUpload upload;
    upload.url = url;
    upload.game = tr("players '%2', score %3, lines %4, play time %5")
                      .arg(playersText, scoreText, linesText, formatPlayTime(playMillis));
    waitingUploads.append(upload);
    startWaitingUploads();
}

void Server::startWaitingUploads()
{
    while (!shuttingDown && runningUploads.size() < maxRunningUploads &&
           !waitingUploads.isEmpty()) {
        runningUploads.append(waitingUploads.takeFirst());
        sendStatsRequest(runningUploads.last());
    }
}

void Server::sendStatsRequest(StatsUpload &upload)
{
    QNetworkRequest request(upload.url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(applicationName + QLatin1Char(' ') + applicationVersion).toUtf8());
    request.setTransferTimeout(statsTimeout);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Made on first use, in the thread that runs the server by then.
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    QNetworkReply *reply = networkManager->get(request);
    upload.reply = reply;
    // Aborts the reply once more than maxStatsBody bytes have arrived; with reply as context, the
    // connection ends with the reply itself.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxStatsBody)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &Server::statsFinished);
}

void Server::statsFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const auto upload = std::find_if(runningUploads.begin(), runningUploads.end(),
                                     [reply](const StatsUpload &u) { return u.reply == reply; });
    const QByteArray body = reply->read(maxStatsBody + 1);
    // The reply is closed and scheduled for deletion before the lookup result is checked, so even
    // a reply with no running upload is released.
    reply->close();
    reply->deleteLater();
    if (upload == runningUploads.end())
        return;

    // Only a body of exactly "true" counts as success; any other body, including an empty one,
    // leads to a repeat or to the failure notice.
    if (body == "true") {
        const QString text = tr("Stats successfully uploaded.");
        udpLink->relayChatMessage(true, -1, text);
        log(text);
    } else if (upload->retries < maxStatsRetries && !shuttingDown) {
        // Retries runs from 0 to 3, so the fourth failed answer in a row is reported instead of
        // repeated. Returning here keeps the upload in its running slot.
        ++upload->retries;
        sendStatsRequest(*upload);
        return;
    } else {
        const QString text = tr("The stats could not be sended.");
        udpLink->relayChatMessage(true, -2, text);
        log(text);
    }
    runningUploads.erase(upload);
    startWaitingUploads();
    // startWaitingUploads starts nothing while shuttingDown, so an empty list here means the last
    // upload has just ended.
    if (shuttingDown && runningUploads.isEmpty()) {
        shutdownTimer.stop();
        deleteLater();
    }
}

void Server::reportUnfinishedUploads()
{
    for (const QList<StatsUpload> *uploads : {&runningUploads, &waitingUploads}) {
        for (const StatsUpload &upload : *uploads) {
            if (upload.reply) {
                // Disconnecting before abort keeps this reply's finished signal from reaching
                // statsFinished for an upload that is being cleared.
                upload.reply->disconnect(this);
                upload.reply->abort();
            }
            log(tr("The stats of a game could not be uploaded before shutdown: %2.")
                    .arg(upload.game));
        }
    }
    runningUploads.clear();
    waitingUploads.clear();
}
