// The statistics upload against a fake service on loopback: the request and
// its check code, the repetitions and the notice, uploads that overlap or
// wait their turn, and the shut-down.

#include "ServerTestSupport.h"

#include "server/StatsUploader.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QSignalSpy>

using namespace server_test;

namespace {

const QString phrase = QStringLiteral("Twenty-six characters, ok");

using Notice = QPair<int, QString>;

QList<Notice> noticesOf(const QSignalSpy &spy)
{
    QList<Notice> notices;
    for (const QList<QVariant> &args : spy)
        notices.append({args.at(0).toInt(), args.at(1).toString()});
    return notices;
}

} // namespace

class TestStatsUploader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void stats_data();
    void stats();
    void overlappingUploads();
    void uploadsBeyondEightWaitInOrder();
    void shutDownLetsRunningUploadsFinish();
    void noServiceNoUpload();
};

void TestStatsUploader::stats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("playMillis");
    QTest::addColumn<QString>("playtime");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("line");

    const QString success = QStringLiteral("Stats successfully uploaded.");
    const QString failure = QStringLiteral("The stats could not be sended.");
    QTest::newRow("accepted") << QByteArray("true") << qint64(3725999) << "10205" << 1 << -1
                              << success;
    QTest::newRow("line break after true")
        << QByteArray("true\n") << qint64(423000) << "00703" << 4 << -2 << failure;
    QTest::newRow("refused") << QByteArray("false") << qint64(0) << "00000" << 4 << -2 << failure;
}

void TestStatsUploader::stats()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, playMillis);
    QFETCH(QString, playtime);
    QFETCH(int, requests);
    QFETCH(int, notice);
    QFETCH(QString, line);

    FakeStats service;
    service.body = body;
    StatsUploader uploader(service.base(), phrase, nullptr);
    QSignalSpy ended(&uploader, &StatsUploader::uploadEnded);
    // The players who played, in slot order; '+', '&' and ' ' must survive.
    uploader.upload(1234, 17, playMillis, {QStringLiteral("Ann"), QStringLiteral("B+o&x")});

    QVERIFY(waitFor([&] { return !ended.isEmpty(); }));
    QTest::qWait(50);
    QCOMPARE(noticesOf(ended), (QList<Notice>{{notice, line}}));
    QCOMPARE(service.requests.size(), requests);

    const QByteArray authcode =
        QCryptographicHash::hash(("123417" + playtime + "Ann B+o&x" + phrase).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex();
    const QByteArray target =
        "GET /svc/stats-report.php?score=1234&lines=17&playtime=" + playtime.toLatin1() +
        "&players=Ann%20B%2Bo%26x&authcode=" + authcode + " HTTP/1.1";
    for (const QByteArray &request : service.requests) {
        const QList<QByteArray> headers = request.split('\n');
        QCOMPARE(headers.first().trimmed(), target);
        QVERIFY(headers.contains("User-Agent: Brikwerk Beta 0.92\r"));
    }
}

void TestStatsUploader::overlappingUploads()
{
    FakeStats service;
    service.holdFirst = 2;
    service.body = "false";
    StatsUploader uploader(service.base(), phrase, nullptr);
    QSignalSpy ended(&uploader, &StatsUploader::uploadEnded);

    // The second game ends while the first one's upload still waits for
    // the service: each has its own answer and notice.
    uploader.upload(100, 1, 1000, {QStringLiteral("Ann")});
    QVERIFY(waitFor([&] { return service.held.size() == 1; }));
    uploader.upload(200, 2, 2000, {QStringLiteral("Ann")});
    QVERIFY(waitFor([&] { return service.held.size() == 2; }));
    FakeStats::reply(service.held.at(0), "true");
    QVERIFY(waitFor([&] { return ended.size() == 1; }));
    FakeStats::reply(service.held.at(1), "false");
    QVERIFY(waitFor([&] { return ended.size() == 2; }));
    QTest::qWait(50);
    QCOMPARE(noticesOf(ended),
             (QList<Notice>{{-1, QStringLiteral("Stats successfully uploaded.")},
                            {-2, QStringLiteral("The stats could not be sended.")}}));
    // The second game's own four requests, after the first game's one.
    QCOMPARE(service.requests.size(), 5);
    QVERIFY(service.requests.at(0).contains("score=100&"));
    for (int i = 1; i < 5; ++i)
        QVERIFY(service.requests.at(i).contains("score=200&"));
}

void TestStatsUploader::uploadsBeyondEightWaitInOrder()
{
    FakeStats service;
    service.holdFirst = 10;
    StatsUploader uploader(service.base(), phrase, nullptr);
    QSignalSpy ended(&uploader, &StatsUploader::uploadEnded);
    for (int game = 1; game <= 10; ++game)
        uploader.upload(game, 0, 1000, {QStringLiteral("Ann")});
    QCOMPARE(uploader.runningCount(), StatsUploader::maxRunning);
    QCOMPARE(uploader.waitingCount(), 2);

    // Answered as they come (the network layer itself takes a few at a time
    // to one host): the waiting ones start as running ones finish, and every
    // game's request comes in the order of the games.
    qsizetype answered = 0;
    QVERIFY(waitFor(
        [&] {
            if (uploader.runningCount() > StatsUploader::maxRunning)
                return true;
            while (answered < service.held.size())
                FakeStats::reply(service.held.at(answered++), "true");
            return ended.size() == 10;
        },
        10000));
    QVERIFY(uploader.runningCount() <= StatsUploader::maxRunning);
    QCOMPARE(ended.size(), 10);
    QCOMPARE(service.requests.size(), 10);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(service.requests.at(i).contains(QStringLiteral("score=%1&").arg(i + 1).toLatin1()),
                 service.requests.at(i).constData());
}

// Shut down with eight uploads running and one waiting: the waiting one
// never starts, those that finish are told as usual and the rest are named.
void TestStatsUploader::shutDownLetsRunningUploadsFinish()
{
    FakeStats service;
    service.holdFirst = 10;
    StatsUploader uploader(service.base(), phrase, nullptr);
    QSignalSpy ended(&uploader, &StatsUploader::uploadEnded);
    QSignalSpy drained(&uploader, &StatsUploader::drained);
    for (int game = 1; game <= 9; ++game)
        uploader.upload(game, 0, 1000, {QStringLiteral("Ann")});
    QVERIFY(waitFor([&] { return service.held.size() >= 2; }));

    uploader.shutDown();
    FakeStats::reply(service.held.at(0), "true");
    FakeStats::reply(service.held.at(1), "true");
    QVERIFY(waitFor([&] { return ended.size() == 2; }));
    QVERIFY(drained.isEmpty());
    QCOMPARE(uploader.waitingCount(), 1);
    const QStringList unfinished = uploader.abandon();
    QCOMPARE(unfinished.size(), 7);
    for (int game = 3; game <= 9; ++game)
        QVERIFY2(unfinished.contains(QStringLiteral("players 'Ann', score %1, lines 0, "
                                                    "play time 00:00:01")
                                         .arg(game)),
                 qPrintable(unfinished.join(QLatin1Char('\n'))));
    QCOMPARE(uploader.runningCount() + uploader.waitingCount(), 0);

    // With nothing running, a shut-down is over at once.
    StatsUploader idle(service.base(), phrase, nullptr);
    QSignalSpy idleDrained(&idle, &StatsUploader::drained);
    idle.shutDown();
    QCOMPARE(idleDrained.size(), 1);
}

// Without a service (no host configured, the default) a ranked game's
// result goes nowhere and nobody is told of a failure.
void TestStatsUploader::noServiceNoUpload()
{
    for (const QString &host : {QString(), QStringLiteral("  ")}) {
        StatsUploader uploader(host, phrase, nullptr);
        QSignalSpy ended(&uploader, &StatsUploader::uploadEnded);
        QSignalSpy drained(&uploader, &StatsUploader::drained);
        uploader.upload(1234, 17, 1000, {QStringLiteral("Ann")});
        QCOMPARE(uploader.runningCount() + uploader.waitingCount(), 0);
        QTest::qWait(200);
        QVERIFY(ended.isEmpty());
        uploader.shutDown();
        QCOMPARE(drained.size(), 1);
        QVERIFY(uploader.abandon().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestStatsUploader)
#include "tst_statsuploader.moc"
