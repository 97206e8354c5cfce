// Whole games on the dedicated server program. Two scripted clients say
// hello on both links, get ready, follow the countdown and drop every block
// to the ground at once until the stack overflows; then they play again.
// Each client keeps its own picture of the field from the block messages
// and checks every landing against it. The countdown runs on the product's
// own one-second timer.

#include "FieldPicture.h"
#include "GameRecorder.h"

#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "model/GamePlayer.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>

using namespace server_test;

namespace {

const QString tcp = QStringLiteral("tcp");
const QString udp = QStringLiteral("udp");
const QString ssrt = QStringLiteral("SSRT");
const QString sblc = QStringLiteral("SBLC");
const QString smve = QStringLiteral("SMVE");
const QString smrg = QStringLiteral("SMRG");
const QString sstp = QStringLiteral("SSTP");
const QString splr = QStringLiteral("SPLR");

// Generous: the sanitizer build under a parallel test run is slow.
constexpr int gameTimeout = 30000;
constexpr int slotCount = maxPlayers;

using Cell = FieldPicture::Cell; // column, row

// "hh:mm:ss" as seconds, -1 for anything else.
int secondsOf(const QString &playtime)
{
    const QStringList parts = playtime.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}

// A scripted client with one local player. It drops each of its blocks to
// the ground as soon as the block is its active one and checks what it is
// told against its own picture of the field (the suite's FieldPicture); what
// does not fit goes into faults.
class Bot : public QObject
{
public:
    Bot(const QString &name, int color) : name(name), color(color)
    {
        // Connected after the recorder's: the message is logged when these run.
        for (ConnectionInterface *link : {static_cast<ConnectionInterface *>(&client.tcp),
                                          static_cast<ConnectionInterface *>(&client.udp)}) {
            connect(link, &ConnectionInterface::changedCGameStart, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCGameRestart, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCGameState, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCNewBlock, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCMoveBlocks, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCMergeBlocks, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCPause, this, [this] { pump(); });
            connect(link, &ConnectionInterface::changedCGameOver, this, [this] { pump(); });
        }
        connect(&client.tcp, &ConnectionInterface::changedCPlayerlist, this,
                [this](QList<int> ids, QStringList names, QList<int> colors, QList<int> status) {
                    recorder.events.append(
                        {tcp, splr, ids + colors + status, names.join(QLatin1Char(',')), 0});
                    pump();
                });
        // Input datagrams are not numbered: the counters go out again now
        // and then, which changes nothing at the server when they arrived.
        resendTimer.setInterval(100);
        connect(&resendTimer, &QTimer::timeout, this, [this] { sendInput(); });
    }

    void announce(int status) { client.announce({name, QString()}, {color, -1}, {status, -1}); }

    // A new log for the next game.
    void clearLog()
    {
        recorder.clear();
        handled = 0;
    }

    // Game over on both links, and the player list that follows it.
    bool gameOver() const
    {
        if (recorder.count(udp, sstp) == 0)
            return false;
        bool over = false;
        for (const GameEvent &event : recorder.events) {
            if (event.link == tcp && event.tag == sstp)
                over = true;
            else if (over && event.tag == splr)
                return true;
        }
        return false;
    }

    int slotOf(int blockId) const
    {
        for (int s = 0; s < slotCount; ++s) {
            if (queue[s].contains(blockId))
                return s;
        }
        return -1;
    }

    static int startX(int slot) { return (columnsPerPlayer * slot + 4) * unitsPerCell; }

    const QString name;
    const int color;
    TestClient client;
    GameRecorder recorder{client};
    QStringList faults;
    FieldPicture picture;
    // Per slot: its blocks in the order the server made them.
    std::array<QList<int>, slotCount> queue;
    std::array<int, slotCount> landings{};
    std::array<int, slotCount> colors{};
    int ownSlot = -1;
    int lastBlockId = -1;
    int activeBlock = -1;
    int drops = 0;
    // Milliseconds from a block becoming active to its drop; a longer game
    // shows its play time in the score.
    int pressDelay = 0;

private:
    void fault(const QString &text)
    {
        if (faults.size() < 20)
            faults.append(name + QLatin1String(": ") + text);
    }

    void press()
    {
        ++drops;
        sendInput();
    }

    void sendInput() { client.udp.sendInput(false, {0, 0, 0, 0, drops, 0, 0, 0, 0, 0}); }

    void pump()
    {
        while (handled < recorder.events.size()) {
            const GameEvent event = recorder.events.at(handled++);
            handle(event);
        }
    }

    void handle(const GameEvent &event)
    {
        const QString &tag = event.tag;
        if (tag == splr) {
            ownSlot = int(event.values.mid(0, 4).indexOf(client.clientId));
            for (int s = 0; s < slotCount; ++s)
                colors[s] = event.values.value(4 + s);
        } else if (tag == ssrt && event.link == udp && event.values.value(2) == 3) {
            startGame(event.values.value(1));
        } else if (tag == QLatin1String("SRST") || tag == QLatin1String("SPSE") ||
                   tag == QLatin1String("SCST")) {
            fault(QStringLiteral("unexpected %1 on %2").arg(tag, event.link));
        } else if (event.link != udp) {
            return;
        } else if (tag == sblc) {
            newBlock(event.values);
        } else if (tag == smve) {
            moveBlocks(event.values);
        } else if (tag == smrg) {
            mergeBlocks(event.values);
        } else if (tag == sstp) {
            resendTimer.stop();
        }
    }

    void startGame(int fieldsizeX)
    {
        picture.reset(fieldsizeX);
        for (QList<int> &blocks : queue)
            blocks.clear();
        landings.fill(0);
        lastBlockId = -1;
        activeBlock = -1;
        // The server starts every game with cleared input counters.
        drops = 0;
        resendTimer.start();
    }

    void newBlock(const QList<int> &v)
    {
        const int id = v[0];
        if (id != lastBlockId + 1)
            fault(QStringLiteral("block %1 after block %2").arg(id).arg(lastBlockId));
        lastBlockId = id;
        const int width = picture.getFieldsizeX();
        if (v[2] == -1) {
            if (id != 0 || picture.block(0))
                fault(QStringLiteral("ground block %1").arg(id));
            picture.addBlock(new GameBlock(id, v[1], v[2], v[3], v[4], v[5], width));
            return;
        }
        // A next block is parked by slot, a first falling block stands at
        // its slot's start column.
        const int slot = v[3] <= parkedBlockStep
                             ? v[3] / parkedBlockStep - 1
                             : GameGrid::toColumn(width, v[3]) / columnsPerPlayer;
        if (slot < 0 || slot >= slotCount || v[1] != colors[slot] || v[2] >= 7 || v[5] < 0 ||
            v[5] > 3 || picture.knows(id)) {
            fault(QStringLiteral("odd new block %1").arg(id));
            return;
        }
        queue[slot].append(id);
        picture.addBlock(new GameBlock(id, v[1], v[2], v[3], v[4], v[5], width));
    }

    // A block of the picture that moves to a place: its column and rotation
    // must stay, as nobody moves sideways or rotates. Null when unknown.
    const GameBlock *check(int id, int x, int rotation)
    {
        const GameBlock *block = picture.block(id);
        const int slot = slotOf(id);
        if (!block || slot < 0) {
            fault(QStringLiteral("unknown block %1").arg(id));
            return nullptr;
        }
        if (x != startX(slot) || rotation != block->rotation)
            fault(QStringLiteral("block %1 moved sideways or turned: %2 %3")
                      .arg(id)
                      .arg(x)
                      .arg(rotation));
        return block;
    }

    void moveBlocks(const QList<int> &v)
    {
        const int n = int(v.size());
        QList<GameMovement *> movements;
        for (int m = 0; m + 3 < n - 2; m += 4) {
            if (check(v[m], v[m + 1], v[m + 3]))
                movements.append(new GameMovement(v[m], v[m + 1], v[m + 2], v[m + 3]));
        }
        picture.moveBlocks(movements, {v.value(n - 2, -1), v.value(n - 1, -1)});
        qDeleteAll(movements);
        // The active block of this client's player: the first of its slot
        // that has not landed yet.
        const int active = v.value(n - 2, -2);
        const int expected = ownSlot >= 0 ? queue[ownSlot].value(landings[ownSlot], -3) : -3;
        if (active != expected || v.value(n - 1) != -1)
            fault(QStringLiteral("active blocks %1 %2, expected %3")
                      .arg(active)
                      .arg(v.value(n - 1))
                      .arg(expected));
        if (active >= 0 && active != activeBlock) {
            activeBlock = active;
            if (pressDelay <= 0) {
                press();
            } else {
                // Still the active block then: a block may not be dropped twice.
                QTimer::singleShot(pressDelay, this, [this, active] {
                    if (activeBlock == active && resendTimer.isActive())
                        press();
                });
            }
        }
    }

    void mergeBlocks(const QList<int> &v)
    {
        if (!picture.block(0)) {
            fault(QStringLiteral("landing without ground"));
            return;
        }
        const QSet<Cell> stack = picture.groundCells();
        QSet<Cell> ground = stack;
        QList<QPair<int, QSet<Cell>>> landed;
        QList<GameMovement *> movements;
        for (int m = 0; m + 3 < v.size(); m += 4) {
            const int slot = slotOf(v[m]);
            const GameBlock *block = check(v[m], v[m + 1], v[m + 3]);
            if (!block)
                continue;
            if (queue[slot].value(landings[slot]) != v[m])
                fault(QStringLiteral("block %1 landed out of turn").arg(v[m]));
            ++landings[slot];
            const QSet<Cell> own = picture.cellsAt(*block, v[m + 1], v[m + 2], v[m + 3]);
            if (own.intersects(stack))
                fault(QStringLiteral("block %1 landed inside the stack").arg(v[m]));
            ground.unite(own);
            landed.append({v[m], own});
            movements.append(new GameMovement(v[m], v[m + 1], v[m + 2], v[m + 3]));
        }
        // Every landed block rests on the floor or on a box of another block.
        for (const QPair<int, QSet<Cell>> &block : std::as_const(landed)) {
            const QSet<Cell> &own = block.second;
            const bool rests = std::any_of(own.cbegin(), own.cend(), [&](const Cell &cell) {
                const Cell below{cell.first, cell.second - 1};
                return cell.second == 0 || (ground.contains(below) && !own.contains(below));
            });
            if (!rests)
                fault(QStringLiteral("block %1 landed in the air").arg(block.first));
        }
        // The picture takes the landings and clears the full rows.
        picture.mergeBlocks(movements);
        qDeleteAll(movements);
    }

    QTimer resendTimer;
    qsizetype handled = 0;
};

QList<int> valuesOf(const QList<GameEvent> &events, int index)
{
    QList<int> values;
    for (const GameEvent &event : events)
        values.append(event.values.value(index));
    return values;
}

} // namespace

class WholeGame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeGames_data();
    void wholeGames();

private:
    void playGame(DedicatedProcess &process, Bot &a, Bot &b, int pressDelay);
    void verifyGame(const Bot &bot, const Bot &a, const Bot &b);
};

void WholeGame::wholeGames_data()
{
    QTest::addColumn<bool>("ranked");
    QTest::addColumn<bool>("service"); // server.ini names a statistics service
    QTest::addColumn<int>("games");
    QTest::newRow("unranked, two games") << false << true << 2;
    QTest::newRow("ranked, reported") << true << true << 1;
    // The default: a ranked game with nowhere to report to says nothing.
    QTest::newRow("ranked, no service configured") << true << false << 1;
}

void WholeGame::wholeGames()
{
    QFETCH(bool, ranked);
    QFETCH(bool, service);
    QFETCH(int, games);

    FakeStats stats;
    const QString phrase = QStringLiteral("Two bricks met on the wire");
    QByteArray settings = ranked ? "General\\Ranked=true\n" : "General\\Ranked=false\n";
    if (service)
        settings += "General\\StatsHost=" + stats.base().toUtf8() +
                    "\nGeneral\\ScorePhrase=" + phrase.toUtf8() + "\n";
    DedicatedProcess process;
    const int port = process.startOnFreePort(settings);
    QVERIFY(port > 0);

    Bot a(QStringLiteral("anna"), 1);
    Bot b(QStringLiteral("ben"), 3);
    QVERIFY(a.client.join(port));
    a.announce(GamePlayer::Connected);
    QVERIFY(a.client.waitForList([](const PlayerList &list) { return list.ids[0] >= 0; }));
    QVERIFY(b.client.join(port));
    b.announce(GamePlayer::Connected);
    // Both hold the list of both before the first game's log begins: a list
    // that reached one of them late would count as the game's.
    for (Bot *bot : {&a, &b})
        QVERIFY(bot->client.waitForList([](const PlayerList &list) { return list.ids[1] >= 0; }));

    // Each game starts over: the checks of the second are those of the first.
    // The slower games last some seconds, which count in the score.
    for (int game = 0; game < games; ++game) {
        playGame(process, a, b, game == 0 && !ranked ? 0 : 150);
        if (QTest::currentTestFailed())
            return;
    }

    QStringList expected{
        QStringLiteral("Connection to Masterserver - not found."),
        QStringLiteral("New player 'anna' at #%1.").arg(a.client.clientId),
        QStringLiteral("New player 'ben' at #%1.").arg(b.client.clientId),
    };
    for (int game = 0; game < games; ++game)
        expected << QStringLiteral("Game started.") << QStringLiteral("Game ended.");

    if (ranked && service) {
        // One report, accepted: the notice reaches both players.
        auto notified = [](const Bot &bot) {
            return bot.client.chats.contains(
                QPair<int, QString>(-1, QStringLiteral("Stats successfully uploaded.")));
        };
        QVERIFY(waitFor([&] { return notified(a) && notified(b); }, 10000));
        QCOMPARE(stats.requests.size(), 1);
        const QByteArray request = stats.requests.first();
        const QByteArray requestLine = request.left(request.indexOf("\r\n"));
        QVERIFY2(requestLine.startsWith("GET /svc/stats-report.php?") &&
                     requestLine.endsWith(" HTTP/1.1"),
                 requestLine.constData());
        QVERIFY(request.contains("\r\nUser-Agent: " + applicationName.toUtf8() + ' ' +
                                 applicationVersion.toUtf8() + "\r\n"));
        const QString query = QString::fromUtf8(
            requestLine.mid(requestLine.indexOf('?') + 1).chopped(int(qstrlen(" HTTP/1.1"))));
        const QUrlQuery items(query);
        QStringList keys;
        for (const auto &item : items.queryItems())
            keys.append(item.first);
        QCOMPARE(keys, (QStringList{QStringLiteral("score"), QStringLiteral("lines"),
                                    QStringLiteral("playtime"), QStringLiteral("players"),
                                    QStringLiteral("authcode")}));
        const GameEvent over = a.recorder.of(udp, sstp).first();
        const int seconds = secondsOf(over.text);
        const QString scoreText = QString::number(over.values[0]);
        const QString linesText = QString::number(over.values[1]);
        const QString playtimeText = QStringLiteral("%1%2%3")
                                         .arg(seconds / 3600)
                                         .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                         .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        auto item = [&](const char *key) {
            return items.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        };
        QCOMPARE(item("score"), scoreText);
        QCOMPARE(item("lines"), linesText);
        QCOMPARE(item("playtime"), playtimeText);
        QCOMPARE(item("players"), QStringLiteral("anna ben"));
        const QByteArray check =
            (scoreText + linesText + playtimeText + QStringLiteral("anna ben") + phrase).toUtf8();
        QCOMPARE(
            item("authcode"),
            QString::fromLatin1(QCryptographicHash::hash(check, QCryptographicHash::Sha1).toHex()));
        expected << QStringLiteral("Stats successfully uploaded.");
    } else {
        QTest::qWait(100);
        QCOMPARE(stats.requests.size(), 0);
        QVERIFY(a.client.chats.isEmpty());
    }

    // One after the other, so that the lines come in a known order.
    for (Bot *bot : {&a, &b}) {
        bot->client.leave();
        const QString line =
            QStringLiteral("Players at #%1 disconnected.").arg(bot->client.clientId);
        QVERIFY(waitFor([&] { return process.lines().contains(line); }));
        expected << line;
    }
    QStringList console = process.lines();
    const qsizetype begin = console.indexOf(
        QStringLiteral("Starting server 'Brikwerk-Server' started at port %1.").arg(port));
    QVERIFY(begin >= 0);
    console = console.mid(begin + 1);
    QCOMPARE(console.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    QCOMPARE(process.terminate(), 0);
    // Nor was an upload left running for the shut-down to name.
    if (!service)
        QCOMPARE(process.lines().filter(QStringLiteral("stats"), Qt::CaseInsensitive),
                 QStringList());
}

void WholeGame::playGame(DedicatedProcess &process, Bot &a, Bot &b, int pressDelay)
{
    a.pressDelay = b.pressDelay = pressDelay;
    a.clearLog();
    b.clearLog();
    a.announce(GamePlayer::Ready);
    QVERIFY(a.client.waitForList(
        [](const PlayerList &list) { return list.status[0] == GamePlayer::Ready; }));
    b.announce(GamePlayer::Ready);

    const bool over = waitFor(
        [&] {
            return (a.gameOver() && b.gameOver()) || process.process.state() != QProcess::Running;
        },
        gameTimeout);
    QVERIFY2(over && process.process.state() == QProcess::Running,
             process.process.readAllStandardError().left(6000).constData());
    verifyGame(a, a, b);
    verifyGame(b, a, b);
    if (QTest::currentTestFailed())
        return;

    // The two clients saw the same game end with the same field.
    QCOMPARE(a.recorder.of(udp, sstp).first().values, b.recorder.of(udp, sstp).first().values);
    QCOMPARE(a.recorder.of(udp, sstp).first().text, b.recorder.of(udp, sstp).first().text);
    QCOMPARE(a.picture.landedBoxes(), b.picture.landedBoxes());
    // A dozen blocks each, with a pause before every drop: seconds pass.
    if (pressDelay > 0)
        QVERIFY(a.recorder.of(udp, sstp).first().values[0] > 0);
}

void WholeGame::verifyGame(const Bot &bot, const Bot &a, const Bot &b)
{
    const QList<GameEvent> &events = bot.recorder.events;
    QVERIFY2(bot.faults.isEmpty(), qPrintable(bot.faults.join(QLatin1Char('\n'))));
    QCOMPARE(bot.ownSlot, &bot == &a ? 0 : 1);

    // TCP, in order: the ready lists, the list of the players as they start,
    // the countdown, game over and the list after it.
    QStringList tcpTags;
    QList<QList<int>> statuses;
    for (const GameEvent &event : events) {
        if (event.link != tcp)
            continue;
        tcpTags.append(event.tag);
        if (event.tag == splr) {
            QCOMPARE(event.values.mid(0, 4),
                     (QList<int>{a.client.clientId, b.client.clientId, -1, -1}));
            QCOMPARE(event.values.mid(4, 4), (QList<int>{a.color, b.color, -1, -1}));
            QCOMPARE(event.text, QStringLiteral("anna,ben,,"));
            statuses.append(event.values.mid(8, 2));
        }
    }
    // A failure names each message with its values and time of arrival.
    QStringList seen;
    for (const GameEvent &event : events) {
        if (event.link != tcp)
            continue;
        QStringList values;
        for (int v : event.values)
            values.append(QString::number(v));
        seen.append(QStringLiteral("%1(%2)@%3")
                        .arg(event.tag, values.join(QLatin1Char(',')))
                        .arg(event.at));
    }
    QVERIFY2(tcpTags == (QStringList{splr, splr, splr, ssrt, ssrt, ssrt, ssrt, sstp, splr}),
             qPrintable(seen.join(QLatin1Char(' '))));
    const int ready = GamePlayer::Ready;
    const int connected = GamePlayer::Connected;
    const int playing = GamePlayer::Playing;
    QCOMPARE(statuses,
             (QList<QList<int>>{
                 {ready, connected}, {ready, ready}, {playing, playing}, {connected, connected}}));

    // The countdown on both links, for the last seated player, 24 columns.
    for (const QString &link : {tcp, udp}) {
        const QList<GameEvent> starts = bot.recorder.of(link, ssrt);
        QCOMPARE(valuesOf(starts, 2), (QList<int>{3, 2, 1, 0}));
        QCOMPARE(valuesOf(starts, 0), QList<int>(4, b.client.clientId));
        QCOMPARE(valuesOf(starts, 1), QList<int>(4, 24));
    }

    // The numbered UDP messages, in order: the first count, the ground block
    // and each player's falling and next block, the other counts, then for
    // each tick with a landing the new next blocks and the landed blocks;
    // none after the last landing, which ends the game.
    QList<GameEvent> numbered;
    for (const GameEvent &event : events) {
        if (event.link == udp && event.tag != smve)
            numbered.append(event);
    }
    QVERIFY(numbered.size() > 10);
    QCOMPARE(numbered[0].tag, ssrt);
    const QList<QList<int>> initial{{0, -1, -1, 0, 0, 0},
                                    {1, a.color, -1, 200, 1250, -1},
                                    {2, a.color, -1, -500, -500, -1},
                                    {3, b.color, -1, 800, 1250, -1},
                                    {4, b.color, -1, -1000, -1000, -1}};
    for (int i = 0; i < initial.size(); ++i) {
        QCOMPARE(numbered[1 + i].tag, sblc);
        QList<int> v = numbered[1 + i].values;
        if (i > 0)
            v[2] = v[5] = -1; // random kind and rotation
        QCOMPARE(v, initial[i]);
    }
    QCOMPARE(numbered[6].tag, ssrt);
    QCOMPARE(numbered[8].tag, ssrt);
    QCOMPARE(numbered.last().tag, sstp);
    QList<int> newBlocks;
    int landedBlocks = 0;
    for (int i = 9; i < numbered.size() - 1; ++i) {
        const GameEvent &event = numbered[i];
        if (event.tag == sblc) {
            newBlocks.append(event.values[3]);
            continue;
        }
        QCOMPARE(event.tag, smrg);
        const bool last = i == numbered.size() - 2;
        QList<int> parks;
        for (int m = 0; m < event.values.size(); m += 4)
            parks.append(parkedBlockStep *
                         (event.values[m + 1] / (columnsPerPlayer * unitsPerCell) + 1));
        QCOMPARE(newBlocks, last ? QList<int>() : parks);
        landedBlocks += int(event.values.size() / 4);
        newBlocks.clear();
    }
    QVERIFY(landedBlocks >= 7); // four rows a block at most
    QCOMPARE(landedBlocks, bot.landings[0] + bot.landings[1]);

    // The blocks appear with the first count; play begins with the last.
    const QList<GameEvent> moves = bot.recorder.of(udp, smve);
    QVERIFY(!moves.isEmpty());
    const QList<int> firstMove = moves.first().values;
    QCOMPARE(firstMove.size(), 10);
    QCOMPARE((QList<int>{firstMove[0], firstMove[1], firstMove[2]}), (QList<int>{1, 200, 1250}));
    QCOMPARE((QList<int>{firstMove[4], firstMove[5], firstMove[6]}), (QList<int>{3, 800, 1250}));
    QCOMPARE(firstMove.mid(8), (QList<int>{&bot == &a ? 1 : 3, -1}));
    const qint64 zero = bot.recorder.of(udp, ssrt).last().at;
    QVERIFY(moves.first().at <= zero);

    // Game over on both links with the same result: the rows' score plus
    // the play time in seconds, which the clients saw pass; the stack in
    // the client's own picture has overflowed.
    const GameEvent overTcp = bot.recorder.of(tcp, sstp).first();
    const GameEvent overUdp = bot.recorder.of(udp, sstp).first();
    QCOMPARE(bot.recorder.count(udp, sstp), 1);
    QCOMPARE(overTcp.values, overUdp.values);
    QCOMPARE(overTcp.text, overUdp.text);
    const int seconds = secondsOf(overUdp.text);
    QVERIFY2(seconds >= 0, qPrintable(overUdp.text));
    QCOMPARE(overUdp.values[1], bot.picture.clearedRows());
    QCOMPARE(overUdp.values[0], bot.picture.rowScore() + seconds);
    const qint64 played = overUdp.at - zero;
    QVERIFY2(seconds * 1000 <= played + 1000 && played < (seconds + 2) * 1000,
             qPrintable(QStringLiteral("%1 s reported, %2 ms seen").arg(seconds).arg(played)));
    QVERIFY2(bot.picture.stackHeight() > fieldRows,
             qPrintable(QString::number(bot.picture.stackHeight())));
}

QTEST_GUILESS_MAIN(WholeGame)
#include "tst_wholegame.moc"
