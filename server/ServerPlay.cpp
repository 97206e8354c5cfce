// What the server does with players and games: the lobby's events, the start
// and resume countdowns, pause, restart and the end, the snapshot that a late
// joiner receives, and the messages of each tick. The lobby and the rules
// decide; this sends what they say on the links.
#include "server/Server.h"

#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"
#include "server/StatsUploader.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr int countdownSteps = 3;
constexpr int inputCounterCount = Lobby::localPlayers * GamePlayer::inputActionCount;

bool validConnId(int connId)
{
    return connId >= 0 && connId < Server::slotCount;
}

} // namespace

// --- players ---

int Server::announcedPlayers(int connId) const
{
    const ConnectionInfo *info = tcpLink->findConnection(tcpLink->connIdOfClient(connId));
    if (!info || !tcpLink->isEstablished(info->getConnId()))
        return 0;
    return qBound(0, info->getPlayerCount(), Lobby::localPlayers);
}

void Server::offerPlayers(int connId, const QStringList &names, const QList<int> &colors,
                          const QList<int> &status)
{
    if (!validConnId(connId))
        return;
    playerGate.offer(connId, tcpLink->serialOfClient(connId), {names, colors, status});
}

void Server::updatePlayers(int connId, QStringList names, QList<int> colors, QList<int> statusInt)
{
    if (!validConnId(connId))
        return;
    // A connection gets no more seats than its hello announced.
    const Lobby::Update update =
        lobby.update(connId, names, colors, statusInt, announcedPlayers(connId), running);
    for (const QString &name : update.joined)
        log(tr("New player '%2' at #%3.").arg(name, QString::number(connId)));

    lobby.assignColors();
    sendPlayerList();
    if (!update.joined.isEmpty() && running)
        sendGameState(connId);
    // A message that changes nothing leaves a countdown alone: repeated, it
    // would otherwise hold the game for good, even from a connection that
    // seats nobody or only watches.
    if (update.changed || !countdownTimer.isActive())
        checkAllReady();
}

void Server::sendPlayerList()
{
    const Lobby::List list = lobby.list();
    tcpLink->sendPlayerlist(true, list.clientIds, list.names, list.colors, list.status);
}

void Server::checkAllReady()
{
    const int lastConnId = lobby.readyConnection();
    if (lastConnId >= 0) {
        processPlayerStart(lastConnId);
        return;
    }
    if (countdownTimer.isActive()) {
        countdownTimer.stop();
        if (!countdownResume) {
            abortGame();
        } else {
            // A stopped resume countdown leaves the game paused with nobody
            // holding it: the players are told, naming nobody, so that each
            // keeps its own status and anyone may pause and resume from here.
            tcpLink->sendGamePause(true, -1, -1);
        }
    }
}

void Server::processPlayerDisconnect(int connId)
{
    // A negative id would close every connection of the links.
    if (connId < 0)
        return;
    QMutexLocker locker(&mutex);
    log(tr("Players at #%2 disconnected.").arg(connId));
    playerGate.forget(connId);
    chatLimit.forget(connId);

    QList<GamePlayer *> removed;
    QList<GameBlock *> movedBlocks;
    bool heldPause = false;
    for (int j = 0; j < Lobby::localPlayers; ++j) {
        const int slot = lobby.playerSlot(connId, j);
        GamePlayer *player = lobby.player(slot);
        if (!player)
            continue;
        heldPause = heldPause || (paused && player->status == GamePlayer::Paused);
        // Its blocks leave the field for parking places of their own.
        if (GameBlock *block = player->currentBlock) {
            rules.releaseCells(block);
            const int park = -(slot + 1) * 5000;
            block->setPosition(park, park, block->rotation);
            movedBlocks.append(block);
            if (GameBlock *next = player->nextBlock) {
                next->setPosition(park, park, next->rotation);
                movedBlocks.append(next);
            }
        }
        removed.append(lobby.take(connId, j));
    }

    tcpLink->disconnectClient(connId, false);
    udpLink->disconnectClient(connId, false);
    lobby.assignColors();
    sendPlayerList();
    const bool playersRemain = std::any_of(lobby.players().cbegin(), lobby.players().cend(),
                                           GameRules::isInGame);
    // Its pause is lifted only now: a list sent while its players were still
    // seated would name them after the notice of their kick or leave, and
    // the others would read that they joined again. With nobody left in the
    // game there is nothing to resume: the game ends below, and a resume
    // countdown first would have the watchers read that a start was called off.
    if (heldPause && playersRemain)
        settlePause(connId, false);
    if (!movedBlocks.isEmpty())
        udpLink->sendMoveBlocks(false, movedBlocks, lobby.activeBlockIds());
    qDeleteAll(removed);

    if (!running) {
        checkAllReady();
        return;
    }
    if (playersRemain)
        return;
    abortGame();
    checkAllReady();
}

void Server::processPlayerKick(int, int id)
{
    // The link reports kicks from the host link only; the id still comes off
    // the wire, and a negative one would mean "everybody" further down.
    if (id < 0)
        return;
    tcpLink->sendKickNotice(true, id);
    udpLink->sendKickNotice(true, id);
    processPlayerDisconnect(id);
}

void Server::processMessage(int connId, int playerNr, QString message)
{
    // Negative player numbers are the server's own notices: a chat line from
    // a local player without a seat would pass for one, so it is dropped.
    const int slot = lobby.playerSlot(connId, playerNr);
    if (slot < 0)
        return;
    switch (chatLimit.check(connId, tcpLink->serialOfClient(connId), limitClock.elapsed())) {
    case ConnectionRateLimit::Allowed:
        udpLink->relayChatMessage(true, slot, message);
        break;
    case ConnectionRateLimit::FirstDropped:
        log(tr("Chat from #%2 is coming too fast: lines are dropped.").arg(connId));
        break;
    case ConnectionRateLimit::Dropped:
        break;
    }
}

void Server::processPlayerInput(int connId, QList<int> input)
{
    if (!running || paused)
        return;
    // A client always sends ten counters; anything else is not ours.
    if (input.size() != inputCounterCount)
        return;
    for (int j = 0; j < Lobby::localPlayers; ++j) {
        GamePlayer *player = lobby.player(lobby.playerSlot(connId, j));
        if (!player)
            continue;
        for (int k = 0; k < GamePlayer::inputActionCount; ++k)
            player->input[k] = input[GamePlayer::inputActionCount * j + k];
    }
}

// --- a game ---

void Server::processPlayerStart(int connId)
{
    // A running game (countdown included) is never started over.
    if (running)
        return;
    if (!lobby.player(lobby.playerSlot(connId, 0)))
        return;
    if (lobby.seatedCount() == 0 || lobby.readyConnection() < 0)
        return;

    lobby.startPlaying();
    const GameRules::Start start = rules.start(lobby.players());
    sendPlayerList();
    startCountDown(false, connId);
    startGame(start);
}

void Server::startGame(const GameRules::Start &start)
{
    log(tr("Game started."));
    paused = false;
    running = true;
    pausedCount = 0;
    for (GameBlock *block : start.announced)
        udpLink->sendNewBlock(true, block);
    udpLink->sendMoveBlocks(false, start.falling, lobby.activeBlockIds());
    playMillis = 0;
    runMillis = 0;
}

void Server::startCountDown(bool resume, int connId)
{
    countdownResume = resume;
    countdown = countdownSteps;
    countdownConnId = connId;
    if (resume) {
        tcpLink->sendGamePause(true, connId, countdown);
    } else {
        tcpLink->sendGameStart(true, connId, rules.getFieldsizeX(), countdown);
        udpLink->sendGameStart(true, connId, rules.getFieldsizeX(), countdown);
    }
    countdownTimer.start(config.timing.countdownStep);
}

void Server::updateCountDown()
{
    if (!running || countdown <= 0) {
        countdownTimer.stop();
        return;
    }
    --countdown;
    if (countdownResume) {
        tcpLink->sendGamePause(true, countdownConnId, countdown);
    } else {
        tcpLink->sendGameStart(true, countdownConnId, rules.getFieldsizeX(), countdown);
        udpLink->sendGameStart(true, countdownConnId, rules.getFieldsizeX(), countdown);
    }
    if (countdown > 0)
        return;

    countdownTimer.stop();
    if (countdownResume) {
        setPaused(false);
    } else {
        gameClock.start();
        schedule.start(config.timing.tick);
    }
}

void Server::setPaused(bool pause)
{
    if (paused && !pause) {
        gameClock.start();
        schedule.start(config.timing.tick);
    } else if (!paused && pause) {
        if (gameClock.isValid())
            playMillis += gameClock.elapsed();
        schedule.stop();
    }
    paused = pause;
    runMillis = 0;
}

void Server::processPlayerPause(int connId)
{
    if (!running)
        return;
    // Only a connection that takes part in the game may hold it or let it go:
    // anyone else (a spectator, a stranger) must not even stop a countdown.
    GamePlayer *player0 = lobby.player(lobby.playerSlot(connId, 0));
    if (!GameRules::hasBlocksInGame(player0))
        return;

    // Asked during the start countdown, the start is called off. Play begins
    // with the count's 0, before the main loop's first tick: from then on a
    // request pauses the game.
    const bool starting = countdownTimer.isActive() && !countdownResume;
    countdownTimer.stop();
    if (starting) {
        abortGame();
        return;
    }

    const int newStatus =
        player0->status == GamePlayer::Playing ? GamePlayer::Paused : GamePlayer::Playing;
    player0->status = newStatus;
    if (GamePlayer *player1 = lobby.player(lobby.playerSlot(connId, 1)))
        player1->status = newStatus;

    lobby.assignColors();
    sendPlayerList();
    settlePause(connId, newStatus == GamePlayer::Paused);
}

void Server::settlePause(int connId, bool holds)
{
    // Counted from the statuses rather than kept as a running sum, so that a
    // status a client claimed for itself can never leave the count off by one
    // and let one connection release another's pause.
    QList<int> holding;
    for (const GamePlayer *player : lobby.players()) {
        if (GameRules::hasBlocksInGame(player) && player->status == GamePlayer::Paused &&
            !holding.contains(player->connId))
            holding.append(player->connId);
    }
    pausedCount = int(holding.size());

    if (pausedCount > 0) {
        // The notice names the connection only when it now holds the game;
        // one that let go while others still hold it is named by nobody, or
        // its client would count itself paused again.
        tcpLink->sendGamePause(true, holds ? connId : -1, -1);
        setPaused(true);
    } else {
        startCountDown(true, connId);
    }
}

void Server::processPlayerRestart(int connId)
{
    if (!running)
        return;
    if (!lobby.player(lobby.playerSlot(connId, 0)))
        return;
    tcpLink->sendGameRestart(true, connId);
    udpLink->sendGameRestart(true, connId);
    endGame();
}

void Server::abortGame()
{
    tcpLink->sendGameRestart(true, -1);
    udpLink->sendGameRestart(true, -1);
    endGame();
}

void Server::endGame()
{
    log(tr("Game ended."));
    running = false;
    paused = false;
    pausedCount = 0;
    countdownTimer.stop();
    rules.end();
    lobby.backToLobby();
    lobby.assignColors();
    sendPlayerList();
    schedule.stop();
}

void Server::sendGameState(int connId)
{
    QMutexLocker locker(&mutex);

    const QByteArray field = rules.fieldText();
    const QList<GameBlock *> blocks = GameRules::blocksInGame(lobby.players());
    const QString playTime = GameRules::formatPlayTime(playMillis + runMillis);
    const int fieldsizeX = rules.getFieldsizeX();
    const int score = rules.getScore();

    tcpLink->sendGameState(true, connId, fieldsizeX, paused, score, playTime, field, blocks);
    udpLink->sendGameState(true, connId, fieldsizeX, paused, score, playTime, field, blocks);
}

// --- the main loop ---

void Server::mainLoop()
{
    QMutexLocker locker(&mutex);
    if (paused || !running || !rules.getGround())
        return;
    runMillis = gameClock.isValid() ? gameClock.elapsed() : 0;

    const GameRules::Tick tick = rules.tick(lobby.players());
    for (GameBlock *block : tick.newBlocks)
        udpLink->sendNewBlock(true, block);
    if (!tick.landed.empty())
        udpLink->sendMergeBlocks(true, tick.landedBlocks());
    if (!tick.moved.isEmpty())
        udpLink->sendMoveBlocks(false, tick.moved, lobby.activeBlockIds());

    if (tick.gameOver) {
        const qint64 playTime = playMillis + runMillis;
        const int score = rules.addPlayTime(playTime);
        const QString playTimeText = GameRules::formatPlayTime(playTime);
        tcpLink->sendGameOver(true, score, rules.getLines(), playTimeText);
        udpLink->sendGameOver(true, score, rules.getLines(), playTimeText);
        if (ranked) {
            QStringList names;
            for (const GamePlayer *player : lobby.players()) {
                if (GameRules::isInGame(player))
                    names.append(player->name);
            }
            uploader->upload(score, rules.getLines(), playTime, names);
        }
        endGame();
        return;
    }
    // Each block that a cleared row moved down goes out on its own, where it
    // was then.
    for (const GameRules::Shift &shift : tick.shifted) {
        GameBlock place(shift.blockId, -1, -1, shift.x, shift.y, shift.rotation,
                        rules.getFieldsizeX());
        udpLink->sendMoveBlocks(false, {&place}, lobby.activeBlockIds());
    }
}
