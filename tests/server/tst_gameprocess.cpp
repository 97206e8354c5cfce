// A game on the dedicated server program, followed by real clients over
// loopback: the start countdown, the first blocks and moves, a late joiner,
// a pause held by two connections, and the players leaving the running game.
// The countdowns run on the product's own one-second timer.

#include "GameRecorder.h"

#include "model/GamePlayer.h"

#include <QTimer>

#include <algorithm>
#include <memory>

using namespace server_test;

namespace {

const QString tcp = QStringLiteral("tcp");
const QString udp = QStringLiteral("udp");

QList<int> countsOf(const QList<GameEvent> &events, int index)
{
    QList<int> values;
    for (const GameEvent &event : events)
        values.append(event.values.value(index));
    return values;
}

// A countdown steps once a second. The times are those of arrival here, each
// late by however long the server or this process waited for a core (one
// step was seen 1480 ms after the last on two busy cores), so the check is on
// the scale of a fault (another step, or all steps at once), not of the
// scheduler: the whole countdown takes its seconds, give or take one.
void verifyOneSecondApart(const QList<GameEvent> &events)
{
    QVERIFY(events.size() > 1);
    const qint64 steps = events.size() - 1;
    const qint64 span = events.last().at - events.first().at;
    QVERIFY2(span > (steps - 1) * 1000 && span < (steps + 1) * 1000,
             qPrintable(QStringLiteral("%1 steps in %2 ms").arg(steps).arg(span)));
}

} // namespace

class GameProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startCountsDownThenPlays();
    void lateJoinerFollowsTheGame();
    void pauseByTwoConnectionsAndResume();
    void resumeCountOutlastsRepeatedMessages();
    void playersLeaveTheRunningGame();
    void cleanupTestCase();

private:
    int slotOf(const TestClient &client) const
    {
        const PlayerList &list = a->lists.last();
        return int(list.ids.indexOf(client.clientId));
    }

    DedicatedProcess process;
    int port = 0;
    std::unique_ptr<TestClient> a, b, c;
    std::unique_ptr<GameRecorder> ra, rb, rc;
};

void GameProcess::initTestCase()
{
    port = process.startOnFreePort("General\\Ranked=false\n");
    QVERIFY(port > 0);
    a = std::make_unique<TestClient>();
    b = std::make_unique<TestClient>();
    ra = std::make_unique<GameRecorder>(*a);
    rb = std::make_unique<GameRecorder>(*b);
    QVERIFY(a->join(port));
    QVERIFY(b->join(port));
    a->announce({QStringLiteral("anna"), QString()}, {-1, -1}, {GamePlayer::Connected, 0});
    b->announce({QStringLiteral("ben"), QString()}, {-1, -1}, {GamePlayer::Connected, 0});
    QVERIFY(a->waitForList([](const PlayerList &list) { return list.ids.count(-1) == 2; }));
}

void GameProcess::startCountsDownThenPlays()
{
    a->announce({QStringLiteral("anna"), QString()}, {-1, -1}, {GamePlayer::Ready, 0});
    b->announce({QStringLiteral("ben"), QString()}, {-1, -1}, {GamePlayer::Ready, 0});

    // The start ran for the last seated player; both links of both clients
    // count down 3, 2, 1, 0, one second apart, on a field of 24 columns.
    for (GameRecorder *recorder : {ra.get(), rb.get()}) {
        for (const QString &link : {tcp, udp}) {
            QVERIFY(recorder->waitFor(
                link, QStringLiteral("SSRT"), [](const GameEvent &e) { return e.values[2] == 0; },
                6000));
            const QList<GameEvent> starts = recorder->of(link, QStringLiteral("SSRT"));
            QCOMPARE(countsOf(starts, 2), (QList<int>{3, 2, 1, 0}));
            QCOMPARE(countsOf(starts, 0), QList<int>(4, b->clientId));
            QCOMPARE(countsOf(starts, 1), QList<int>(4, 24));
            verifyOneSecondApart(starts);
        }
    }

    // The blocks come with the first count: the ground block, then for each
    // player its falling block at the start column and its parked next block.
    const QList<GameEvent> blocks = ra->of(udp, QStringLiteral("SBLC"));
    QCOMPARE(blocks.size(), 5);
    QCOMPARE(blocks[0].values, (QList<int>{0, -1, -1, 0, 0, 0}));
    const int slotA = slotOf(*a);
    const int slotB = slotOf(*b);
    QCOMPARE(slotA, 0);
    QCOMPARE(slotB, 1);
    const QList<QList<int>> placed{
        {1, 200, 1250}, {2, -500, -500}, {3, 800, 1250}, {4, -1000, -1000}};
    for (int i = 0; i < 4; ++i) {
        const QList<int> &v = blocks[i + 1].values;
        QCOMPARE((QList<int>{v[0], v[3], v[4]}), placed[i]);
    }
    const qint64 firstCount = ra->of(udp, QStringLiteral("SSRT")).first().at;
    const qint64 secondCount = ra->of(udp, QStringLiteral("SSRT")).at(1).at;
    QVERIFY(blocks.first().at >= firstCount && blocks.last().at < secondCount);
    QCOMPARE(ra->count(tcp, QStringLiteral("SBLC")), 0);

    // Play begins with the 0: the first tick already moves both blocks a row down.
    const qint64 zero = ra->of(udp, QStringLiteral("SSRT")).last().at;
    auto fallen = [zero](const GameEvent &e) {
        return e.at >= zero && e.values.size() >= 10 && e.values[2] == 1249;
    };
    QVERIFY(ra->waitFor(udp, QStringLiteral("SMVE"), fallen, 1000));
    QVERIFY(rb->waitFor(udp, QStringLiteral("SMVE"), fallen, 1000));
    auto firstFall = [&](const GameRecorder &recorder) {
        for (const GameEvent &e : recorder.of(udp, QStringLiteral("SMVE"))) {
            if (fallen(e))
                return e.values;
        }
        return QList<int>();
    };
    const QList<int> moves = firstFall(*ra);
    QCOMPARE(moves.size(), 10);
    QCOMPARE(moves.mid(0, 3), (QList<int>{1, 200, 1249}));
    QCOMPARE(moves.mid(4, 3), (QList<int>{3, 800, 1249}));
    // Each client gets its own active block ids.
    QCOMPARE(moves.mid(8), (QList<int>{1, -1}));
    QCOMPARE(firstFall(*rb).mid(8), (QList<int>{3, -1}));
}

void GameProcess::lateJoinerFollowsTheGame()
{
    c = std::make_unique<TestClient>();
    rc = std::make_unique<GameRecorder>(*c);
    QVERIFY(c->join(port));
    c->announce({QStringLiteral("carl"), QString()}, {-1, -1}, {GamePlayer::Connected, 0});

    // The snapshot on both links: the field, the score, the play time and the
    // two players' falling and next blocks.
    QVERIFY(rc->waitFor(tcp, QStringLiteral("SCST")));
    QVERIFY(rc->waitFor(udp, QStringLiteral("SCST")));
    for (const QString &link : {tcp, udp}) {
        const GameEvent state = rc->of(link, QStringLiteral("SCST")).first();
        QCOMPARE(state.values.mid(0, 3), (QList<int>{24, 0, 0}));
        QCOMPARE(state.values.size(), 3 + 4 * 3);
        QCOMPARE(state.values[3], 1);
        QCOMPARE(state.values[6], 2);
        QCOMPARE(state.values[7], -500);
        QCOMPARE(state.values[9], 3);
        QCOMPARE(state.values[12], 4);
        const QStringList parts = state.text.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[0].startsWith(QLatin1String("00:00:0")));
        QCOMPARE(parts[1], QString(300, QLatin1Char('w')));
    }
    QVERIFY(c->waitForList([this](const PlayerList &list) {
        const int slot = int(list.ids.indexOf(c->clientId));
        return slot >= 0 && list.status[slot] == GamePlayer::Spectating;
    }));

    // It follows the game: the moves reach it, with no active block of its own.
    QVERIFY(rc->waitFor(udp, QStringLiteral("SMVE"), {}, 2000));
    QCOMPARE(rc->of(udp, QStringLiteral("SMVE")).last().values.mid(8), (QList<int>{-1, -1}));
}

void GameProcess::pauseByTwoConnectionsAndResume()
{
    ra->clear();
    rb->clear();
    rc->clear();
    const int slotA = slotOf(*a);
    const int slotB = slotOf(*b);

    a->tcp.sendPauseRequest(false);
    QVERIFY(ra->waitFor(tcp, QStringLiteral("SPSE"), [this](const GameEvent &e) {
        return e.values == QList<int>{a->clientId, -1};
    }));
    b->tcp.sendPauseRequest(false);
    QVERIFY(ra->waitFor(tcp, QStringLiteral("SPSE"), [this](const GameEvent &e) {
        return e.values == QList<int>{b->clientId, -1};
    }));
    QVERIFY(a->waitForList([=](const PlayerList &list) {
        return list.status[slotA] == GamePlayer::Paused && list.status[slotB] == GamePlayer::Paused;
    }));

    // The first resumes: its player plays again, the other still holds the game.
    const int pauses = ra->count(tcp, QStringLiteral("SPSE"));
    a->tcp.sendPauseRequest(false);
    QVERIFY(a->waitForList([=](const PlayerList &list) {
        return list.status[slotA] == GamePlayer::Playing &&
               list.status[slotB] == GamePlayer::Paused;
    }));
    QVERIFY(ra->waitFor(tcp, QStringLiteral("SPSE"), [&](const GameEvent &) {
        return ra->count(tcp, QStringLiteral("SPSE")) > pauses;
    }));
    // The notice names nobody: the first no longer holds the game, and a
    // notice in its name would have its client count itself paused again.
    QCOMPARE(ra->of(tcp, QStringLiteral("SPSE")).last().values, (QList<int>{-1, -1}));
    const int movesWhilePaused = ra->count(udp, QStringLiteral("SMVE"));
    QTest::qWait(1200);
    QCOMPARE(ra->count(udp, QStringLiteral("SMVE")), movesWhilePaused);

    // The second resumes: the resume countdown, on TCP only. The spectator's
    // pause request in the middle of it changes nothing.
    b->tcp.sendPauseRequest(false);
    QVERIFY(rb->waitFor(tcp, QStringLiteral("SPSE"), [this](const GameEvent &e) {
        return e.values == QList<int>{b->clientId, 2};
    }));
    c->tcp.sendPauseRequest(false);
    QVERIFY(rb->waitFor(
        tcp, QStringLiteral("SPSE"),
        [this](const GameEvent &e) {
            return e.values == QList<int>{b->clientId, 0};
        },
        4000));
    QList<GameEvent> resume;
    for (const GameEvent &e : rb->of(tcp, QStringLiteral("SPSE"))) {
        if (e.values[1] >= 0)
            resume.append(e);
    }
    QCOMPARE(countsOf(resume, 1), (QList<int>{3, 2, 1, 0}));
    verifyOneSecondApart(resume);
    for (GameRecorder *recorder : {ra.get(), rb.get(), rc.get()})
        QCOMPARE(recorder->count(udp, QStringLiteral("SPSE")), 0);

    // Play goes on for everybody, the spectator included.
    const qint64 zero = resume.last().at;
    auto after = [zero](const GameEvent &e) { return e.at >= zero; };
    QVERIFY(ra->waitFor(udp, QStringLiteral("SMVE"), after, 2000));
    QVERIFY(rc->waitFor(udp, QStringLiteral("SMVE"), after, 2000));
    QVERIFY(a->waitForList([=](const PlayerList &list) {
        return list.status[slotA] == GamePlayer::Playing &&
               list.status[slotB] == GamePlayer::Playing;
    }));
}

// During a resume count, three connections repeat a player message that
// changes nothing, every half second: a stranger that names nobody (it is in
// no list, nobody can kick it), the spectator and a player in the game. The
// count runs to 0 all the same and play goes on. The server answered some of
// those messages while it counted (their lists came between the 3 and the 0).
void GameProcess::resumeCountOutlastsRepeatedMessages()
{
    const QString spse = QStringLiteral("SPSE");
    TestClient stranger;
    QVERIFY(stranger.join(port));
    QList<qint64> listTimes;
    QObject watching;
    connect(&a->tcp, &ConnectionInterface::changedCPlayerlist, &watching,
            [&listTimes] { listTimes.append(GameRecorder::now()); });
    ra->clear();

    auto pauseOf = [this](int count) {
        return [=](const GameEvent &e) { return e.values == QList<int>{a->clientId, count}; };
    };
    a->tcp.sendPauseRequest(false);
    QVERIFY(ra->waitFor(tcp, spse, pauseOf(-1)));
    a->tcp.sendPauseRequest(false);
    QVERIFY(ra->waitFor(tcp, spse, pauseOf(3)));
    const qint64 three = ra->of(tcp, spse).last().at;

    QTimer repeat;
    auto sendAll = [&] {
        stranger.announce({QString(), QString()}, {-1, -1}, {0, 0});
        c->announce({QStringLiteral("carl"), QString()}, {-1, -1}, {GamePlayer::Spectating, 0});
        b->announce({QStringLiteral("ben"), QString()}, {-1, -1}, {GamePlayer::Playing, 0});
    };
    connect(&repeat, &QTimer::timeout, this, sendAll);
    sendAll();
    repeat.start(500);
    const bool zero = ra->waitFor(tcp, spse, pauseOf(0), 8000);
    repeat.stop();
    QVERIFY2(zero, qPrintable(QStringLiteral("%1 pause notices").arg(ra->count(tcp, spse))));
    const qint64 end = ra->of(tcp, spse).last().at;
    QVERIFY(std::any_of(listTimes.cbegin(), listTimes.cend(),
                        [=](qint64 at) { return at > three && at < end; }));
    QList<int> counts;
    for (const GameEvent &e : ra->of(tcp, spse))
        counts.append(e.values.value(1));
    QCOMPARE(counts, (QList<int>{-1, 3, 2, 1, 0}));
    QVERIFY(ra->waitFor(
        udp, QStringLiteral("SMVE"), [end](const GameEvent &e) { return e.at >= end; }, 2000));
    stranger.leave();
    QVERIFY(waitFor([&] { return stranger.closed; }));
}

// The player who holds the game paused leaves: its pause is lifted and the
// resume countdown runs in its name, its blocks are parked off the field, and
// play goes on for the other. Then the last player in the game leaves: the
// game ends (the restart message with -1 on both links) and the spectator is
// back in the lobby.
void GameProcess::playersLeaveTheRunningGame()
{
    const QString spse = QStringLiteral("SPSE");
    const QString smve = QStringLiteral("SMVE");
    const QString srst = QStringLiteral("SRST");
    ra->clear();
    rb->clear();
    rc->clear();
    const int slotA = slotOf(*a);
    const int slotB = slotOf(*b);
    const int slotC = slotOf(*c);
    // A move message carries the receiver's own falling block last.
    auto activeOf = [](const GameRecorder &recorder) {
        const QList<int> values = recorder.of(udp, QStringLiteral("SMVE")).last().values;
        return values.value(values.size() - 2);
    };
    // The move message that parks a falling block and its successor at the
    // slot's parking place.
    auto parks = [](int blockId, int slot) {
        const int park = -(slot + 1) * 5000;
        return [=](const GameEvent &e) {
            const QList<int> &v = e.values;
            return v.size() == 10 && v[0] == blockId && v[1] == park && v[2] == park &&
                   v[4] != blockId && v[5] == park && v[6] == park;
        };
    };

    QVERIFY(ra->waitFor(udp, smve));
    a->tcp.sendPauseRequest(false);
    QVERIFY(ra->waitFor(tcp, spse, [this](const GameEvent &e) {
        return e.values == QList<int>{a->clientId, -1};
    }));
    // The moves sent before the pause have come too.
    const int blockA = activeOf(*ra);
    a->leave();

    auto resumeIn = [this](int count) {
        return [=](const GameEvent &e) { return e.values == QList<int>{a->clientId, count}; };
    };
    for (GameRecorder *recorder : {rb.get(), rc.get()}) {
        QVERIFY(recorder->waitFor(udp, smve, parks(blockA, slotA)));
        QVERIFY(recorder->waitFor(tcp, spse, resumeIn(0), 6000));
        QList<GameEvent> resume;
        for (const GameEvent &e : recorder->of(tcp, spse)) {
            if (e.values.value(1) >= 0)
                resume.append(e);
        }
        QCOMPARE(countsOf(resume, 1), (QList<int>{3, 2, 1, 0}));
        QCOMPARE(countsOf(resume, 0), QList<int>(4, a->clientId));
    }
    QVERIFY(c->waitForList([=](const PlayerList &list) {
        return list.ids[slotA] == -1 && list.status[slotB] == GamePlayer::Playing &&
               list.status[slotC] == GamePlayer::Spectating;
    }));
    const qint64 zero = rb->of(tcp, spse).last().at;
    QVERIFY(rb->waitFor(
        udp, smve, [zero](const GameEvent &e) { return e.at >= zero; }, 2000));
    QCOMPARE(rc->count(tcp, srst), 0);

    const int blockB = activeOf(*rb);
    b->leave();
    for (const QString &link : {tcp, udp}) {
        QVERIFY2(rc->waitFor(link, srst), qPrintable(link));
        QCOMPARE(rc->of(link, srst).first().values, QList<int>{-1});
    }
    QVERIFY(rc->waitFor(udp, smve, parks(blockB, slotB)));
    QVERIFY(c->waitForList([=](const PlayerList &list) {
        return list.ids.count(-1) == 3 && list.status[slotC] == GamePlayer::Connected;
    }));
    QVERIFY(process.waitForLine(QStringLiteral("Game ended.")));
}

void GameProcess::cleanupTestCase()
{
    for (TestClient *client : {a.get(), b.get(), c.get()}) {
        if (client)
            client->leave();
    }
    QTest::qWait(50);
    rc.reset();
    rb.reset();
    ra.reset();
    c.reset();
    b.reset();
    a.reset();
    process.terminate();
}

QTEST_GUILESS_MAIN(GameProcess)
#include "tst_gameprocess.moc"
