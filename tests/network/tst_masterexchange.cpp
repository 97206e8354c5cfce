// The master-server exchange over real loopback sockets: a fake master
// server and fake game servers speak the frame format through plain
// QUdpSockets; the client's link announces, tests reachability and probes
// the listed servers.

#include "MasterFakes.h"
#include "network/ServerData.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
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
    void repeatedListsKeepThreeProbes();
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

void TestMasterExchange::repeatedListsKeepThreeProbes()
{
    // Silent servers: every probe stays open until its resends run out.
    std::vector<std::unique_ptr<FakePeer>> servers;
    QStringList entries;
    for (int i = 0; i < 8; ++i) {
        servers.push_back(std::make_unique<FakePeer>());
        entries << servers.back()->entry();
    }
    FakePeer master;
    int lists = 0;
    master.handler = [&](FakePeer *self, const Received &r) {
        if (r.message.getType() != QLatin1String("CLS"))
            return;
        // The same list again and again, as a misbehaving master might.
        for (int i = 0; i < 4; ++i, ++lists)
            self->reply(r, QStringLiteral("MLS"), entries.join(QLatin1Char(' ')));
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink());
    link->connectToMasterserver(loopback, master.port());
    link->requestServerlist(true);

    WAIT_VERIFY_WITHIN(lists >= 4, 2000);
    QTest::qWait(100);
    QCOMPARE(link->probeCount(), 3);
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
