// The master-server exchange over real loopback sockets: a fake master
// server and fake game servers speak the frame format through plain
// QUdpSockets; the client's link announces, tests reachability and probes
// the listed servers.

#include "MasterFakes.h"
#include "network/ServerData.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

using namespace masterfakes;

class TestMasterExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serverOnlineIsSignedAndRepeatedUntilAnswered();
    void serverOfflineGoesOutOnce();
    void reachabilityTest();
    void emptyListProbesNothing();
    void listIsProbedThreeAtATime();
    void listAboveTheCapIsTruncated();
    void probedServerCannotInjectAList();
    void singleProbeCannotInjectAList();
    void masterCannotSendServerInformation();
    void repeatedListsKeepThreeProbes();
    void lateAnswersEndTheirRequestOnce_data();
    void lateAnswersEndTheirRequestOnce();
    void anAnswerEndsOnlyItsOwnRequest();
    void silentServersAreGivenUp_data();
    void silentServersAreGivenUp();
    void ipv6TargetsKeepTheirColons();
};

void TestMasterExchange::initTestCase()
{
    qRegisterMetaType<MasterserverResult>();
    qRegisterMetaType<ConnectionInterface::ConnectionError>();
    qRegisterMetaType<ServerData *>();
}

void TestMasterExchange::serverOnlineIsSignedAndRepeatedUntilAnswered()
{
    FakePeer master;
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    const QString suffix = QStringLiteral("00112233445566778899aabbccddeeff");
    link->setSigningSuffix(suffix);
    link->connectToMasterserver(loopback, master.port());
    const SendLog announcements(link->findChild<QUdpSocket *>());
    link->sendServerOnline(true, 27403);

    WAIT_VERIFY_WITHIN(master.count(QStringLiteral("SON")) >= 3, 2000);
    const Received first = master.ofType(QStringLiteral("SON")).first();
    QCOMPARE(first.message.getNumber(), -1);
    const QStringList fields = first.message.getData().split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields.at(0) + QLatin1Char(' ') + fields.at(1), applicationVersion);
    QCOMPARE(fields.at(2), QStringLiteral("27403"));
    QCOMPARE(fields.at(3), QStringLiteral("F"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                .match(fields.at(4))
                .hasMatch());
    QCOMPARE(fields.at(5),
             sha1Hex(applicationVersion + QStringLiteral("27403F") + fields.at(4) + suffix));
    // The repeats are the stored message unchanged.
    for (const Received &r : master.ofType(QStringLiteral("SON")))
        QCOMPARE(r.message, first.message);

    // Answered: what went before the answer was taken is all.
    master.reply(first, QStringLiteral("MON"), QStringLiteral("ok"));
    WAIT_VERIFY_WITHIN(announcements.answered(), 2000);
    QTest::qWait(3 * resend);
    QCOMPARE(announcements.sent, announcements.beforeAnswer);
    WAIT_COMPARE_WITHIN(master.count(QStringLiteral("SON")), announcements.sent, 1000);
}

void TestMasterExchange::serverOfflineGoesOutOnce()
{
    FakePeer master;
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    link->connectToMasterserver(loopback, master.port());
    link->sendServerOffline(false, 1234);

    WAIT_COMPARE_WITHIN(master.count(QStringLiteral("SOF")), 1, 2000);
    const QStringList fields =
        master.ofType(QStringLiteral("SOF")).first().message.getData().split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields.at(2), QStringLiteral("1234"));
    QCOMPARE(fields.at(5), sha1Hex(applicationVersion + QStringLiteral("1234F") + fields.at(4) +
                                   MasterProtocol::defaultSigningSuffix()));
    QTest::qWait(4 * resend);
    QCOMPARE(master.count(QStringLiteral("SOF")), 1);
}

void TestMasterExchange::reachabilityTest()
{
    FakePeer master;
    master.handler = [](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CTS") && self->count(QStringLiteral("CTS")) == 2)
            self->reply(r, QStringLiteral("MTS"), QString());
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    QSignalSpy errors(link.get(), &ConnectionInterface::errorOccured);
    link->connectToMasterserver(loopback, master.port());
    const SendLog tests(link->findChild<QUdpSocket *>());
    link->checkMasterserver(true);

    WAIT_COMPARE_WITHIN(online.size(), 1, 2000);
    QCOMPARE(online.first().at(0).toInt(), -1);
    const Received cts = master.ofType(QStringLiteral("CTS")).first();
    QCOMPARE(cts.message.getData(), QStringLiteral("T"));
    // Repeated until the answer to the second came, and no more.
    QTest::qWait(4 * resend);
    QVERIFY2(tests.beforeAnswer >= 2 && tests.repeatsWaited(resend), qPrintable(tests.describe()));
    QCOMPARE(tests.sent, tests.beforeAnswer);
    WAIT_COMPARE_WITHIN(master.count(QStringLiteral("CTS")), tests.sent, 1000);
    QVERIFY(errors.isEmpty());
}

void TestMasterExchange::emptyListProbesNothing()
{
    FakePeer master;
    // One answer, to the first request: a repeat sent before it arrived
    // would bring a second.
    master.handler = [](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS") && self->count(QStringLiteral("CLS")) == 1)
            self->reply(r, QStringLiteral("MLS"), QString());
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    link->connectToMasterserver(loopback, master.port());
    const SendLog requests(link->findChild<QUdpSocket *>());
    link->requestServerlist(true);

    WAIT_COMPARE_WITHIN(results.size(), 1, 2000);
    QCOMPARE(results.first().at(0).toInt(), -1);
    QCOMPARE(results.first().at(1).value<MasterserverResult>(), MasterserverResult::NoServers);
    QCOMPARE(master.ofType(QStringLiteral("CLS")).first().message.getData(), QStringLiteral("L"));
    QTest::qWait(4 * resend);
    QCOMPARE(results.size(), 1);
    QCOMPARE(link->probeCount(), 0);
    QCOMPARE(link->pendingCount(), 1);
    QVERIFY2(requests.repeatsWaited(resend), qPrintable(requests.describe()));
    QCOMPARE(requests.sent, requests.beforeAnswer);
    WAIT_COMPARE_WITHIN(master.count(QStringLiteral("CLS")), requests.sent, 1000);
}

void TestMasterExchange::listIsProbedThreeAtATime()
{
    std::vector<std::unique_ptr<FakePeer>> servers;
    for (int i = 0; i < 5; ++i)
        servers.push_back(std::make_unique<FakePeer>());
    // The list as a master server might send it, with junk between the entries.
    const QString list = QStringList{servers[0]->entry(), QStringLiteral("nocolon"),
                                     servers[1]->entry(), QStringLiteral("127.0.0.1:0"),
                                     servers[2]->entry(), QStringLiteral("127.0.0.1:1:2"),
                                     servers[3]->entry(), QStringLiteral("\u00e4:x"),
                                     servers[4]->entry()}
                             .join(QLatin1Char(' '));

    FakePeer master;
    master.handler = [&list](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS"))
            self->reply(r, QStringLiteral("MLS"), list);
    };
    // The probes wait for the test's answers, however slowly a loaded
    // machine runs it: none is repeated, so none is given up. (The repeats
    // of list probes: silentServersAreGivenUp.)
    Timing timing = repeatTiming();
    timing.resendInterval = 3600 * 1000;
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(timing));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QList<QPointer<ServerData>> entries;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int connId, ServerData *entry) {
                QCOMPARE(connId, -1);
                entries.append(entry);
            });
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);

    auto cinCounts = [&servers] {
        QList<int> counts;
        for (const auto &server : servers)
            counts.append(server->count(QStringLiteral("CIN")) > 0 ? 1 : 0);
        return counts;
    };
    auto answer = [&](int i) {
        const Received cin = servers[i]->ofType(QStringLiteral("CIN")).first();
        QCOMPARE(cin.message.getData(), QStringLiteral("I"));
        ServerInfo info;
        info.players = i;
        servers[i]->reply(cin, QStringLiteral("SIN"),
                          sinContent(info, MasterProtocol::defaultSigningSuffix()));
    };
    auto resultsOf = [&results](MasterserverResult wanted) {
        int n = 0;
        for (const auto &args : results)
            n += args.at(1).value<MasterserverResult>() == wanted;
        return n;
    };

    WAIT_COMPARE_WITHIN(cinCounts(), (QList<int>{1, 1, 1, 0, 0}), 2000);
    QCOMPARE(link->probeCount(), 3);
    QCOMPARE(resultsOf(MasterserverResult::ServersFound), 1);
    QCOMPARE(resultsOf(MasterserverResult::ListExhausted), 0);

    answer(1);
    WAIT_COMPARE_WITHIN(cinCounts(), (QList<int>{1, 1, 1, 1, 0}), 2000);
    QCOMPARE(entries.size(), 1);
    answer(0);
    WAIT_COMPARE_WITHIN(cinCounts(), (QList<int>{1, 1, 1, 1, 1}), 2000);
    QCOMPARE(resultsOf(MasterserverResult::ListExhausted), 0);
    answer(3);
    WAIT_COMPARE_WITHIN(resultsOf(MasterserverResult::ListExhausted), 1, 2000);
    WAIT_COMPARE_WITHIN(entries.size(), 3, 2000);
    answer(2);
    WAIT_COMPARE_WITHIN(entries.size(), 4, 2000);
    answer(4);
    WAIT_COMPARE_WITHIN(entries.size(), 5, 2000);
    QCOMPARE(resultsOf(MasterserverResult::ListExhausted), 3);
    QCOMPARE(resultsOf(MasterserverResult::NoServers), 0);
    QCOMPARE(link->probeCount(), 0);
    QCOMPARE(master.count(QStringLiteral("CLS")), 1);

    QList<int> players;
    for (const auto &entry : entries) {
        QVERIFY(entry);
        QCOMPARE(entry->getAddress(), QStringLiteral("127.0.0.1"));
        players.append(entry->getPlayers());
    }
    QCOMPARE(players, (QList<int>{1, 0, 3, 2, 4}));
    QCOMPARE(entries.at(0)->getPort(), int(servers[1]->port()));
}

void TestMasterExchange::listAboveTheCapIsTruncated()
{
    const int total = MasterProtocol::maxServerListEntries + 20;
    std::vector<std::unique_ptr<FakePeer>> servers;
    QStringList list;
    const QString content = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    for (int i = 0; i < total; ++i) {
        servers.push_back(std::make_unique<FakePeer>());
        servers.back()->handler = [&content](FakePeer *self, const Received &r) {
            if (r.message.getType() == QLatin1String("CIN"))
                self->reply(r, QStringLiteral("SIN"), content);
        };
        list << servers.back()->entry();
    }
    FakePeer master;
    master.handler = [&list](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS"))
            self->reply(r, QStringLiteral("MLS"), list.join(QLatin1Char(' ')));
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink());
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    int entries = 0;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int, ServerData *entry) {
                ++entries;
                delete entry;
            });
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);

    WAIT_COMPARE_WITHIN(entries, MasterProtocol::maxServerListEntries, 10000);
    WAIT_COMPARE_WITHIN(link->probeCount(), 0, 2000);
    QTest::qWait(100);
    QCOMPARE(entries, MasterProtocol::maxServerListEntries);
    for (int i = 0; i < total; ++i) {
        const bool listed = i < MasterProtocol::maxServerListEntries;
        QVERIFY2((servers[i]->count(QStringLiteral("CIN")) > 0) == listed,
                 qPrintable(QString::number(i)));
    }
}

void TestMasterExchange::probedServerCannotInjectAList()
{
    FakePeer victim;
    FakePeer server;
    server.handler = [&victim](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN"))
            self->reply(r, QStringLiteral("MLS"), victim.entry());
    };
    FakePeer master;
    // One list: a second, for a repeat that crossed the first, would be
    // probed and reported again.
    master.handler = [&server](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS") && self->count(QStringLiteral("CLS")) == 1)
            self->reply(r, QStringLiteral("MLS"), server.entry());
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);

    WAIT_VERIFY_WITHIN(server.count(QStringLiteral("CIN")) >= 2, 2000);
    QTest::qWait(2 * resend);
    QCOMPARE(victim.count(QStringLiteral("CIN")), 0);
    // ServersFound and, with a single entry, ListExhausted right away: nothing more.
    QCOMPARE(results.size(), 2);
}

void TestMasterExchange::singleProbeCannotInjectAList()
{
    FakePeer victim;
    FakePeer server;
    server.handler = [&victim](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN")) {
            self->reply(r, QStringLiteral("MTS"), QStringLiteral("T"));
            self->reply(r, QStringLiteral("MLS"), victim.entry());
        }
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    link->requestServerInfo(loopback, server.port());

    WAIT_VERIFY_WITHIN(server.count(QStringLiteral("CIN")) >= 2, 2000);
    QTest::qWait(2 * resend);
    QCOMPARE(victim.count(QStringLiteral("CIN")), 0);
    QCOMPARE(results.size(), 0);
    QCOMPARE(online.size(), 0);
}

// Server information that the master server sends (signed, as it knows
// the suffix) answers no probe: it makes no entry and does not end the
// master link, over which the list asked for next still comes.
void TestMasterExchange::masterCannotSendServerInformation()
{
    FakePeer master;
    master.handler = [](FakePeer *self, const Received &r) {
        const QString type = r.message.getType();
        if (type == QLatin1String("CTS")) {
            self->reply(r, QStringLiteral("SIN"),
                        sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix()));
            self->reply(r, QStringLiteral("MTS"), QStringLiteral("T"));
        } else if (type == QLatin1String("CLS")) {
            self->reply(r, QStringLiteral("MLS"), QString());
        }
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    QSignalSpy entries(link.get(), &ConnectionInterface::changedCNewServer);
    link->connectToMasterserver(loopback, master.port());
    link->checkMasterserver(true);

    WAIT_COMPARE_WITHIN(online.size(), 1, 2000);
    QCOMPARE(link->pendingCount(), 1);
    link->requestServerlist(true);
    WAIT_COMPARE_WITHIN(results.size(), 1, 2000);
    QCOMPARE(results.first().at(1).value<MasterserverResult>(), MasterserverResult::NoServers);
    QVERIFY(entries.isEmpty());
}

// A master server that sends lists nobody asked for, or several for one
// request, has one list taken per request: the listed servers are probed
// three at a time, and a new request while those probes are open (the
// player asks again) takes its list without opening more. Each step ends
// with a reachability test answered behind the lists on the same socket:
// they have been read when its answer arrives.
void TestMasterExchange::repeatedListsKeepThreeProbes()
{
    // Silent servers: every probe stays open while the test runs.
    std::vector<std::unique_ptr<FakePeer>> servers;
    QStringList entries;
    for (int i = 0; i < 8; ++i) {
        servers.push_back(std::make_unique<FakePeer>());
        entries << servers.back()->entry();
    }
    FakePeer master;
    // The same list again and again, whatever was asked, as a hostile master might.
    master.handler = [&entries](FakePeer *self, const Received &r) {
        for (int i = 0; i < 3; ++i)
            self->reply(r, QStringLiteral("MLS"), entries.join(QLatin1Char(' ')));
        if (r.message.getType() == QLatin1String("CTS"))
            self->reply(r, QStringLiteral("MTS"), QStringLiteral("T"));
    };
    // Nothing is repeated within the test, so no probe is given up.
    Timing timing = repeatTiming();
    timing.resendInterval = 3600 * 1000;
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(timing));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    auto found = [&results] {
        int n = 0;
        for (const auto &args : results)
            n += args.at(1).value<MasterserverResult>() == MasterserverResult::ServersFound;
        return n;
    };
    auto probed = [&servers] {
        int n = 0;
        for (const auto &server : servers)
            n += server->count(QStringLiteral("CIN")) > 0;
        return n;
    };
    link->connectToMasterserver(loopback, master.port());

    // Lists that no list request asked for: none is taken.
    link->checkMasterserver(true);
    WAIT_COMPARE_WITHIN(online.size(), 1, 2000);
    QCOMPARE(found(), 0);
    QCOMPARE(link->probeCount(), 0);

    // The list asked for: three probes.
    link->requestServerlist(true);
    link->checkMasterserver(true);
    WAIT_COMPARE_WITHIN(online.size(), 2, 2000);
    QCOMPARE(found(), 1);
    QCOMPARE(link->probeCount(), 3);
    WAIT_COMPARE_WITHIN(probed(), 3, 2000);

    // Asked again while they are open: its list is taken, no probe is added.
    link->requestServerlist(true);
    link->checkMasterserver(true);
    WAIT_COMPARE_WITHIN(online.size(), 3, 2000);
    QCOMPARE(found(), 2);
    QCOMPARE(link->probeCount(), 3);
    QCOMPARE(probed(), 3);
}

// A master server answers every request it reads, each one later than the
// resend interval, so the repeats that went out meanwhile are answered too;
// the listed server does the same with its probe. The first answer ends the
// request and the later ones find nothing waiting: one result, one probe of
// the list, one reachability report. Then the test asks the other thing,
// whose answer comes behind the late ones on the same socket: they have
// been read when it arrives.
void TestMasterExchange::lateAnswersEndTheirRequestOnce_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a list") << QStringLiteral("CLS") << true;
    QTest::newRow("an empty list") << QStringLiteral("CLS") << false;
    QTest::newRow("reachability") << QStringLiteral("CTS") << false;
}

void TestMasterExchange::lateAnswersEndTheirRequestOnce()
{
    QFETCH(QString, request);
    QFETCH(bool, listed);
    const int late = 3 * resend;

    FakePeer server;
    const QString info = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    int infoAnswers = 0;
    server.handler = [&](FakePeer *self, const Received &r) {
        if (r.message.getType() != QLatin1String("CIN"))
            return;
        QTimer::singleShot(late, self, [self, r, &info, &infoAnswers] {
            self->reply(r, QStringLiteral("SIN"), info);
            ++infoAnswers;
        });
    };
    FakePeer master;
    int answers = 0;
    master.handler = [&](FakePeer *self, const Received &r) {
        const bool list = r.message.getType() == QLatin1String("CLS");
        const QString type = list ? QStringLiteral("MLS") : QStringLiteral("MTS");
        const QString content = !list ? QStringLiteral("T") : listed ? server.entry() : QString();
        QTimer::singleShot(late, self, [self, r, type, content, &answers] {
            self->reply(r, type, content);
            ++answers;
        });
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    QList<QPointer<ServerData>> entries;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int, ServerData *entry) { entries.append(entry); });
    auto ask = [&link](const QString &type) {
        if (type == QLatin1String("CLS"))
            link->requestServerlist(true);
        else
            link->checkMasterserver(true);
    };
    link->connectToMasterserver(loopback, master.port());
    const SendLog requests(link->findChild<QUdpSocket *>());
    ask(request);

    // Repeated until the first answer came; every request was answered.
    WAIT_VERIFY_WITHIN(requests.answered(), 2000);
    QVERIFY2(requests.beforeAnswer >= 2, qPrintable(requests.describe()));
    WAIT_COMPARE_WITHIN(answers, requests.sent, 2000);
    QCOMPARE(master.count(request), requests.sent);

    const bool listAsked = request == QLatin1String("CLS");
    ask(listAsked ? QStringLiteral("CTS") : QStringLiteral("CLS"));
    WAIT_VERIFY_WITHIN((listAsked ? online.size() : results.size()) >= 1, 2000);
    auto shown = [&results](MasterserverResult wanted) {
        int n = 0;
        for (const auto &args : results)
            n += args.at(1).value<MasterserverResult>() == wanted;
        return n;
    };
    QCOMPARE(shown(MasterserverResult::ServersFound), listed ? 1 : 0);
    QCOMPARE(shown(MasterserverResult::NoServers), listed ? 0 : 1);
    QCOMPARE(online.size(), 1);
    if (!listed)
        return;

    // The probe was repeated before its answer and made one entry.
    WAIT_COMPARE_WITHIN(entries.size(), 1, 2000);
    WAIT_COMPARE_WITHIN(link->probeCount(), 0, 2000);
    QVERIFY(server.count(QStringLiteral("CIN")) >= 2);
    WAIT_COMPARE_WITHIN(infoAnswers, server.count(QStringLiteral("CIN")), 2000);
    QSet<quint16> probes;
    for (const Received &r : server.ofType(QStringLiteral("CIN")))
        probes.insert(r.port);
    QCOMPARE(probes.size(), 1);
    QTest::qWait(2 * resend);
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.first());
    QCOMPARE(entries.first()->getPort(), int(server.port()));
    // Used up when its one entry was probed, and again when that probe ended.
    QCOMPARE(shown(MasterserverResult::ListExhausted), 2);
    QCOMPARE(results.size(), 3);
}

// Two requests under way on one master link: the reachability test went
// out once and the list request after it became the stored message, whose
// first datagram is lost. The reachability answer does not end the list
// request's repeats: the repeat brings the list.
void TestMasterExchange::anAnswerEndsOnlyItsOwnRequest()
{
    FakePeer master;
    master.handler = [](FakePeer *self, const Received &r) {
        const QString type = r.message.getType();
        if (type == QLatin1String("CTS"))
            self->reply(r, QStringLiteral("MTS"), QStringLiteral("T"));
        else if (type == QLatin1String("CLS") && self->count(QStringLiteral("CLS")) >= 2)
            self->reply(r, QStringLiteral("MLS"), QString());
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QSignalSpy online(link.get(), &ConnectionInterface::masterserverOnline);
    link->connectToMasterserver(loopback, master.port());
    link->checkMasterserver(true);
    link->requestServerlist(true);

    WAIT_COMPARE_WITHIN(online.size(), 1, 2000);
    WAIT_COMPARE_WITHIN(results.size(), 1, 2000);
    QCOMPARE(results.first().at(1).value<MasterserverResult>(), MasterserverResult::NoServers);
    QVERIFY(master.count(QStringLiteral("CLS")) >= 2);
}

// A listed server that does not answer is given up and the next entry is
// probed in its place: at the seventh expiry of the probe's resend timer (its
// request went out seven times), or on the socket's error when nobody is at
// its port. It makes no entry, not even with an answer that comes after it
// was given up. (A probe has no timeout: its link starts none for the
// connections it opens.)
void TestMasterExchange::silentServersAreGivenUp_data()
{
    QTest::addColumn<bool>("closedPorts");
    QTest::newRow("the resends run out") << false;
    QTest::newRow("nobody at the port") << true;
}

void TestMasterExchange::silentServersAreGivenUp()
{
    QFETCH(bool, closedPorts);
    const QString cin = QStringLiteral("CIN");

    // Three silent servers take the three probes; the two that answer are
    // listed behind them and can only be probed in their place.
    std::vector<std::unique_ptr<FakePeer>> silent;
    std::vector<std::unique_ptr<FakePeer>> answering;
    QStringList list;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<FakePeer>());
        list << silent.back()->entry();
    }
    if (closedPorts) {
        for (const auto &server : silent)
            server->socket.close();
    }
    const QString content = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    QList<int> answeringPorts;
    for (int i = 0; i < 2; ++i) {
        answering.push_back(std::make_unique<FakePeer>());
        answering.back()->handler = [&content](FakePeer *self, const Received &r) {
            if (r.message.getType() == QLatin1String("CIN"))
                self->reply(r, QStringLiteral("SIN"), content);
        };
        list << answering.back()->entry();
        answeringPorts << answering.back()->port();
    }
    FakePeer master;
    // One list: a second, for a repeat that crossed the first, would have
    // the silent servers probed again.
    master.handler = [&list](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS") && self->count(QStringLiteral("CLS")) == 1)
            self->reply(r, QStringLiteral("MLS"), list.join(QLatin1Char(' ')));
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    QSignalSpy results(link.get(), &ConnectionInterface::masterserverResult);
    QList<QPointer<ServerData>> entries;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int, ServerData *entry) { entries.append(entry); });
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);

    WAIT_COMPARE_WITHIN(entries.size(), 2, 10000);
    WAIT_COMPARE_WITHIN(link->probeCount(), 0, 2000);
    QList<int> entryPorts;
    for (const auto &entry : entries) {
        QVERIFY(entry);
        entryPorts << entry->getPort();
    }
    std::sort(entryPorts.begin(), entryPorts.end());
    std::sort(answeringPorts.begin(), answeringPorts.end());
    QCOMPARE(entryPorts, answeringPorts);
    int exhausted = 0;
    for (const auto &args : results)
        exhausted += args.at(1).value<MasterserverResult>() == MasterserverResult::ListExhausted;
    QVERIFY(exhausted >= 1);
    if (closedPorts)
        return;

    // An answer after the probe was given up finds nobody: no entry, and no
    // more requests.
    for (const auto &server : silent) {
        QCOMPARE(server->count(cin), 7);
        server->reply(server->ofType(cin).last(), QStringLiteral("SIN"), content);
    }
    QTest::qWait(4 * resend);
    QCOMPARE(entries.size(), 2);
    for (const auto &server : silent)
        QCOMPARE(server->count(cin), 7);
}

void TestMasterExchange::ipv6TargetsKeepTheirColons()
{
    const QHostAddress loopback6(QHostAddress::LocalHostIPv6);
    QUdpSocket probe;
    if (!probe.bind(loopback6, 0))
        QSKIP("no IPv6 loopback here");
    probe.close();

    FakePeer server(loopback6);
    const QString content = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    server.handler = [&content](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN"))
            self->reply(r, QStringLiteral("SIN"), content);
    };
    FakePeer master;
    master.handler = [&server](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CLS"))
            self->reply(r, QStringLiteral("MLS"), QStringLiteral("::1:%1").arg(server.port()));
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink());
    QList<QPointer<ServerData>> entries;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int, ServerData *entry) { entries.append(entry); });

    // From a list entry, then as a single probe.
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);
    WAIT_COMPARE_WITHIN(entries.size(), 1, 2000);
    link->requestServerInfo(loopback6, server.port());
    WAIT_COMPARE_WITHIN(entries.size(), 2, 2000);
    for (const auto &entry : entries) {
        QVERIFY(entry);
        QCOMPARE(entry->getAddress(), QStringLiteral("::1"));
        QCOMPARE(entry->getPort(), int(server.port()));
    }
}

QTEST_GUILESS_MAIN(TestMasterExchange)
#include "tst_masterexchange.moc"
