// Pauses among several players: real Clients on real links to a server in
// this process, whose countdowns wait for the test, each Client through a
// relay of its own that can hold back what the server sends it. Each row plays
// an order of menu openings and closings, countdowns, a newcomer, a leave or a
// kick, some of them quicker than the server's answers, and after every step
// judges each Client's own status, its countdown text and its screen against
// the server's state, once every pause request made has reached the server.
// Then every player's menu must still pause the game when it opens and
// resume it when it closes.

#include "ClientSupport.h"

#include "LinkRelay.h"
#include "TestClient.h"
#include "Waiting.h"
#include "network/ConnectionSocketAbstract.h"
#include "server/Server.h"

#include <QHash>

#include <memory>
#include <vector>

namespace {

constexpr int hostId = 4242;
constexpr int hour = 3600 * 1000;

// The game's TCP link, counting the pause requests it is asked to send.
class CountingTcp : public ConnectionSocketTcp
{
public:
    using ConnectionSocketTcp::ConnectionSocketTcp;
    void sendPauseRequest(bool numbered) override
    {
        ++pauseRequests;
        ConnectionSocketTcp::sendPauseRequest(numbered);
    }
    int pauseRequests = 0;
};

// One player: a Client on the game's own links (the TCP one counting), with
// what it showed last, behind a relay to the server.
struct Player
{
    Player(const QString &name, quint16 serverPort) : relay(serverPort), client(environment())
    {
        client.setOptions(name, QString(), false, 1, true, false, false, 0, 0, 2, true, false, true,
                          false);
        QObject::connect(&client, &Client::displayCountdown,
                         [this](const QString &text) { countdown = text; });
        QObject::connect(&client, &Client::setGuiBaseState,
                         [this](GuiState state, const QString &message) {
                             base = {int(state), message};
                         });
    }

    ClientEnvironment environment()
    {
        ClientEnvironment env;
        env.directory = dir.path();
        env.quit = [](int) {};
        env.linkFactory = [this](ClientEnvironment::LinkKind kind,
                                 QObject *parent) -> ConnectionInterface * {
            switch (kind) {
            case ClientEnvironment::LinkKind::GameTcp:
                return tcp = new CountingTcp(QString(), 4, false, false, 0, false, -1, false,
                                             QString(), 10000, LinkRole::GameClient, parent);
            case ClientEnvironment::LinkKind::GameUdp:
                return new ConnectionSocketUdp(QString(), 4, false, false, 0, true, -1, false,
                                               QString(), 10000, LinkRole::GameClient, parent);
            case ClientEnvironment::LinkKind::Master:
                break;
            }
            return new ConnectionSocketUdp(QString(), 4, false, false, 0, false, -1, false,
                                           QString(), -1, LinkRole::Master, parent);
        };
        return env;
    }

    void connect()
    {
        ClientInspector::connectTo(client, QHostAddress(QHostAddress::LocalHost), relay.port(), -1,
                                   QString());
    }
    int clientId() { return ClientInspector::session(client).cId; }

    QTemporaryDir dir;
    CountingTcp *tcp = nullptr;
    LinkRelay relay;
    Client client;
    QString countdown;
    QPair<int, QString> base;
    bool menuOpen = false;
};

// The screens of a running game that a row expects: "running", "paused", or
// a resume countdown's count ("3").
QString screenText(const QString &screen, bool spectator)
{
    if (screen == "paused")
        return QStringLiteral("Game paused...");
    return spectator ? QStringLiteral("Waiting for other game to finish...") : QString();
}

} // namespace

class TestPauses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interleavings_data();
    void interleavings();

private:
    bool step(const QString &action);
    bool press(const QString &action);
    // Presses one after the other, each reaching the server before the
    // next, while none of the server's answers reaches any Client.
    bool quickPresses(const QStringList &actions);
    // Every pause request the player's Client made has reached the server.
    bool requestsIn(Player &p);
    bool addPlayer(const QString &name);
    QString mismatch(const QString &screen, const QString &statuses);
    bool reach(const QString &screen, const QString &statuses);

    std::unique_ptr<Server> server;
    // The pause requests the server took, by client id.
    QHash<int, int> pauseRequests;
    // The server's host link, with no player of its own: it kicks, and
    // players may leave without shutting the server down.
    std::unique_ptr<support::TestClient> referee;
    std::vector<std::unique_ptr<Player>> players;
};

void TestPauses::interleavings_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("steps");

    // A step is "<action> <screen> <statuses>". Actions: "A+" A opens its
    // menu, "A-" closes it, "run" the server's countdown runs to its end,
    // "C>" C joins, "C<" C leaves, "C!" the host kicks C; presses joined by
    // commas ("A+,A-") come quicker than the server's answers: each reaches
    // the server before the next, and no answer reaches any player before
    // the last is in. Statuses, one letter a player: p playing, P paused, S
    // spectating, - gone. A row ends with nobody holding the game.
    QTest::newRow("one pauses and resumes")
        << 2 << QStringList{"A+ paused Pp", "A- 3 pp", "run running pp"};
    QTest::newRow("a pause during another's resume countdown")
        << 2 << QStringList{"B+ paused pP", "B- 3 pp", "A+ paused Pp", "A- 3 pp", "run running pp"};
    QTest::newRow("two pause, the first resumes first")
        << 2
        << QStringList{"A+ paused Pp", "B+ paused PP", "A- paused pP", "B- 3 pp", "run running pp"};
    QTest::newRow("two pause, the second resumes first")
        << 2
        << QStringList{"A+ paused Pp", "B+ paused PP", "B- paused Pp", "A- 3 pp", "run running pp"};
    QTest::newRow("three pause, resume in another order")
        << 3
        << QStringList{"A+ paused Ppp", "B+ paused PPp", "C+ paused PPP", "B- paused PpP",
                       "A- paused ppP", "C- 3 ppp", "run running ppp"};
    QTest::newRow("three, pauses during a resume countdown")
        << 3
        << QStringList{"B+ paused pPp", "B- 3 ppp",      "C+ paused ppP",  "A+ paused PpP",
                       "C- paused Ppp", "A- 3 ppp",      "run running ppp"};
    // The count stops; the game stays paused with nobody holding it, until
    // someone pauses and resumes.
    QTest::newRow("a newcomer during a resume countdown")
        << 2 << QStringList{"B+ paused pP",  "B- 3 pp",       "C> paused ppS",
                            "C+ paused ppS", "C- paused ppS", "C+,C- paused ppS",
                            "A+ paused PpS", "A- 3 ppS",      "run running ppS"};
    QTest::newRow("a leave during a resume countdown")
        << 3 << QStringList{"B+ paused pPp", "B- 3 ppp", "C< 3 pp-", "run running pp-"};
    QTest::newRow("the counting player leaves during its resume countdown")
        << 3 << QStringList{"B+ paused pPp", "B- 3 ppp", "B< 3 p-p", "run running p-p"};
    QTest::newRow("a kick during a resume countdown")
        << 3 << QStringList{"B+ paused pPp", "B- 3 ppp", "C! 3 pp-", "run running pp-"};
    QTest::newRow("the one holding the pause leaves")
        << 2 << QStringList{"A+ paused Pp", "A< 3 -p", "run running -p"};
    QTest::newRow("one of two holding the pause leaves")
        << 3
        << QStringList{"A+ paused Ppp", "B+ paused PPp", "A< paused -Pp", "B- 3 -pp",
                       "run running -pp"};
    QTest::newRow("one of two holding the pause is kicked")
        << 3
        << QStringList{"B+ paused pPp", "C+ paused pPP", "C! paused pP-", "B- 3 pp-",
                       "run running pp-"};

    // Keys quicker than the round trip: once the answers are in, the server
    // holds the game for the player exactly while that player's menu is open.
    QTest::newRow("open and close before the answer") << 2 << QStringList{"A+,A- 3 pp"};
    QTest::newRow("close and open before the answer")
        << 2 << QStringList{"A+ paused Pp", "A-,A+ paused Pp", "A- 3 pp", "run running pp"};
    QTest::newRow("three quick presses")
        << 2 << QStringList{"A+,A-,A+ paused Pp", "A-,A+,A- 3 pp", "run running pp"};
    QTest::newRow("four quick presses")
        << 2
        << QStringList{"A+,A-,A+,A- 3 pp", "run running pp", "B+ paused pP",
                       "B-,B+,B-,B+ paused pP", "B- 3 pp"};
    QTest::newRow("quick presses during a resume countdown")
        << 2
        << QStringList{"B+ paused pP", "B- 3 pp", "A+,A- 3 pp", "A+,A-,A+ paused Pp", "A- 3 pp"};
    QTest::newRow("two players at once")
        << 3
        << QStringList{"A+,B+,A-,B- 3 ppp", "run running ppp", "A+,B+,B-,A-,C+ paused ppP",
                       "C-,A+,C+,A- paused ppP", "C- 3 ppp"};
}

void TestPauses::interleavings()
{
    QFETCH(int, count);
    QFETCH(QStringList, steps);

    ServerConfig config;
    config.timing = support::fastTiming();
    config.timing.countdownStep = hour;
    config.timing.tick = hour;
    config.blockRandom = [] { return 0u; };
    server = std::make_unique<Server>(QStringLiteral("pauses"), 0, 4, false, false, hostId, false,
                                      QString(), config);
    QVERIFY(server->start(QHostAddress::LocalHost));
    // The server's TCP link: what it took after the server acted on it.
    auto *serverTcp = server->findChild<ConnectionSocketTcp *>();
    QVERIFY(serverTcp);
    pauseRequests.clear();
    connect(serverTcp, &ConnectionInterface::changedSPlayerPause, this,
            [this](int clientId) { ++pauseRequests[clientId]; });
    players.clear();
    referee = std::make_unique<support::TestClient>();
    QVERIFY(referee->join(server->getPort(), 1, QString(), hostId));
    QVERIFY(referee->host);

    // Everybody ready: the start countdown runs, then one tick, after which a
    // pause holds the game rather than calling its start off.
    QString all;
    for (int i = 0; i < count; ++i) {
        QVERIFY(addPlayer(QString(QChar(char16_t(u'A' + i)))));
        all += 'p';
    }
    for (auto &p : players)
        p->client.setReady();
    QVERIFY(support::waitUntil([&] { return server->isCountingDown(); }));
    QVERIFY(step("run"));
    server->mainLoop();
    QVERIFY(reach("running", all));

    for (const QString &s : steps) {
        const QStringList parts = s.split(' ');
        QVERIFY(step(parts.at(0)));
        QVERIFY2(reach(parts.at(1), parts.at(2)),
                 qPrintable(s + ": " + mismatch(parts.at(1), parts.at(2))));
    }

    // Whatever came before, every menu still works forwards: it pauses the
    // running game when it opens and resumes it when it closes; a spectator's
    // menu does neither.
    QString statuses = steps.last().split(' ').at(2);
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        const QString name(QChar(char16_t(u'A' + i)));
        if (statuses.at(i) == 'S') {
            QVERIFY(step(name + "+"));
            QVERIFY(step(name + "-"));
            QVERIFY2(reach("running", statuses), qPrintable(mismatch("running", statuses)));
            continue;
        }
        if (statuses.at(i) != 'p')
            continue;
        QString holding = statuses;
        holding[i] = 'P';
        QVERIFY(step(name + "+"));
        QVERIFY2(reach("paused", holding), qPrintable(name + "+: " + mismatch("paused", holding)));
        QVERIFY(step(name + "-"));
        QVERIFY2(reach("3", statuses), qPrintable(name + "-: " + mismatch("3", statuses)));
        QVERIFY(step("run"));
        QVERIFY2(reach("running", statuses),
                 qPrintable(name + " run: " + mismatch("running", statuses)));
    }
    players.clear();
    referee.reset();
    server.reset();
}

bool TestPauses::addPlayer(const QString &name)
{
    players.push_back(std::make_unique<Player>(name, quint16(server->getPort())));
    Player &p = *players.back();
    if (p.relay.port() == 0)
        return false;
    const int seated = server->getLobby().seatedCount();
    p.connect();
    return support::waitUntil([&] { return server->getLobby().seatedCount() == seated + 1; });
}

bool TestPauses::step(const QString &action)
{
    if (action.contains(','))
        return quickPresses(action.split(','));
    if (action == "run") {
        for (int i = 0; i < 3 && server->isCountingDown(); ++i)
            server->updateCountDown();
        return !server->isCountingDown();
    }
    const int index = action.at(0).unicode() - 'A';
    const QChar what = action.at(1);
    if (what == '>')
        return index == int(players.size()) && addPlayer(QString(action.at(0)));
    Player &p = *players.at(index);
    switch (what.unicode()) {
    case '+':
    case '-':
        return press(action);
    case '<':
        p.client.endGame();
        return true;
    case '!':
        referee->tcp.sendKickRequest(true, p.clientId());
        return true;
    default:
        return false;
    }
}

bool TestPauses::press(const QString &action)
{
    const qsizetype index = action.at(0).unicode() - 'A';
    if (action.size() != 2 || index < 0 || index >= qsizetype(players.size()))
        return false;
    Player &p = *players.at(index);
    p.menuOpen = action.at(1) == '+';
    p.client.setMenuOpen(p.menuOpen);
    return true;
}

bool TestPauses::quickPresses(const QStringList &actions)
{
    for (auto &p : players)
        p->relay.delay(0, -1);
    bool pressed = true;
    for (const QString &action : actions) {
        pressed = press(action) && support::waitUntil([&] {
                      return requestsIn(*players.at(action.at(0).unicode() - 'A'));
                  });
        if (!pressed)
            break;
    }
    for (auto &p : players)
        p->relay.delay(0, 0);
    return pressed;
}

bool TestPauses::requestsIn(Player &p)
{
    return p.tcp && pauseRequests.value(p.clientId()) == p.tcp->pauseRequests;
}

// What differs from the expected screen and statuses; empty when nothing does.
QString TestPauses::mismatch(const QString &screen, const QString &statuses)
{
    QStringList faults;
    const bool counting = screen.size() == 1 && screen.at(0).isDigit();
    if (server->isPaused() != (screen != "running"))
        faults << QStringLiteral("server paused %1").arg(server->isPaused());
    if (server->isCountingDown() != counting)
        faults << QStringLiteral("server counting %1").arg(server->isCountingDown());
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        Player &p = *players.at(i);
        const QChar want = statuses.at(i);
        const int status = p.client.getStatus();
        const QString who(QChar(char16_t(u'A' + i)));
        if (want == '-') {
            if (status != GamePlayer::NotConnected)
                faults << who + QStringLiteral(" still connected");
            continue;
        }
        // Nothing changed is judged only once what was asked has arrived.
        if (!requestsIn(p))
            faults << who + QStringLiteral("'s pause request on its way");
        // The menu says what the server holds.
        if (want != 'S' && p.menuOpen != (want == 'P'))
            faults << who + (p.menuOpen ? QStringLiteral("'s menu open")
                                        : QStringLiteral("'s menu closed"));
        const int wanted = want == 'p'   ? GamePlayer::Playing
                           : want == 'P' ? GamePlayer::Paused
                                         : GamePlayer::Spectating;
        if (status != wanted)
            faults << QStringLiteral("%1 status %2").arg(who).arg(status);
        // The server agrees on the player's own state.
        const Lobby &lobby = server->getLobby();
        const GamePlayer *seated = lobby.player(lobby.playerSlot(p.clientId(), 0));
        if (!seated || seated->status != wanted)
            faults << who + QStringLiteral(" on the server ") +
                          QString::number(seated ? seated->status : -1);
        const QString count =
            counting ? QStringLiteral("Resuming in %1...").arg(screen) : QString();
        if (p.countdown != count)
            faults << QStringLiteral("%1 countdown '%2'").arg(who, p.countdown);
        const QPair<int, QString> base{int(GuiGame), screenText(screen, want == 'S')};
        if (p.base != base)
            faults << QStringLiteral("%1 screen %2 '%3'").arg(who).arg(p.base.first).arg(
                          p.base.second);
    }
    return faults.join(QStringLiteral(", "));
}

bool TestPauses::reach(const QString &screen, const QString &statuses)
{
    return support::waitUntil([&] { return mismatch(screen, statuses).isEmpty(); });
}

QTEST_GUILESS_MAIN(TestPauses)
#include "tst_pauses.moc"
