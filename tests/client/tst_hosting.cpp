// Hosting a game in a thread and joining it over loopback, and the join
// form's address texts.

#include "ClientSupport.h"
#include "MasterFakes.h"

#include "client/GameResult.h"
#include "client/JoinAddress.h"
#include "client/ThreadServer.h"
#include "server/ServerTestSupport.h"
#include "server/StatsUploader.h"

#include <QNetworkProxy>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace server_test;

namespace {

// Is a TCP socket listening on this port bound to 127.0.0.1 only?
QString tcpListenAddress(int port)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(raw).simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(':' + portHex) && fields.at(3) == "0A")
            return fields.at(1).section(':', 0, 0);
    }
    return QString();
}

// A server thread that does not answer the request to stop until the test
// lets it go (or, should the host wait for it for ever, a watchdog does).
struct Latch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool ended = false;

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool hasEnded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
};

class StuckThread : public ThreadServer
{
public:
    StuckThread(Latch &latch)
        : ThreadServer("Stuck", 0, 1, true, false, 1, false, QString()), latch(latch)
    {}

protected:
    void run() override
    {
        Q_EMIT serverStarted(true, QString(), 0);
        std::unique_lock<std::mutex> lock(latch.mutex);
        latch.changed.wait(lock, [this] { return latch.released; });
        latch.ended = true;
    }

private:
    Latch &latch;
};

// A host whose wait for a stopping thread runs on a clock the test drives:
// each wait the stop asks for adds its limit to the time it holds the game,
// and takes no time itself (the thread is only checked, not waited for).
class DrivenHost : public ServerHost
{
public:
    // The longest a stop may hold the game, in milliseconds: the test's own
    // figure, so that a longer wait in the host's constant is caught too.
    static constexpr qint64 bound = 2000;
    qint64 held = 0;

protected:
    bool waitForEnd(ThreadServer *thread, int ms) override
    {
        // A wait without limit (a negative one) holds the game for ever.
        held += ms < 0 ? std::numeric_limits<int>::max() : ms;
        return ServerHost::waitForEnd(thread, 0);
    }
};

// A host whose wait for a stopping thread gives up just as the thread ends:
// the thread has finished when the wait says it has not.
class LateHost : public ServerHost
{
protected:
    bool waitForEnd(ThreadServer *thread, int) override
    {
        thread->wait();
        return false;
    }
};

} // namespace

class TestHosting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinAddress_data();
    void joinAddress();
    void hostJoinLeaveCycles();
    void hostedServerWaitsAsTheClientSays_data();
    void hostedServerWaitsAsTheClientSays();
    void abortAndHostAgain();
    void localGameListensOnLoopbackOnly();
    void networkGameWithoutMaster();
    void networkGameWithMaster();
    void portTaken_data();
    void portTaken();
    void wholeGameToGameOver_data();
    void wholeGameToGameOver();
    void stoppingNeverHoldsTheGuiLong();
    void threadEndingAfterTheWaitIsSeen();
    void guestsHearTheShutdown_data();
    void guestsHearTheShutdown();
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

// The server hosted by the Client waits as long for its silent player as the
// Client's environment says: the game's thread stalls (as on a starved
// machine) past the server's wait, and the server drops the player; stalled
// as long within a longer wait, the player stays.
void TestHosting::hostedServerWaitsAsTheClientSays_data()
{
    QTest::addColumn<int>("peerTimeout");
    QTest::addColumn<int>("stall");
    QTest::addColumn<bool>("dropped");
    // Both stalls cross the built-in 3 s wait from the other side. The
    // server pings every second and the game answers: 1.5 s of silence come
    // only in the stall (or, as that row expects, on a starved machine).
    QTest::newRow("1.5 s, a stall of 2.5 s") << 1500 << 2500 << true;
    QTest::newRow("30 s, a stall of 4 s") << 30000 << 4000 << false;
}

void TestHosting::hostedServerWaitsAsTheClientSays()
{
    QFETCH(int, peerTimeout);
    QFETCH(int, stall);
    QFETCH(bool, dropped);
    Timing timing = support::patientTiming();
    timing.serverPeerTimeout = peerTimeout;
    RealClient real(QByteArray(), QByteArray(), HostLookup(), timing);
    Client &client = real.client;
    QSignalSpy errors(&client, &Client::displayError);
    client.hostGame("Local", freePort(), 1, true, false, false, false, QString());
    QVERIFY(waitFor(
        [&] {
            return client.getStatus() == GamePlayer::Connected || (dropped && !errors.isEmpty());
        },
        10000));
    // The server's thread goes on meanwhile; the Client's answers to its
    // datagram pings do not.
    QThread::msleep(stall);
    const QString lost = QStringLiteral("The connection to the server was lost.");
    if (dropped) {
        QVERIFY(waitFor([&] { return !errors.isEmpty(); }, 10000));
        QCOMPARE(firstStrings(errors), QStringList{lost});
    } else {
        // A datagram ping of the server answered since.
        support::pause(1200);
        QCOMPARE(firstStrings(errors), QStringList());
        QCOMPARE(client.getStatus(), GamePlayer::Connected);
    }
}

void TestHosting::abortAndHostAgain()
{
    RealClient real;
    Client &client = real.client;
    const int port = freePort();
    QSignalSpy last(&client, &Client::setGuiLastState);
    // Given up while the server starts, then while connecting.
    client.hostGame("Local", port, 1, true, false, false, false, QString());
    client.abortAction();
    QCOMPARE(last.count(), 1);
    // Right after the connection attempt began (the Client's own handler runs first).
    const auto aborter =
        connect(ClientInspector::hostJoin(client), &HostJoin::connectRequested, this, [&] {
            QCOMPARE(client.getStatus(), GamePlayer::Connecting);
            client.abortAction();
        });
    client.hostGame("Local", port, 1, true, false, false, false, QString());
    QVERIFY(waitFor([&] { return last.count() == 2; }));
    disconnect(aborter);
    QCOMPARE(client.getStatus(), GamePlayer::NotConnected);
    QCOMPARE(last.count(), 2);
    // The port was released: hosting on it again works.
    QSignalSpy errors(&client, &Client::displayError);
    client.hostGame("Local", port, 1, true, false, false, false, QString());
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(errors.count(), 0);
}

void TestHosting::localGameListensOnLoopbackOnly()
{
    RealClient real;
    const int local = freePort();
    real.client.hostGame("Local", local, 2, true, true, false, false, QString());
    QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(tcpListenAddress(local), QStringLiteral("0100007F"));
    real.client.endGame();
    QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::NotConnected; }));

    // A network game listens on every address.
    const int network = freePort();
    real.client.hostGame("Open", network, 4, false, false, false, false, QString());
    QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::Connected; }));
    QVERIFY(tcpListenAddress(network).isEmpty()); // IPv6 any, in /proc/net/tcp6
}

void TestHosting::networkGameWithoutMaster()
{
    RealClient real;
    Client &client = real.client;
    QSignalSpy errors(&client, &Client::displayError);
    QSignalSpy reset(&client, &Client::resetGui);
    const int port = freePort();
    client.hostGame("My Den", port, 3, false, false, true, true, "Psecret word");
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(errors.at(0),
             (QList<QVariant>{"Starting server...\n\nThe masterserver could not be reached. Other "
                              "players can only connect to you directly.",
                              false}));
    QCOMPARE(reset.at(0).at(1).toInt(), 3);     // maximum players
    QCOMPARE(reset.at(0).at(3).toBool(), true); // the host link
    // The hosting values are stored, the password without its marker.
    ClientInspector::flushSettings(client);
    const QSettings file(real.dir.filePath("settings.ini"), QSettings::IniFormat);
    QCOMPARE(file.value("Server/General/Name").toString(), QStringLiteral("My Den"));
    QCOMPARE(file.value("Server/General/Ranked").toBool(), true);
    QCOMPARE(file.value("Server/General/UsePassword").toBool(), true);
    QCOMPARE(file.value("Server/General/Password").toString(), QStringLiteral("secret word"));
    QCOMPARE(file.value("Server/General/MaxPlayers").toInt(), 3);
    QCOMPARE(file.value("Server/General/Port").toInt(), port);
    QCOMPARE(client.getPassword(), QStringLiteral("secret word"));

    // Another player needs the password.
    TestClient guest;
    QVERIFY(!guest.join(port, 1, "wrong"));
    TestClient friendly;
    QVERIFY(friendly.join(port, 1, "secret word"));
}

void TestHosting::networkGameWithMaster()
{
    masterfakes::FakePeer master;
    master.handler = [](masterfakes::FakePeer *self, const masterfakes::Received &r) {
        const QString type = r.message.getType();
        if (type == "CTS")
            self->reply(r, "MTS", "T");
        else if (type == "SON")
            self->reply(r, "MON", "O");
        else if (type == "SOF")
            self->reply(r, "MOF", "O");
    };
    RealClient real("[Master]\nGeneral\\Address=127.0.0.1\nGeneral\\Port=" +
                    QByteArray::number(master.port()) + "\n");
    Client &client = real.client;
    QSignalSpy errors(&client, &Client::displayError);
    QSignalSpy base(&client, &Client::setGuiBaseState);
    client.hostGame("Listed", freePort(), 4, false, false, false, false, QString());
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(guiStates(base).first(),
             qMakePair(int(GuiUnchanged), QStringLiteral("Starting server...")));
    QVERIFY(master.count("CTS") >= 1);
    // The hosted server announces itself.
    QVERIFY(waitFor([&] { return master.count("SON") >= 1; }));
}

void TestHosting::portTaken_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("a local game takes another free port") << true;
    QTest::newRow("a network game keeps its port and its error") << false;
}

void TestHosting::portTaken()
{
    QFETCH(bool, local);
    // Held on every address, as a dedicated server holds its port.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    const int taken = holder.serverPort();
    RealClient real;
    QSignalSpy errors(&real.client, &Client::displayError);
    QSignalSpy last(&real.client, &Client::setGuiLastState);
    real.client.hostGame("Game", taken, 1, local, false, false, false, QString());
    if (local) {
        QVERIFY(waitFor([&] { return real.client.getStatus() == GamePlayer::Connected; }));
        // The holder speaks no protocol: the lobby was reached elsewhere.
        QCOMPARE(errors.count(), 0);
        return;
    }
    QVERIFY(waitFor([&] { return errors.count() == 1; }));
    QVERIFY(errors.at(0).at(0).toString().startsWith("The server could not be started on port " +
                                                     QString::number(taken)));
    QCOMPARE(last.count(), 1);
    QCOMPARE(real.client.getStatus(), GamePlayer::NotConnected);
}

// A single-player game played to its end, and what the player reads then of
// the statistics: nothing without a configured service (the default), else
// the upload's notice.
void TestHosting::wholeGameToGameOver_data()
{
    QTest::addColumn<bool>("ranked");
    QTest::addColumn<bool>("service"); // settings.ini names one, and it refuses
    QTest::newRow("unranked") << false << false;
    QTest::newRow("ranked, no statistics service configured") << true << false;
    QTest::newRow("ranked, the configured service refuses") << true << true;
}

void TestHosting::wholeGameToGameOver()
{
    QFETCH(bool, ranked);
    QFETCH(bool, service);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    FakeStats stats;
    stats.body = "false";
    RealClient real(QByteArray(),
                    service ? "[Server]\nGeneral\\StatsHost=" + stats.base().toUtf8() + "\n"
                            : QByteArray());
    Client &client = real.client;
    QSignalSpy base(&client, &Client::setGuiBaseState);
    QSignalSpy chat(&client, &Client::displayChatMessage);
    // What the GUI would take over.
    QList<GameBlock *> blocks;
    connect(&client, &Client::createdNewBlock, this, [&](GameBlock *b) { blocks.append(b); });
    connect(&client, &Client::moveBlocks, this,
            [](QList<GameMovement *> moves, QList<int>) { qDeleteAll(moves); });
    connect(&client, &Client::mergeBlocks, this,
            [](QList<GameMovement *> moves) { qDeleteAll(moves); });

    client.hostGame("Local", freePort(), 1, true, false, ranked, false, QString());
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Connected; }));
    client.setStart();
    QVERIFY(waitFor([&] { return client.getStatus() == GamePlayer::Playing; }, 10000));

    // Drop every block to the ground at once: the stack grows to the top.
    QList<int> counters(10, 0);
    QTimer presses;
    connect(&presses, &QTimer::timeout, this, [&] {
        ++counters[4];
        client.inputKeys(counters);
    });
    presses.start(60);
    QVERIFY(waitFor(
        [&] {
            const auto states = guiStates(base);
            return !states.isEmpty() && states.last().second.startsWith("GAME OVER");
        },
        60000));
    presses.stop();
    QCOMPARE(client.getStatus(), GamePlayer::Connected);

    QFile file(real.dir.filePath("highscore.dat"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 2); // one line and the end
    std::unique_ptr<GameResult> result(GameResult::fromLine(QString::fromUtf8(lines.first())));
    QVERIFY(result);
    QVERIFY(result->isValid());
    QCOMPARE(result->playersText(), QStringLiteral("Player1"));
    QVERIFY(result->getScore() >= 0);

    auto notices = [&] {
        QList<QPair<int, QString>> found;
        for (const QList<QVariant> &arguments : chat) {
            if (arguments.at(0).toInt() < 0)
                found.append({arguments.at(0).toInt(), arguments.at(1).toString()});
        }
        return found;
    };
    if (service)
        QVERIFY(waitFor([&] { return !notices().isEmpty(); }, 10000));
    QTest::qWait(500);
    if (service)
        QCOMPARE(notices(), (QList<QPair<int, QString>>{
                                {-2, QStringLiteral("The stats could not be sended.")}}));
    else
        QCOMPARE(notices(), (QList<QPair<int, QString>>()));
    QCOMPARE(stats.requests.size(), service ? 1 + StatsUploader::maxRetries : 0);
    qDeleteAll(blocks);
}

void TestHosting::stoppingNeverHoldsTheGuiLong()
{
    Latch latch;
    DrivenHost host;
    QSignalSpy started(&host, &ServerHost::started);
    host.start(new StuckThread(latch));
    QVERIFY(started.wait(5000));
    // A host that waited for the thread's end itself, past its own wait,
    // would only see it when the watchdog lets the thread go. The stop
    // takes no time of its own here: the watchdog's limit is never met
    // unless the stop waits for the thread.
    std::thread watchdog([&latch] {
        std::unique_lock<std::mutex> lock(latch.mutex);
        latch.changed.wait_for(lock, std::chrono::seconds(10), [&] { return latch.released; });
        latch.released = true;
        latch.changed.notify_all();
    });
    // A check that fails returns at once: the thread is let go and joined
    // still, or its end would abort the whole test program.
    const auto joined = qScopeGuard([&] {
        latch.release();
        watchdog.join();
    });
    host.stop();
    QVERIFY2(!latch.hasEnded(), "the host waited for the stuck thread to end");
    QVERIFY2(host.held <= DrivenHost::bound,
             qPrintable(QStringLiteral("the stop held the game for %1 ms").arg(host.held)));
    QVERIFY(!host.isHosting());

    // The next server starts once the stuck one has ended, not before.
    host.start(new ThreadServer("Next", freePort(), 1, true, false, 2, false, QString()));
    QVERIFY(!started.wait(300));
    QCOMPARE(started.count(), 1);
    latch.release();
    QVERIFY(started.wait(10000));
    QCOMPARE(started.count(), 2);
    QVERIFY(latch.hasEnded());
    QVERIFY(host.isListening());
    host.stop();
}

void TestHosting::threadEndingAfterTheWaitIsSeen()
{
    LateHost host;
    QSignalSpy started(&host, &ServerHost::started);
    host.start(new ThreadServer("First", 0, 1, true, false, 1, false, QString()));
    QVERIFY(started.wait(5000));
    host.stop();
    // The next server waits for the first to be seen ending, and starts then.
    host.start(new ThreadServer("Next", 0, 1, true, false, 2, false, QString()));
    QVERIFY(waitFor([&] { return started.count() == 2; }));
    QVERIFY(host.isListening());
    host.stop();
}

void TestHosting::guestsHearTheShutdown_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("the host leaves") << "leave";
    QTest::newRow("the host quits") << "quit";
    QTest::newRow("the host's link is lost") << "lost";
    QTest::newRow("the host's link times out") << "timeout";
    QTest::newRow("the host is kicked") << "kicked";
    QTest::newRow("the host's program goes") << "gone";
}

// However the hosting player's session ends, a guest of the hosted network
// game reads that the server was shut down (and is back in the main menu),
// not that its connection was lost.
void TestHosting::guestsHearTheShutdown()
{
    QFETCH(QString, ending);
    auto host = std::make_unique<RealClient>();
    const int port = freePort();
    host->client.hostGame("Den", port, 2, false, false, false, false, "P");
    QVERIFY(waitFor([&] { return host->client.getStatus() == GamePlayer::Connected; }));
    RealClient guest;
    QSignalSpy errors(&guest.client, &Client::displayError);
    guest.connectTo(port);
    QVERIFY(waitFor([&] { return guest.client.getStatus() == GamePlayer::Connected; }));

    Client &hosting = host->client;
    if (ending == "leave")
        hosting.endGame();
    else if (ending == "quit")
        hosting.endProgramm();
    else if (ending == "lost")
        hosting.processConnectionError(-1, ConnectionInterface::ConnectionLost);
    else if (ending == "timeout")
        hosting.processConnectionError(-1, ConnectionInterface::TimedOut);
    else if (ending == "kicked")
        hosting.processPlayerKick(ClientInspector::session(hosting).cId);
    else
        host.reset();

    QVERIFY(waitFor([&] { return !errors.isEmpty(); }));
    QCOMPARE(errors.at(0), (QList<QVariant>{"The server was shut down.", true}));
    QCOMPARE(guest.client.getStatus(), GamePlayer::NotConnected);
    if (host)
        QVERIFY(waitFor([&] { return host->client.getStatus() == GamePlayer::NotConnected; }));
}

QTEST_GUILESS_MAIN(TestHosting)
#include "tst_hosting.moc"
