// Hosting a game in a thread and joining it over loopback, and the join
// form's address texts.

#include "ClientSupport.h"

#include "client/JoinAddress.h"
#include "server/ServerTestSupport.h"

using namespace server_test;

namespace {

struct RealClient
{
    RealClient() : client(environment()) {}
    ClientEnvironment environment()
    {
        ClientEnvironment env;
        env.directory = dir.path();
        env.quit = [this](int code) { quits.append(code); };
        return env;
    }
    QTemporaryDir dir;
    QList<int> quits;
    Client client;
};

} // namespace

class TestHosting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinAddress_data();
    void joinAddress();
    void hostJoinLeaveCycles();
};

void TestHosting::joinAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ipv4") << "192.168.0.5"
                          << "192.168.0.5" << 27403 << true;
    QTest::newRow("ipv4 port") << "192.168.0.5:4000"
                               << "192.168.0.5" << 4000 << true;
    QTest::newRow("empty port") << "192.168.0.5:"
                                << "192.168.0.5" << 0 << false;
    QTest::newRow("port x") << "192.168.0.5:x"
                            << "192.168.0.5" << 0 << false;
    QTest::newRow("port 70000") << "192.168.0.5:70000"
                                << "192.168.0.5" << 70000 << false;
    QTest::newRow("extra part") << "192.168.0.5:4000:9"
                                << "192.168.0.5" << 4000 << true;
    QTest::newRow("name") << "game.example.org"
                          << "game.example.org" << 27403 << true;
    QTest::newRow("name port") << "game.example.org:5000"
                               << "game.example.org" << 5000 << true;
    QTest::newRow("bracketed v6") << "[::1]"
                                  << "::1" << 27403 << true;
    QTest::newRow("bracketed v6 port") << "[fe80::1]:4000"
                                       << "fe80::1" << 4000 << true;
    QTest::newRow("bare v6") << "2001:db8::7"
                             << "2001:db8::7" << 27403 << true;
    QTest::newRow("unclosed bracket") << "[::1:4000"
                                      << "" << 27403 << false;
}

void TestHosting::joinAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, valid);
    const JoinAddress parsed = JoinAddress::parse(text);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.port, port);
    QCOMPARE(parsed.portValid, valid);
}

void TestHosting::hostJoinLeaveCycles()
{
    RealClient real;
    Client &client = real.client;
    QSignalSpy base(&client, &Client::setGuiBaseState);
    QSignalSpy errors(&client, &Client::displayError);
    const int port = freePort();
    for (int cycle = 0; cycle < 20; ++cycle) {
        base.clear();
        client.hostGame("Local", port, 1, true, false, false, false, QString());
        QVERIFY2(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }, 10000),
                 qPrintable(QString::number(cycle)));
        QCOMPARE(guiStates(base).first(),
                 qMakePair(int(GuiUnchanged), QStringLiteral("Starting server...")));
        client.endGame();
        QVERIFY(waitFor([&] { return guiStates(base).last().first == GuiMainMenu; }, 10000));
        QCOMPARE(client.getStatus(), GamePlayer::NotConnected);
    }
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestHosting)
#include "tst_hosting.moc"
