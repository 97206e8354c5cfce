// Players kicked or leaving a running game, as the others read it: real
// Clients on real links to a server in this process, whose countdowns wait
// for the test. Each row pauses and resumes through the players' menus, then
// one player is kicked by the host or leaves; every Client that stays must
// read one line about it, and no player list after that line may name the
// departed player (it would read as that player joining again and put it
// back in the panel).

#include "ClientSupport.h"

#include "TestClient.h"
#include "Waiting.h"
#include "server/Server.h"

#include <memory>
#include <vector>

namespace {

constexpr int hostId = 4243;
constexpr int hour = 3600 * 1000;

// One player: a Client with its chat lines and player lists in the order
// they came, a list as its names.
struct Player
{
    explicit Player(const QString &name) : name(name)
    {
        client().setOptions(name, QString(), false, 1, true, false, false, 0, 0, 2, true, false,
                            true, false);
        QObject::connect(&client(), &Client::displayChatMessage,
                         [this](int, const QString &text) { seen.append({true, {text}}); });
        QObject::connect(&client(), &Client::changedPlayerlist,
                         [this](const QList<int> &, const QStringList &names) {
                             seen.append({false, names});
                         });
    }

    Client &client() { return real.client; }
    int clientId() { return ClientInspector::session(client()).cId; }

    struct Seen
    {
        bool chat;
        QStringList texts; // the chat line, or the list's names
    };

    QString name;
    RealClient real;
    QList<Seen> seen;
};

} // namespace

class TestDepartures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneLineAndNoListAfterIt_data();
    void oneLineAndNoListAfterIt();

private:
    void step(const QString &action);
    // What this Client got wrong since `from` about `gone` leaving with
    // `line`; empty once it read exactly that line and, since, only lists
    // without `gone`, the last of them come.
    static QString fault(const Player &p, qsizetype from, const QString &gone,
                         const QString &line);

    std::unique_ptr<Server> server;
    // The server's host link, with no player of its own: it kicks, and
    // players may leave without shutting the server down.
    std::unique_ptr<support::TestClient> referee;
    std::vector<std::unique_ptr<Player>> players;
};

void TestDepartures::oneLineAndNoListAfterIt_data()
{
    // Steps before the last: "B+" B opens its menu (it pauses), "B-" closes
    // it (it resumes). The last step is the departure: "B!" the host kicks
    // B, "B<" B leaves.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("the one holding the pause is kicked") << QStringList{"B+", "B!"};
    QTest::newRow("one of two holding the pause is kicked") << QStringList{"B+", "C+", "B!"};
    QTest::newRow("the one holding the pause leaves") << QStringList{"B+", "B<"};
    QTest::newRow("one of two holding the pause leaves") << QStringList{"B+", "C+", "B<"};
    QTest::newRow("a kick during a resume countdown") << QStringList{"B+", "B-", "C!"};
    QTest::newRow("the counting player is kicked") << QStringList{"B+", "B-", "B!"};
    QTest::newRow("a kick while the game runs") << QStringList{"B!"};
}

void TestDepartures::oneLineAndNoListAfterIt()
{
    QFETCH(QStringList, steps);

    ServerConfig config;
    config.timing = support::fastTiming();
    config.timing.countdownStep = hour;
    config.timing.tick = hour;
    config.blockRandom = [] { return 0u; };
    server = std::make_unique<Server>(QStringLiteral("departures"), 0, 4, false, false, hostId,
                                      false, QString(), config);
    QVERIFY(server->start(QHostAddress::LocalHost));
    players.clear();
    referee = std::make_unique<support::TestClient>();
    QVERIFY(referee->join(server->getPort(), 1, QString(), hostId));
    QVERIFY(referee->host);

    // Three players start a game; after its first tick a menu pauses it.
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Player>(QString(QChar(char16_t(u'A' + i)))));
        players.back()->real.connectTo(server->getPort());
        QVERIFY(support::waitUntil([&] { return server->getLobby().seatedCount() == i + 1; }));
    }
    for (auto &p : players)
        p->client().setReady();
    QVERIFY(support::waitUntil([&] { return server->isCountingDown(); }));
    for (int i = 0; i < 3 && server->isCountingDown(); ++i)
        server->updateCountDown();
    server->mainLoop();
    QVERIFY(support::waitUntil([&] {
        for (auto &p : players) {
            if (p->client().getStatus() != GamePlayer::Playing)
                return false;
        }
        return true;
    }));

    for (const QString &s : steps.mid(0, steps.size() - 1)) {
        step(s);
        // The server and the Client have acted on it: the player's status on
        // both, and the count.
        const Lobby &lobby = server->getLobby();
        Player &p = *players.at(s.at(0).unicode() - 'A');
        const int wanted = s.at(1) == '+' ? GamePlayer::Paused : GamePlayer::Playing;
        QVERIFY2(support::waitUntil([&] {
                     const GamePlayer *seated = lobby.player(lobby.playerSlot(p.clientId(), 0));
                     return seated && seated->status == wanted &&
                            p.client().getStatus() == wanted &&
                            (s.at(1) == '+' || server->isCountingDown());
                 }),
                 qPrintable(s));
    }

    const QString departure = steps.last();
    const int goneIndex = departure.at(0).unicode() - 'A';
    const QString gone = players.at(goneIndex)->name;
    const QString line = gone + (departure.at(1) == '!' ? QStringLiteral(" was kicked by the server.")
                                                        : QStringLiteral(" has left the game."));
    // Everything a Client read before the departure is done with: the lists
    // of the pauses name the departed player, as they should.
    QList<qsizetype> from;
    for (auto &p : players)
        from.append(p->seen.size());
    step(departure);
    QVERIFY(support::waitUntil([&] { return server->getLobby().seatedCount() == 2; }));

    for (int i = 0; i < int(players.size()); ++i) {
        if (i == goneIndex)
            continue;
        const Player &p = *players.at(i);
        support::waitUntil([&] { return fault(p, from.at(i), gone, line).isEmpty(); });
        QVERIFY2(fault(p, from.at(i), gone, line).isEmpty(),
                 qPrintable(p.name + ": " + fault(p, from.at(i), gone, line)));
    }
    players.clear();
    referee.reset();
    server.reset();
}

void TestDepartures::step(const QString &action)
{
    Player &p = *players.at(action.at(0).unicode() - 'A');
    switch (action.at(1).unicode()) {
    case '+':
    case '-':
        p.client().setMenuOpen(action.at(1) == '+');
        break;
    case '<':
        p.client().endGame();
        break;
    case '!':
        referee->tcp.sendKickRequest(true, p.clientId());
        break;
    default:
        QFAIL(qPrintable("unknown step " + action));
    }
}

QString TestDepartures::fault(const Player &p, qsizetype from, const QString &gone,
                              const QString &line)
{
    QStringList lines;
    bool listAfterLine = false;
    bool lastListWithout = false;
    for (qsizetype i = from; i < p.seen.size(); ++i) {
        const Player::Seen &s = p.seen.at(i);
        if (s.chat) {
            lines.append(s.texts.first());
            continue;
        }
        lastListWithout = !s.texts.contains(gone);
        if (!lines.isEmpty() && s.texts.contains(gone))
            listAfterLine = true;
    }
    QStringList faults;
    if (lines != QStringList{line})
        faults << QStringLiteral("lines [%1]").arg(lines.join(QStringLiteral(" | ")));
    if (listAfterLine)
        faults << QStringLiteral("a list after the line names %1").arg(gone);
    if (!lastListWithout)
        faults << QStringLiteral("the last list names %1 or none came").arg(gone);
    return faults.join(QStringLiteral(", "));
}

QTEST_GUILESS_MAIN(TestDepartures)
#include "tst_departures.moc"
