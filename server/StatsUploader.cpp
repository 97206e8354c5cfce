/*
 * Queues ranked-game results and sends them to the statistics service as HTTP GET requests,
 * reporting each outcome through uploadEnded. upload builds the query with its SHA-1 check code
 * and appends an Upload to waiting. startWaiting moves uploads into running, up to maxRunning, and
 * sends each one. Each reply's finished signal reaches finished, which either repeats the request
 * or emits the result and lets the next waiting upload start. shutDown stops new starts and
 * repetitions and emits drained once running is empty; abandon aborts what remains and returns the
 * names of those games.
 */
#include "server/StatsUploader.h"

#include "model/GameConstants.h"
#include "server/GameRules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

constexpr int statsTimeout = 10000;
// The service answers "true"; anything much longer is not an answer.
constexpr qint64 maxStatsBody = 4096;

// "Hmmss": hours without a leading zero, then two-digit minutes and seconds.
QString statsPlaytime(qint64 millis)
{
    // Negative play time becomes 0, giving "00000"; 59999 ms is 59 s, giving "00059".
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

// The host is trimmed, so a blank host counts as none, and upload then does nothing.
StatsUploader::StatsUploader(const QString &statsHost, const QString &scorePhrase, QObject *parent)
    : QObject(parent), statsHost(statsHost.trimmed()),
      scorePhrase(scorePhrase.isEmpty() ? ::defaultScorePhrase : scorePhrase)
{}

void StatsUploader::upload(int score, int lines, qint64 playMillis, const QStringList &players)
{
    if (statsHost.isEmpty())
        return;
    const QString scoreText = QString::number(score);
    const QString linesText = QString::number(lines);
    const QString playtimeText = statsPlaytime(playMillis);
    // Names are joined by single spaces, and the authcode hashes that joined text, so the order of
    // players changes the code.
    const QString playersText = players.join(QLatin1Char(' '));
    const QByteArray authcode =
        QCryptographicHash::hash(
            (scoreText + linesText + playtimeText + playersText + scorePhrase).toUtf8(),
            QCryptographicHash::Sha1)
            .toHex();

    QUrl url(statsHost);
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
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);

    Upload upload;
    upload.url = url;
    // Translated under the "Server" context; the text only names the game in the list that abandon
    // returns.
    upload.game =
        QCoreApplication::translate("Server", "players '%2', score %3, lines %4, play time %5")
            .arg(playersText, scoreText, linesText, GameRules::formatPlayTime(playMillis));
    waiting.append(upload);
    startWaiting();
}

void StatsUploader::startWaiting()
{
    while (!shuttingDown && running.size() < maxRunning && !waiting.isEmpty()) {
        running.append(waiting.takeFirst());
        // running.last() is the upload just moved, so send stores the reply in the same element
        // that finished later searches.
        send(running.last());
    }
}

void StatsUploader::send(Upload &upload)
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
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxStatsBody)
            reply->abort();
    });
    // The lambda passes reply along, so finished needs no sender(); with this as context, the
    // connection ends when the uploader is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void StatsUploader::finished(QNetworkReply *reply)
{
    const auto upload = std::find_if(running.begin(), running.end(),
                                     [reply](const Upload &u) { return u.reply == reply; });
    const QByteArray body = reply->read(maxStatsBody + 1);
    reply->close();
    // The reply is released whether or not it still belongs to a running upload.
    reply->deleteLater();
    if (upload == running.end())
        return;

    // Only an exact "true" body counts as success; any other body counts as a failed answer.
    if (body == "true") {
        Q_EMIT uploadEnded(-1, QCoreApplication::translate("Server", "Stats successfully uploaded."));
    } else if (upload->retries < maxRetries && !shuttingDown) {
        ++upload->retries;
        send(*upload);
        return;
    } else {
        Q_EMIT uploadEnded(-2, QCoreApplication::translate("Server", "The stats could not be sended."));
    }
    running.erase(upload);
    startWaiting();
    // startWaiting does nothing once shuttingDown, so running only shrinks, and the last upload to
    // finish emits drained.
    if (shuttingDown && running.isEmpty())
        Q_EMIT drained();
}

void StatsUploader::shutDown()
{
    shuttingDown = true;
    // With nothing running, drained comes at once; waiting uploads stay queued until abandon.
    if (running.isEmpty())
        Q_EMIT drained();
}

QStringList StatsUploader::abandon()
{
    QStringList games;
    for (QList<Upload> *uploads : {&running, &waiting}) {
        // Running uploads are named first, then waiting ones, each list in its own order.
        for (const Upload &upload : std::as_const(*uploads)) {
            if (upload.reply) {
                // Disconnecting first keeps the aborted reply's finished signal from calling
                // finished for an upload being cleared.
                upload.reply->disconnect(this);
                upload.reply->abort();
            }
            games.append(upload.game);
        }
        uploads->clear();
    }
    return games;
}
