// Joining: by address with the probe's version and password checks (a real
// dedicated server and a fake probed server on loopback), host names looked
// up in the background, a long stored address, the port's bounds, late probe
// answers, and the server list.

#include "ClientSupport.h"
#include "MasterFakes.h"

#include "model/GameConstants.h"
#include "server/ServerTestSupport.h"

using namespace server_test;

namespace {

ServerData *entry(const QString &address, int port, const QString &version = applicationVersion)
{
    return new ServerData(version, address, QStringLiteral("Den"), port, false, false, 1, 4, 10,
                          QString(), nullptr);
}

} // namespace

class TestJoining : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passwordThroughThePrompt();
    void hostNameIsLookedUp();
    void longStoredAddressIsJoined_data();
    void longStoredAddressIsJoined();
    void versionMismatch_data();
    void versionMismatch();
    void notFound_data();
    void notFound();
    void badPort_data();
    void badPort();
    void probeUnanswered();
    void lateAnswerOfAnAbortedJoin();
    void joinFromTheList_data();
    void joinFromTheList();
    void serverList();
};

void TestJoining::passwordThroughThePrompt()
{
    DedicatedProcess server;
    const int port =
        server.startOnFreePort("General\\UsePassword=true\nGeneral\\Password=open sesame\n");
    QVERIFY(port);
    RealClient real;
    Client &client = real.client;
    QSignalSpy base(&client, &Client::setGuiBaseState);
    QSignalSpy top(&client, &Client::setGuiTopState);
    QSignalSpy errors(&client, &Client::displayError);
    const QString typed = "127.0.0.1:" + QString::number(port);

    client.joinGame(false, typed, true, QString());
    QCOMPARE(
        guiStates(base).first(),
        qMakePair(int(GuiUnchanged), "Connecting to " + typed + "...\n\nPress 'ESC' to abort."));
    QCOMPARE(client.getLastIp(), typed);
    QVERIFY(waitFor([&] { return top.count() == 1; }));
    QCOMPARE(guiStates(top).first(), qMakePair(int(GuiPasswordMenu), QString()));
    QCOMPARE(client.getStatus(), GamePlayer::NotConnected);

    client.joinGame(false, "USEOLDONE", true, "Pwrong");
    QVERIFY(waitFor([&] { return errors.count() == 1; }));
    QCOMPARE(errors.at(0).at(0).toString(),
             "The server '" + typed + "' did not accept your password.");

    client.joinGame(false, "USEOLDONE", true, "Popen sesame");
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(client.getLastIp(), typed); // a re-join never changes it
    ClientInspector::flushSettings(client);
    QCOMPARE(QSettings(real.dir.filePath("settings.ini"), QSettings::IniFormat)
                 .value("Cache/General/IP")
                 .toString(),
             typed);
    QCOMPARE(errors.count(), 1);
}

void TestJoining::hostNameIsLookedUp()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port);
    RealClient real;
    real.client.joinGame(false, "localhost:" + QString::number(port), false, QString());
    QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::Connected; }, 15000));
}

void TestJoining::longStoredAddressIsJoined_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("name");
    const QString name = QStringLiteral("brikwerk-game-server.lan.example.org.net");
    QVERIFY(name.size() == 40);
    QTest::newRow("a host name of 40 characters") << name << true;
    QTest::newRow("an IPv4 address written in 40 characters")
        << QStringLiteral("127.0.0.") + QString(31, QLatin1Char('0')) + QLatin1Char('1') << false;
}

// An address written into settings.ini by hand, longer than the join form
// takes when typed: Connect hands on what the form shows, and the join
// reaches the server it names, by its whole host and its port.
void TestJoining::longStoredAddressIsJoined()
{
    QFETCH(QString, host);
    QFETCH(bool, name);
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port);
    const QString stored = host + QLatin1Char(':') + QString::number(port);
    FakeResolver resolver;
    resolver.names.insert(host, QHostAddress(QHostAddress::LocalHost));
    RealClient real(QByteArray(), "[Cache]\nGeneral\\IP=" + stored.toUtf8() + "\n",
                    resolver.lookup());
    Client &client = real.client;
    QSignalSpy errors(&client, &Client::displayError);

    client.joinGame(false, client.getLastIp(), true, QString());
    QVERIFY2(
        waitFor([&] { return client.getStatus() == GamePlayer::Connected || !errors.isEmpty(); },
                15000),
        "neither joined nor refused");
    QCOMPARE(firstStrings(errors).join(QLatin1Char('\n')), QString());
    QCOMPARE(ClientInspector::hostJoin(client)->serverPort, port);
    QCOMPARE(resolver.asked, name ? QStringList{host} : QStringList{});
    ClientInspector::flushSettings(client);
    QCOMPARE(QSettings(real.dir.filePath("settings.ini"), QSettings::IniFormat)
                 .value("Cache/General/IP")
                 .toString(),
             stored);
}

// The probed server runs another version: the join ends with one error.
// The server answers every request it reads, at once or later than the
// resend interval (then after a repeat, which it answers too).
void TestJoining::versionMismatch_data()
{
    QTest::addColumn<int>("delay");
    QTest::newRow("answered at once") << 0;
    QTest::newRow("answered after a repeat") << Timing().resendInterval * 6 / 5;
}

void TestJoining::versionMismatch()
{
    QFETCH(int, delay);
    masterfakes::FakePeer peer;
    int answers = 0;
    peer.handler = [delay, &answers](masterfakes::FakePeer *self, const masterfakes::Received &r) {
        masterfakes::ServerInfo info;
        info.version = "Beta 0.10";
        if (r.message.getType() != "CIN")
            return;
        QTimer::singleShot(delay, self, [self, r, info, &answers] {
            self->reply(r, "SIN",
                        masterfakes::sinContent(info, MasterProtocol::defaultSigningSuffix()));
            ++answers;
        });
    };
    RealClient real;
    QSignalSpy errors(&real.client, &Client::displayError);
    QSignalSpy last(&real.client, &Client::setGuiLastState);
    QSignalSpy chat(&real.client, &Client::resetChat);
    real.client.joinGame(false, "127.0.0.1:" + QString::number(peer.port()), false, QString());
    // The probe's request goes out within the call, its repeats from the
    // link's timer; the error is the answer taken (the probe's socket goes
    // with it).
    masterfakes::SendLog requests(
        ClientInspector::masterLink(real.client)->findChild<QUdpSocket *>(), 1);
    connect(&real.client, &Client::displayError, &requests, &masterfakes::SendLog::noteAnswer);
    QVERIFY(waitFor([&] { return errors.count() == 1; }));
    QCOMPARE(errors.at(0),
             (QList<QVariant>{"The server '127.0.0.1:" + QString::number(peer.port()) +
                                  "' requires version 'Beta 0.10' of the game.",
                              false}));
    QCOMPARE(last.count(), 1);
    QCOMPARE(chat.count(), 1);
    QCOMPARE(real.client.getStatus(), GamePlayer::NotConnected);
    // The answer ended the probe: what was sent before it reached the
    // server, nothing came after it, and the answers to the repeats show
    // nothing more.
    const int interval = Timing().resendInterval;
    QVERIFY2(requests.repeatsWaited(interval), qPrintable(requests.describe()));
    if (delay > interval)
        QVERIFY2(requests.beforeAnswer >= 2, qPrintable(requests.describe()));
    QVERIFY(waitFor([&] { return answers == requests.sent; }));
    QCOMPARE(peer.count("CIN"), requests.sent);
    QTest::qWait(2 * interval);
    QCOMPARE(requests.sent, requests.beforeAnswer);
    QCOMPARE(peer.count("CIN"), requests.sent);
    QCOMPARE(errors.count(), 1);
}

void TestJoining::notFound_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << ":27403";
    QTest::newRow("no such name") << "no-such-host.invalid:4000"
                                  << "no-such-host.invalid:4000";
}

void TestJoining::notFound()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    FakeClient fake;
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy last(&fake.client, &Client::setGuiLastState);
    fake.client.joinGame(false, address, false, QString());
    QVERIFY(waitFor([&] { return errors.count() == 1; }, 20000));
    QCOMPARE(errors.at(0),
             (QList<QVariant>{"The server '" + shown + "' could not be found.", false}));
    QCOMPARE(last.count(), 1);
    QVERIFY(fake.fakes.master->calls.isEmpty());
    QVERIFY(!ClientInspector::joinPending(fake.client));
}

void TestJoining::badPort_data()
{
    QTest::addColumn<QString>("address");
    // None: the port is refused.
    QTest::addColumn<QString>("probe");
    QTest::newRow("typed after the old address") << "127.0.0.1:28521127.0." << QString();
    QTest::newRow("letters") << "10.0.0.1:x" << QString();
    QTest::newRow("nothing after the colon") << "10.0.0.1:" << QString();
    QTest::newRow("port 0") << "10.0.0.1:0" << QString();
    QTest::newRow("port 65536") << "10.0.0.1:65536" << QString();
    QTest::newRow("port 70000 of an IPv6 address") << "[::1]:70000" << QString();
    QTest::newRow("a host name's") << "localhost:-4" << QString();
    QTest::newRow("port 1 accepted") << "10.0.0.1:1"
                                     << "requestServerInfo 10.0.0.1 1";
    QTest::newRow("port 65535 accepted") << "10.0.0.1:65535"
                                         << "requestServerInfo 10.0.0.1 65535";
    QTest::newRow("port 65535 of an IPv6 address accepted")
        << "[2001:db8::5]:65535"
        << "requestServerInfo 2001:db8::5 65535";
}

// An address whose port is no port is named as typed with what is wrong
// with it; nothing is probed and no name is looked up. The ports at the
// bounds are probed.
void TestJoining::badPort()
{
    QFETCH(QString, address);
    QFETCH(QString, probe);
    const bool refused = probe.isEmpty();
    FakeClient fake;
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy last(&fake.client, &Client::setGuiLastState);
    fake.client.joinGame(false, address, false, QString());
    if (refused) {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0),
                 (QList<QVariant>{"The address '" + address +
                                      "' has no valid port: the port must be a number "
                                      "from 1 to 65535.",
                                  false}));
    } else {
        QCOMPARE(firstStrings(errors).join(QLatin1Char('\n')), QString());
    }
    QCOMPARE(last.count(), refused ? 1 : 0);
    QCOMPARE(fake.fakes.master->take(), refused ? QStringList{} : QStringList{probe});
    QCOMPARE(ClientInspector::joinPending(fake.client), !refused);
}

void TestJoining::probeUnanswered()
{
    FakeClient fake;
    QSignalSpy errors(&fake.client, &Client::displayError);
    QSignalSpy chat(&fake.client, &Client::resetChat);
    fake.client.joinGame(true, "[2001:db8::5]:4000", false, QString());
    QCOMPARE(fake.fakes.master->take(), QStringList{"requestServerInfo 2001:db8::5 4000"});
    Q_EMIT fake.fakes.master->errorOccured(-1, ConnectionInterface::TimedOut);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("The server '2001:db8::5:4000' could not be found."));
    QCOMPARE(chat.count(), 1);
    // The next master error is the server list's.
    QSignalSpy result(&fake.client, &Client::resultMasterserver);
    Q_EMIT fake.fakes.master->errorOccured(-1, ConnectionInterface::TimedOut);
    QCOMPARE(result.count(), 1);
}

void TestJoining::lateAnswerOfAnAbortedJoin()
{
    FakeClient fake;
    QList<ServerData *> browser;
    connect(&fake.client, &Client::newServer, this,
            [&browser](ServerData *server) { browser.append(server); });
    fake.client.joinGame(false, "10.0.0.1:4000", false, QString());
    fake.client.abortAction();
    QVERIFY(!ClientInspector::joinPending(fake.client));
    fake.client.joinGame(false, "10.0.0.2:5000", false, QString());
    QCOMPARE(fake.fakes.master->named("requestServerInfo").size(), 2);

    // The first server answers late: an entry for the browser, not the join.
    Q_EMIT fake.fakes.master->changedCNewServer(-1, entry("10.0.0.1", 4000));
    QCOMPARE(browser.size(), 1);
    QVERIFY(ClientInspector::joinPending(fake.client));
    QVERIFY(fake.fakes.tcp->calls.isEmpty());

    // The joined one answers: connect, with its maximum players.
    Q_EMIT fake.fakes.master->changedCNewServer(-1, entry("10.0.0.2", 5000));
    QCOMPARE(fake.fakes.tcp->take(), QStringList{"connectToServer 10.0.0.2 5000 1 -1  -1"});
    QCOMPARE(browser.size(), 1);
    qDeleteAll(browser);
}

void TestJoining::joinFromTheList_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ipv4") << "10.0.0.3";
    QTest::newRow("ipv6 loopback") << "::1";
    QTest::newRow("ipv6") << "2001:db8::17";
}

void TestJoining::joinFromTheList()
{
    // The browser joins an entry by its address text: the probe goes to
    // that server, whatever colons its address holds.
    QFETCH(QString, address);
    FakeClient fake;
    const std::unique_ptr<ServerData> listed(entry(address, 4001));
    fake.client.joinGame(false, listed->getAddressText(), false, QString());
    QCOMPARE(fake.fakes.master->take(), QStringList{"requestServerInfo " + address + " 4001"});
}

void TestJoining::serverList()
{
    // No master server configured: the answer comes at once, nothing is sent.
    FakeClient none;
    QSignalSpy result(&none.client, &Client::resultMasterserver);
    none.client.getServerlist();
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).value<MasterserverResult>(), MasterserverResult::NoMasterserver);
    QVERIFY(none.fakes.master->calls.isEmpty());

    // A master server: the link is opened once, reopened after an error.
    QTemporaryDir dir;
    QFile ini(dir.filePath("masterserver.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Master]\nGeneral\\Address=10.9.8.7\nGeneral\\Port=4444\n");
    ini.close();
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QSignalSpy results(&client, &Client::resultMasterserver);
    client.getServerlist();
    client.getServerlist();
    QCOMPARE(fakes.master->take(), (QStringList{"connectToMasterserver 10.9.8.7 4444",
                                                "requestServerlist T", "requestServerlist T"}));
    Q_EMIT fakes.master->masterserverResult(-1, MasterserverResult::ServersFound);
    Q_EMIT fakes.master->errorOccured(-1, ConnectionInterface::TimedOut);
    client.getServerlist();
    QCOMPARE(fakes.master->take(),
             (QStringList{"connectToMasterserver 10.9.8.7 4444", "requestServerlist T"}));
    QCOMPARE(results.count(), 2);
    QCOMPARE(results.at(0).at(0).value<MasterserverResult>(), MasterserverResult::ServersFound);
    QCOMPARE(results.at(1).at(0).value<MasterserverResult>(), MasterserverResult::NoMasterserver);
}

QTEST_GUILESS_MAIN(TestJoining)
#include "tst_joining.moc"
