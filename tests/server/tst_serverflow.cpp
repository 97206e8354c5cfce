// The flow of a game on a server in this process, with real clients on
// loopback: the start, pauses and their resume countdown, what calls a
// countdown off, restarts, and what a player may not change while a game
// runs. The countdown runs on a short step, or on an hour's where a test
// must catch it running; the main loop never ticks by itself: the test calls
// mainLoop().

#include "FlowGame.h"

#include "server/LinkErrors.h"
#include "server/Server.h"
#include "server/TickSchedule.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace server_test;

class ServerFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startOfAThreePlayerGame();
    void startRequestWhileRunningIsIgnored();
    void inputOfTheWrongSizeIsIgnored();
    void pauseAndResumeByTwoConnections();
    void pauseOfBothLocalPlayers();
    void spectatorCannotStallResume();
    void pauseDuringStartCountdownAbortsStart();
    void pauseBeforeTheFirstTickHoldsTheGame();
    void countdownCalledOff_data();
    void countdownCalledOff();
    void countdownOutlastsMessagesThatChangeNothing_data();
    void countdownOutlastsMessagesThatChangeNothing();
    void restartEndsTheGame();
    void tickScheduleCatchesUpAfterALateTick();
    void staleLinkErrorsAreDropped_data();
    void staleLinkErrorsAreDropped();
};

void ServerFlow::startOfAThreePlayerGame()
{
    FlowGame game;
    QVERIFY(game.started);
    for (int i = 0; i < 3; ++i)
        QVERIFY(game.join());
    // The last one to get ready starts it.
    for (int i = 0; i < 3; ++i)
        game.clients[i]->announce(QStringLiteral("p%1").arg(i), GamePlayer::Ready, i);
    QVERIFY(waitFor([&] { return game.server->isRunning(); }));
    QVERIFY(waitFor([&] { return game.clients[0]->countdowns == QList<int>{3, 2, 1, 0}; }));
    QCOMPARE(game.server->getRules().getFieldsizeX(), 36);
    for (int slot = 0; slot < 3; ++slot) {
        QCOMPARE(game.player(slot)->status, int(GamePlayer::Playing));
        QCOMPARE(game.player(slot)->currentBlock->x, (12 * slot + 4) * 50);
    }
    QVERIFY(game.server->isLoopRunning());
    QCOMPARE(game.server->getRules().getTicks(), 0);
}

void ServerFlow::startRequestWhileRunningIsIgnored()
{
    FlowGame game;
    QVERIFY(game.join());
    QVERIFY(game.play());
    game.tick(5);
    const GameBlock *block = game.player(0)->currentBlock;
    // Everybody Ready again (a client may claim it) must not start a new game.
    game.clients[0]->announce(QStringLiteral("p0"), GamePlayer::Ready, 0);
    QVERIFY(waitFor([&] { return game.clients[0]->lists.size() >= 4; }));
    game.server->processPlayerStart(0);
    QCOMPARE(game.player(0)->currentBlock, block);
    QCOMPARE(game.player(0)->status, int(GamePlayer::Playing));
    QCOMPARE(game.server->getRules().getTicks(), 5);
    QCOMPARE(game.server->getRules().getLastBlockId(), 2);
    QVERIFY(!game.server->isCountingDown());
}

void ServerFlow::inputOfTheWrongSizeIsIgnored()
{
    FlowGame game;
    QVERIFY(game.join());
    QVERIFY(game.play());
    Server &server = *game.server;
    server.processPlayerInput(0, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    server.processPlayerInput(0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    server.processPlayerInput(0, {});
    for (int k = 0; k < GamePlayer::inputActionCount; ++k)
        QCOMPARE(game.player(0)->input[k], 0);
    server.processPlayerInput(0, {1, 0, 0, 0, 0, 9, 9, 9, 9, 9});
    QCOMPARE(game.player(0)->input[0], 1);
    // Connection 7 has no seat; nobody else's counters change.
    server.processPlayerInput(7, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    QCOMPARE(game.player(0)->input[0], 1);
    QCOMPARE(game.player(0)->input[1], 0);
}

void ServerFlow::pauseAndResumeByTwoConnections()
{
    FlowGame game;
    QVERIFY(game.join() && game.join());
    QVERIFY(game.play());
    Server &server = *game.server;
    game.tick();

    server.processPlayerPause(0);
    QVERIFY(server.isPaused());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Paused));
    QVERIFY(!server.isLoopRunning());
    server.processPlayerPause(1);
    QCOMPARE(server.getPausedCount(), 2);

    const int y = game.y(0);
    game.tick(5);
    QCOMPARE(game.y(0), y);

    server.processPlayerPause(0); // the first resumes; the second still holds the game
    QCOMPARE(game.player(0)->status, int(GamePlayer::Playing));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Paused));
    QCOMPARE(server.getPausedCount(), 1);
    QVERIFY(server.isPaused());
    QVERIFY(!server.isCountingDown());

    server.processPlayerPause(1);
    QCOMPARE(server.getPausedCount(), 0);
    QVERIFY(server.isCountingDown());
    QVERIFY(server.isResumeCountdown());
    QVERIFY(server.isPaused());
    for (int i = 0; i < 3; ++i)
        server.updateCountDown();
    QVERIFY(!server.isCountingDown());
    QVERIFY(!server.isPaused());
    QVERIFY(server.isLoopRunning());
    game.tick();
    QCOMPARE(game.y(0), y - 1);
}

void ServerFlow::pauseOfBothLocalPlayers()
{
    FlowGame game;
    QVERIFY(game.join(2));
    QVERIFY(game.play());
    Server &server = *game.server;
    game.tick();
    server.processPlayerPause(0);
    QCOMPARE(game.player(0)->status, int(GamePlayer::Paused));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Paused));
    QCOMPARE(server.getPausedCount(), 1);
    server.processPlayerPause(0);
    QCOMPARE(game.player(1)->status, int(GamePlayer::Playing));
    QVERIFY(server.isCountingDown());
}

void ServerFlow::spectatorCannotStallResume()
{
    FlowGame game;
    QVERIFY(game.join());
    QVERIFY(game.play());
    Server &server = *game.server;
    // A newcomer watches.
    QVERIFY(game.join(1, GamePlayer::Ready));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Spectating));
    game.tick();
    server.processPlayerPause(0);
    server.processPlayerPause(0);
    QVERIFY(server.isCountingDown());
    server.processPlayerPause(1);
    server.processPlayerPause(5);
    QVERIFY(server.isCountingDown());
    QCOMPARE(game.player(1)->status, int(GamePlayer::Spectating));
    QCOMPARE(server.getPausedCount(), 0);
}

void ServerFlow::pauseDuringStartCountdownAbortsStart()
{
    FlowGame game;
    QVERIFY(game.join() && game.join());
    for (int i = 0; i < 2; ++i)
        game.clients[i]->announce(QStringLiteral("p%1").arg(i), GamePlayer::Ready, i);
    QVERIFY(waitFor([&] { return game.server->isRunning(); }));
    // No tick has run: the game is still starting.
    game.server->processPlayerPause(0);
    QVERIFY(!game.server->isRunning());
    QVERIFY(!game.server->isCountingDown());
    QVERIFY(!game.server->isLoopRunning());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Connected));
    QCOMPARE(game.player(1)->status, int(GamePlayer::Connected));
    QVERIFY(waitFor([&] { return game.clients[1]->restarts == QList<int>{-1}; }));
}

// Play begins with the count's 0, not with the first tick: a pause request
// that comes in between (the main loop's first tick is an hour away here)
// pauses the game like any later one; it does not call the start off. Its
// resume countdown, stopped by a player's message, leaves it paused too.
void ServerFlow::pauseBeforeTheFirstTickHoldsTheGame()
{
    const QString tcp = QStringLiteral("tcp");
    const QString spse = QStringLiteral("SPSE");
    FlowGame game(3600 * 1000);
    QVERIFY(game.join() && game.join());
    QVERIFY(game.play());
    Server &server = *game.server;
    QCOMPARE(server.getRules().getTicks(), 0);
    GameRecorder &second = *game.recorders[1];
    auto pauseOf = [](int id, int count) {
        return [=](const GameEvent &e) { return e.values == QList<int>{id, count}; };
    };

    game.clients[0]->tcp.sendPauseRequest(false);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(0, -1)));
    QVERIFY(server.isRunning());
    QVERIFY(server.isPaused());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Paused));

    game.clients[0]->tcp.sendPauseRequest(false);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(0, 3)));
    game.announce(*game.clients[1], GamePlayer::Connected);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(-1, -1)));
    QVERIFY(server.isRunning());
    QVERIFY(server.isPaused());
    QCOMPARE(game.clients[0]->restarts, QList<int>());

    second.clear();
    game.clients[0]->tcp.sendPauseRequest(false);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(0, -1)));
    game.clients[0]->tcp.sendPauseRequest(false);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(0, 3)));
    game.runCountdown();
    QVERIFY(!server.isPaused());
    const int y = game.y(0);
    game.tick();
    QCOMPARE(game.y(0), y - 1);
    QCOMPARE(game.clients[0]->restarts, QList<int>());
}

// What calls a countdown off comes over the clients' links: a newcomer, a
// player's message (a player says it is not ready) or a pause request. The
// start countdown is then aborted: the restart message with -1 on both links,
// everybody back in the lobby. The resume countdown stops and the game stays
// paused until a connection pauses and resumes again. The countdown's step
// is an hour: it can only have stopped because it was called off.
void ServerFlow::countdownCalledOff_data()
{
    QTest::addColumn<bool>("resume");
    QTest::addColumn<QString>("event");
    for (const bool resume : {false, true}) {
        for (const char *event : {"a newcomer", "a player's message", "a pause request"}) {
            QTest::addRow("%s countdown, %s", resume ? "resume" : "start", event)
                << resume << QString::fromLatin1(event);
        }
    }
}

void ServerFlow::countdownCalledOff()
{
    QFETCH(bool, resume);
    QFETCH(QString, event);
    const QString srst = QStringLiteral("SRST");
    const QString spse = QStringLiteral("SPSE");
    const QString tcp = QStringLiteral("tcp");
    const QString udp = QStringLiteral("udp");

    FlowGame game(3600 * 1000);
    QVERIFY(game.started);
    QVERIFY(game.join() && game.join());
    Server &server = *game.server;
    GameRecorder &first = *game.recorders[0];
    GameRecorder &second = *game.recorders[1];
    auto pauseOf = [](int id, int count) {
        return [=](const GameEvent &e) { return e.values == QList<int>{id, count}; };
    };
    if (resume) {
        QVERIFY(game.play());
        game.tick();
        // Client 0 pauses and resumes: the resume countdown begins.
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(first.waitFor(tcp, spse, pauseOf(0, -1)));
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(second.waitFor(tcp, spse, pauseOf(0, 3)));
        QVERIFY(server.isResumeCountdown());
    } else {
        for (const auto &client : game.clients)
            game.announce(*client, GamePlayer::Ready);
        for (GameRecorder *recorder : {&first, &second}) {
            for (const QString &link : {tcp, udp}) {
                QVERIFY(recorder->waitFor(link, QStringLiteral("SSRT"), [](const GameEvent &e) {
                    return e.values.value(2) == 3;
                }));
            }
        }
        QVERIFY(!server.isResumeCountdown());
    }
    QVERIFY(server.isCountingDown());
    const qsizetype listsBefore = game.clients[0]->lists.size();

    if (event == QLatin1String("a newcomer"))
        QVERIFY(game.join(1, GamePlayer::Ready));
    else if (event == QLatin1String("a player's message"))
        game.announce(*game.clients[1], GamePlayer::Connected);
    else
        game.clients[1]->tcp.sendPauseRequest(false);

    if (!resume) {
        for (GameRecorder *recorder : {&first, &second}) {
            for (const QString &link : {tcp, udp}) {
                QVERIFY2(recorder->waitFor(link, srst), qPrintable(link));
                QCOMPARE(recorder->of(link, srst).first().values, QList<int>{-1});
            }
        }
        QVERIFY(!server.isRunning());
        QVERIFY(!server.isCountingDown());
        QVERIFY(!server.isLoopRunning());
        const int seated = server.getLobby().seatedCount();
        QVERIFY(game.clients[0]->waitForList([seated](const PlayerList &list) {
            return list.status.count(int(GamePlayer::Connected)) == seated;
        }));
        // No pause notice follows the abort: one naming nobody would take a
        // client in its lobby to a paused game. Whatever the server sent
        // while handling the event is in before the answer to a later
        // message on the same link.
        const qsizetype lists = game.clients[1]->lists.size();
        game.announce(*game.clients[0], GamePlayer::Connected);
        QVERIFY(waitFor([&] { return game.clients[1]->lists.size() > lists; }));
        for (GameRecorder *recorder : {&first, &second}) {
            for (const QString &link : {tcp, udp})
                QCOMPARE(recorder->count(link, spse), 0);
        }
        return;
    }

    // The event was handled once its pause message is out. A pause request
    // is told in its connection's name; otherwise the players are told that
    // the game is paused again, in nobody's name, so that each keeps its own
    // status (both are playing) and anyone may pause and resume it.
    if (event == QLatin1String("a pause request")) {
        QVERIFY(first.waitFor(tcp, spse, pauseOf(1, -1)));
    } else {
        for (GameRecorder *recorder : {&first, &second})
            QVERIFY(recorder->waitFor(tcp, spse, pauseOf(-1, -1)));
        QVERIFY(game.clients[0]->lists.size() > listsBefore);
    }
    QVERIFY(!server.isCountingDown());
    QVERIFY(server.isPaused());
    QVERIFY(server.isRunning());
    QCOMPARE(first.count(tcp, srst) + second.count(tcp, srst), 0);

    // Whoever holds the game now resumes it (client 0 pauses first again):
    // a new resume countdown, and play goes on.
    const int holder = event == QLatin1String("a pause request") ? 1 : 0;
    first.clear();
    second.clear();
    if (holder == 0) {
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(second.waitFor(tcp, spse, pauseOf(0, -1)));
    }
    const int y = game.y(0);
    game.clients[holder]->tcp.sendPauseRequest(false);
    QVERIFY(second.waitFor(tcp, spse, pauseOf(holder, 3)));
    QVERIFY(server.isCountingDown());
    game.runCountdown();
    QVERIFY(second.waitFor(tcp, spse, pauseOf(holder, 0)));
    QVERIFY(!server.isPaused());
    QVERIFY(server.isLoopRunning());
    game.tick();
    QCOMPARE(game.y(0), y - 1);
}

// A player message that changes no seat (it seats nobody, comes from a
// spectator, or repeats what a player in the game holds) leaves a countdown
// alone, however often it comes: the count reaches 0 and play goes on. A
// message that does change a name or a colour stops it as before. Each
// message is sent three times, each one handled (its player list is out)
// before the next; the countdown's step is an hour, so only a message can
// have stopped it.
void ServerFlow::countdownOutlastsMessagesThatChangeNothing_data()
{
    QTest::addColumn<bool>("resume");
    QTest::addColumn<QString>("sender"); // "stranger", "spectator" or "player"
    QTest::addColumn<QString>("says");   // "as held", "ready", "new name", "new colour"
    QTest::addColumn<bool>("stops");

    QTest::newRow("start, a connection that seats nobody") << false << "stranger" << "as held"
                                                           << false;
    QTest::newRow("start, a player in the game") << false << "player" << "as held" << false;
    QTest::newRow("start, a player in the game still ready") << false << "player" << "ready"
                                                             << false;
    QTest::newRow("start, a player's new name") << false << "player" << "new name" << true;
    QTest::newRow("resume, a connection that seats nobody") << true << "stranger" << "as held"
                                                            << false;
    QTest::newRow("resume, a spectator") << true << "spectator" << "as held" << false;
    QTest::newRow("resume, a spectator says it is ready") << true << "spectator" << "ready"
                                                          << false;
    QTest::newRow("resume, a player in the game") << true << "player" << "as held" << false;
    QTest::newRow("resume, a spectator's new colour") << true << "spectator" << "new colour"
                                                      << true;
    QTest::newRow("resume, a player's new name") << true << "player" << "new name" << true;
}

void ServerFlow::countdownOutlastsMessagesThatChangeNothing()
{
    QFETCH(bool, resume);
    QFETCH(QString, sender);
    QFETCH(QString, says);
    QFETCH(bool, stops);
    const QString tcp = QStringLiteral("tcp");
    const QString spse = QStringLiteral("SPSE");
    const QString srst = QStringLiteral("SRST");
    const QString ssrt = QStringLiteral("SSRT");

    FlowGame game(3600 * 1000);
    QVERIFY(game.started);
    QVERIFY(game.join() && game.join());
    Server &server = *game.server;
    // A connection whose messages name nobody: it is in no list.
    TestClient stranger;
    QVERIFY(stranger.join(server.getPort()));
    stranger.announce({QString(), QString()}, {-1, -1}, {0, 0});
    QVERIFY(stranger.waitForList([](const PlayerList &) { return true; }));
    GameRecorder &first = *game.recorders[0];

    if (resume) {
        QVERIFY(game.play());
        game.tick();
        QVERIFY(game.join(1, GamePlayer::Connected));
        QCOMPARE(game.player(2)->status, int(GamePlayer::Spectating));
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(first.waitFor(tcp, spse, [](const GameEvent &e) {
            return e.values == QList<int>{0, -1};
        }));
        game.clients[0]->tcp.sendPauseRequest(false);
        QVERIFY(first.waitFor(tcp, spse, [](const GameEvent &e) {
            return e.values == QList<int>{0, 3};
        }));
        QVERIFY(server.isResumeCountdown());
    } else {
        for (const auto &client : game.clients)
            game.announce(*client, GamePlayer::Ready);
        QVERIFY(first.waitFor(tcp, ssrt, [](const GameEvent &e) { return e.values[2] == 3; }));
        QVERIFY(!server.isResumeCountdown());
    }
    QVERIFY(server.isCountingDown());
    first.clear();

    TestClient &from = sender == QLatin1String("stranger")    ? stranger
                       : sender == QLatin1String("spectator") ? *game.clients[2]
                                                              : *game.clients[1];
    const GamePlayer *seated =
        server.getLobby().player(server.getLobby().playerSlot(from.clientId, 0));
    QCOMPARE(seated == nullptr, sender == QLatin1String("stranger"));
    QString name = seated ? seated->name : QString();
    int color = seated ? seated->color : -1;
    int status = seated ? seated->status : 0;
    if (says == QLatin1String("ready"))
        status = GamePlayer::Ready;
    else if (says == QLatin1String("new name"))
        name += QLatin1String("x");
    else if (says == QLatin1String("new colour"))
        color = (color + 1) % 6;

    for (int i = 0; i < 3; ++i) {
        const qsizetype lists = game.clients[0]->lists.size();
        from.announce({name, QString()}, {color, -1}, {status, 0});
        QVERIFY(waitFor([&] { return game.clients[0]->lists.size() > lists; }));
        QCOMPARE(server.isCountingDown(), !stops);
        if (stops)
            break;
    }

    if (stops) {
        if (resume) {
            QVERIFY(first.waitFor(tcp, spse, [](const GameEvent &e) {
                return e.values == QList<int>{-1, -1};
            }));
            QVERIFY(server.isPaused());
        } else {
            QVERIFY(first.waitFor(tcp, srst));
            QVERIFY(!server.isRunning());
        }
        return;
    }
    game.runCountdown();
    QVERIFY(!server.isCountingDown());
    QVERIFY(server.isRunning());
    QVERIFY(!server.isPaused());
    QVERIFY(server.isLoopRunning());
    if (resume)
        QVERIFY(first.waitFor(tcp, spse, [](const GameEvent &e) {
            return e.values == QList<int>{0, 0};
        }));
    else
        QVERIFY(first.waitFor(tcp, ssrt, [](const GameEvent &e) { return e.values[2] == 0; }));
    // Nothing stopped or called off the count on the way.
    for (const GameEvent &e : first.of(tcp, spse))
        QVERIFY2(e.values.value(0) >= 0, "a pause notice naming nobody");
    QCOMPARE(first.count(tcp, srst), 0);
    for (int slot = 0; slot < 2; ++slot)
        QCOMPARE(game.player(slot)->status, int(GamePlayer::Playing));
}

void ServerFlow::restartEndsTheGame()
{
    FlowGame game;
    QVERIFY(game.join() && game.join());
    QVERIFY(game.play());
    game.tick(3);
    game.server->processPlayerRestart(7); // no seat: ignored
    QVERIFY(game.server->isRunning());
    game.server->processPlayerRestart(1);
    QVERIFY(!game.server->isRunning());
    QVERIFY(!game.server->isLoopRunning());
    QCOMPARE(game.player(0)->status, int(GamePlayer::Connected));
    // The grid no longer points at the destroyed ground block.
    QVERIFY(!game.server->getRules().getGround());
    for (int c = 0; c < gridColumns; ++c) {
        for (int r = 0; r < gridRows; ++r)
            QVERIFY(!game.server->getRules().cell(c, r));
    }
}

void ServerFlow::tickScheduleCatchesUpAfterALateTick()
{
    // Each tick notes when it ran and in which pass of the event loop: ticks
    // of one pass were run at once. The checks read these notes, not the
    // time the test itself got the processor back, so a loaded machine only
    // makes every tick later.
    struct Run
    {
        qint64 at;
        int pass;
    };
    QObject owner;
    QElapsedTimer clock;
    std::vector<Run> runs;
    int pass = 0;
    bool passOpen = false;
    TickSchedule schedule(&owner, [&] {
        if (!passOpen) {
            ++pass;
            passOpen = true;
            QTimer::singleShot(0, &owner, [&passOpen] { passOpen = false; });
        }
        runs.push_back({clock.nsecsElapsed(), pass});
    });
    const qint64 interval = Timing().tick;
    const qint64 ms = 1000000;
    // Started after the schedule's own clock: nothing seen here is early.
    schedule.start(int(interval));
    clock.start();
    // The event loop is held up for 90 ms, as by a slow tick: four and a half
    // ticks fall due meanwhile. They are run as soon as it goes on, and the
    // later ticks keep their times.
    qint64 stallStart = -1;
    qint64 stallEnd = -1;
    QTimer::singleShot(100, [&] {
        stallStart = clock.nsecsElapsed();
        while (clock.nsecsElapsed() - stallStart < 90 * ms) {
        }
        stallEnd = clock.nsecsElapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(stallEnd >= 0 && !runs.empty() && runs.back().at > stallEnd &&
                                 runs.size() >= 20,
                             20000);
    schedule.stop();
    const std::vector<Run> seen = runs;

    // Never early: tick n runs at n intervals or later (the timer is armed to
    // the nearest millisecond; the schedule then runs a tick due a hair later).
    for (size_t i = 0; i < seen.size(); ++i) {
        QVERIFY2(seen[i].at >= qint64(i + 1) * interval * ms - ms,
                 qPrintable(QStringLiteral("tick %1 at %2 ms").arg(i + 1).arg(seen[i].at / ms)));
    }
    // Each pass runs every tick due when it began, up to the catch-up limit;
    // beyond it those ticks are given up (a pass never runs early ones: see
    // above). So the pass that ended the stall ran all that fell due during
    // it, and the ticks after it kept their times. A pass is taken to begin
    // with its first tick, which may lie past the next tick's time (one less
    // due); the ticks given up are counted as the schedule would, which may be
    // one too many for each such pass (fewer due after it).
    qint64 givenUp = 0;
    bool stallPassSeen = false;
    for (size_t first = 0; first < seen.size();) {
        size_t end = first;
        while (end < seen.size() && seen[end].pass == seen[first].pass)
            ++end;
        const qint64 ran = qint64(end - first);
        qint64 due = seen[first].at / (interval * ms) - qint64(first) - givenUp;
        if (!stallPassSeen && seen[first].at > stallEnd) {
            stallPassSeen = true;
            // All due at the stall's end: known exactly.
            qint64 before = 0;
            while (before < qint64(seen.size()) && seen[size_t(before)].at < stallStart)
                ++before;
            const qint64 fellDue = stallEnd / (interval * ms) - before;
            QVERIFY2(fellDue >= 4, qPrintable(QString::number(fellDue)));
            QVERIFY2(ran >= std::min(fellDue - givenUp, TickSchedule::maxCatchUpTicks),
                     qPrintable(QStringLiteral("%1 ticks at once at %2 ms after the stall")
                                    .arg(ran)
                                    .arg(seen[first].at / ms)));
        }
        QVERIFY2(ran >= std::min(due, TickSchedule::maxCatchUpTicks) - 1,
                 qPrintable(QStringLiteral("%1 ticks at once at %2 ms, %3 due")
                                .arg(ran)
                                .arg(seen[first].at / ms)
                                .arg(due)));
        if (due > TickSchedule::maxCatchUpTicks)
            givenUp += due - TickSchedule::maxCatchUpTicks;
        first = end;
    }
    QVERIFY(stallPassSeen);

    // Stopped: no tick more.
    QTest::qWait(int(2 * interval));
    QCOMPARE(runs.size(), seen.size());
}

// An error of a connection that has gone never removes a newer one that got
// its client id: connections are told apart by their record's serial. Until
// the error is handled, the id stays held.
void ServerFlow::staleLinkErrorsAreDropped_data()
{
    QTest::addColumn<quint64>("reported");
    QTest::addColumn<quint64>("current");
    QTest::addColumn<bool>("acted");
    QTest::newRow("the connection that failed") << quint64(7) << quint64(7) << true;
    QTest::newRow("the id is nobody's now") << quint64(7) << quint64(0) << true;
    QTest::newRow("the link's own failure") << quint64(0) << quint64(9) << true;
    QTest::newRow("another connection has the id now") << quint64(7) << quint64(9) << false;
}

void ServerFlow::staleLinkErrorsAreDropped()
{
    QFETCH(quint64, reported);
    QFETCH(quint64, current);
    QFETCH(bool, acted);
    LinkErrors errors;
    errors.raise(2);
    errors.raise(2);
    errors.raise(-1);
    QVERIFY(errors.holds(2));
    QVERIFY(!errors.holds(-1));
    QCOMPARE(errors.settle(2, reported, current), acted);
    QVERIFY(errors.holds(2));
    errors.settle(2, reported, current);
    QVERIFY(!errors.holds(2));
}

QTEST_GUILESS_MAIN(ServerFlow)
#include "tst_serverflow.moc"
