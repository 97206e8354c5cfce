// The life of one game: start, countdowns, pause and resume, restart, the end
// and the snapshot that a late joiner receives.
#include "server/Server.h"

#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"

#include <QMutexLocker>

namespace {

// The first countdown message carries 3, and each timer step then sends 2, 1 and finally 0, at
// which the game starts or resumes.
constexpr int countdownSteps = 3;
// Spawn cell of a seated player's first block: row 25, and column 4 within that player's own strip
// of columnsPerPlayer columns.
constexpr int startRow = 25;
constexpr int startColumnOffset = 4;

// Snapshot cell codes: 7 is an empty cell, colour + 1 a landed box.
constexpr char emptyCellPair = 0x77;
constexpr int emptyCell = 7;

// A null player counts as not in the game; only Playing and Paused count as in it.
bool isPlayingOrPaused(const GamePlayer *player)
{
    return player &&
           (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused);
}

} // namespace

// Nothing changes unless the asking connection holds a seat and every seated player is Ready; a
// single player who is not Ready, or an empty table, leaves everything as it was.
void Server::processPlayerStart(int connId)
{
    // A running game (countdown included) is never started over.
    if (running)
        return;
    const int ownSlot = playerSlot(connId, 0);
    if (ownSlot < 0 || ownSlot >= slotCount || !players[ownSlot])
        return;

    int seated = 0;
    for (const GamePlayer *player : players) {
        if (!player)
            continue;
        if (player->status != GamePlayer::Ready)
            return;
        ++seated;
    }
    if (seated == 0)
        return;

    // The field grows with the table: three seated players make a field three times
    // columnsPerPlayer wide.
    fieldsizeX = columnsPerPlayer * seated;
    // Start columns follow the order among the seated players, not the slots.
    int k = 0;
    for (GamePlayer *player : players) {
        if (!player)
            continue;
        player->status = GamePlayer::Playing;
        // The second seated player (k = 1), even when in slot 3, starts at column columnsPerPlayer
        // + 4, row 25.
        player->setStartPosition(columnsPerPlayer * k + startColumnOffset, startRow);
        ++k;
    }

    // The countdown timer is armed before startGame sets running, but it cannot fire before this
    // call returns, so its first step already sees running set.
    sendPlayerList();
    startCountDown(false, connId);
    startGame();
}

// The first step is sent at once and the rest comes from updateCountDown every countdownStep; a
// resume goes out on TCP only, as a pause message with the count, while a start goes on both links
// with the field width.
void Server::startCountDown(bool resume, int connId)
{
    countdownResume = resume;
    countdown = countdownSteps;
    countdownConnId = connId;
    if (resume) {
        tcpLink->sendGamePause(true, connId, countdown);
    } else {
        tcpLink->sendGameStart(true, connId, fieldsizeX, countdown);
        udpLink->sendGameStart(true, connId, fieldsizeX, countdown);
    }
    countdownTimer.start(config.timing.countdownStep);
}

void Server::updateCountDown()
{
    // Stops the timer when the game ended meanwhile or the count is already spent.
    if (!running || countdown <= 0) {
        countdownTimer.stop();
        return;
    }
    --countdown;
    if (countdownResume) {
        tcpLink->sendGamePause(true, countdownConnId, countdown);
    } else {
        tcpLink->sendGameStart(true, countdownConnId, fieldsizeX, countdown);
        udpLink->sendGameStart(true, countdownConnId, fieldsizeX, countdown);
    }
    // Only the step that reaches 0 goes on: the game clock and the main loop start, or the pause
    // is lifted.
    if (countdown > 0)
        return;

    countdownTimer.stop();
    if (countdownResume) {
        setPaused(false);
    } else {
        gameClock.start();
        startMainLoop();
    }
}

// Only a real change touches the clock and the loop: resuming restarts the game clock, pausing
// first adds its elapsed time to playMillis. runMillis is reset in every case, also when nothing
// changed.
void Server::setPaused(bool pause)
{
    if (paused && !pause) {
        gameClock.start();
        startMainLoop();
    } else if (!paused && pause) {
        if (gameClock.isValid())
            playMillis += gameClock.elapsed();
        stopMainLoop();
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
    const int slot0 = playerSlot(connId, 0);
    if (slot0 < 0 || slot0 >= slotCount || !hasBlocksInGame(players[slot0]))
        return;

    countdownTimer.stop();
    // ticks still at 0, as startGame left it, marks the start countdown.
    if (ticks == 0) {
        // Asked during the start countdown: the start is called off.
        tcpLink->sendGameRestart(true, -1);
        udpLink->sendGameRestart(true, -1);
        endGame();
        return;
    }

    // Both local players of the connection flip together, guided by player 0: Playing becomes
    // Paused, any other status becomes Playing.
    GamePlayer *player0 = players[slot0];
    const int newStatus =
        player0->status == GamePlayer::Playing ? GamePlayer::Paused : GamePlayer::Playing;
    player0->status = newStatus;
    const int slot1 = playerSlot(connId, 1);
    if (slot1 >= 0 && slot1 < slotCount && players[slot1])
        players[slot1]->status = newStatus;

    // Counted from the statuses rather than kept as a running sum, so that a
    // status a client claimed for itself can never leave the count off by one
    // and let one connection release another's pause.
    QList<int> holding;
    for (const GamePlayer *player : players) {
        if (hasBlocksInGame(player) && player->status == GamePlayer::Paused &&
            !holding.contains(player->connId))
            holding.append(player->connId);
    }
    // Connections 0 and 2 with paused players give pausedCount 2, and it reaches 0 only when both
    // have resumed.
    pausedCount = int(holding.size());

    assignColors();
    sendPlayerList();
    // While any connection holds the game, the pause message carries -1 as its count; when none
    // does, the resume countdown runs in this connection's name and setPaused(false) waits for its
    // end.
    if (pausedCount > 0) {
        tcpLink->sendGamePause(true, connId, -1);
        setPaused(true);
    } else {
        startCountDown(true, connId);
    }
}

// Any seated connection may end the running game, playing or not; the restart message names it.
void Server::processPlayerRestart(int connId)
{
    if (!running)
        return;
    const int slot0 = playerSlot(connId, 0);
    if (slot0 < 0 || slot0 >= slotCount || !players[slot0])
        return;
    tcpLink->sendGameRestart(true, connId);
    udpLink->sendGameRestart(true, connId);
    endGame();
}

GameBlock *Server::makeRandomBlock(int id, int color, int x, int y) const
{
    // Uses the configured draw sequence when one is set, otherwise GameBlock's default source.
    if (blockRandom)
        return new GameBlock(id, color, x, y, fieldsizeX, blockRandom);
    return new GameBlock(id, color, x, y, fieldsizeX);
}

void Server::startGame()
{
    log(tr("Game started."));

    paused = false;
    running = true;
    pausedCount = 0;
    ticks = 0;
    level = 1;
    score = 0;
    lines = 0;
    stackHeight = 0;
    clearGrid();
    rowFill.fill(0);
    lastBlockId = 0;

    // The ground block takes id 0, which the reset of lastBlockId keeps free: player blocks are
    // numbered from 1.
    delete groundBlock;
    groundBlock = new GameBlock(0, 0, 0, fieldsizeX);
    udpLink->sendNewBlock(true, groundBlock);

    QList<GameBlock *> started;
    for (int s = 0; s < slotCount; ++s) {
        GamePlayer *player = players[s];
        if (!isPlayingOrPaused(player))
            continue;
        player->resetInput(true);
        player->inputDelay = -1;

        // nextBlock is deleted only when it is a different object from currentBlock, so one block
        // shared by both is not freed twice.
        if (player->nextBlock != player->currentBlock)
            delete player->nextBlock;
        player->nextBlock = nullptr;
        delete player->currentBlock;
        // Each player takes two consecutive ids, current block first: with slots 0 and 2 playing
        // they get 1, 2 and 3, 4.
        const int id = ++lastBlockId;
        player->currentBlock = makeRandomBlock(
            id, player->color, player->startColumn * unitsPerCell, player->startRow * unitsPerCell);
        // The next block waits off the field at parkedBlockStep times slot + 1 on both axes, a
        // spot that differs for every slot.
        const int park = parkedBlockStep * (s + 1);
        const int nextId = ++lastBlockId;
        player->nextBlock = makeRandomBlock(nextId, player->color, park, park);

        udpLink->sendNewBlock(true, player->currentBlock);
        udpLink->sendNewBlock(true, player->nextBlock);
        started.append(player->currentBlock);
    }
    // One move message carries all the started blocks, together with the active block id of every
    // local player.
    udpLink->sendMoveBlocks(false, started, activeBlockIds());

    playMillis = 0;
    runMillis = 0;
}

void Server::endGame()
{
    log(tr("Game ended."));

    running = false;
    paused = false;
    pausedCount = 0;
    // Stopping the countdown here also covers a start that is called off during it.
    countdownTimer.stop();
    delete groundBlock;
    groundBlock = nullptr;
    // The grid must not keep pointing at the ground block just destroyed.
    clearGrid();

    // Playing, paused and watching players return to the lobby as Connected; every other status is
    // kept.
    for (GamePlayer *player : players) {
        if (player &&
            (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused ||
             player->status == GamePlayer::Spectating))
            player->status = GamePlayer::Connected;
    }

    assignColors();
    sendPlayerList();
    stopMainLoop();
}

// 3,725,000 ms gives 3725 s, shown as 01:02:05; negative input shows 00:00:00.
QString Server::formatPlayTime(qint64 millis)
{
    // Hours keep counting past 23: a long game must not wrap to "00".
    const qint64 seconds = qMax<qint64>(0, millis) / 1000;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

// Two cells per byte, the even column in the high nibble: columns × fieldRows cells give half as
// many bytes, all empty at first. Boxes past the last column, left of the first or at or below
// fieldRows are skipped.
QByteArray Server::fieldText() const
{
    // Clamped so that a field width beyond gridColumns never reaches past the grid.
    const int columns = qBound(0, fieldsizeX, int(gridColumns));
    QByteArray field(columns * fieldRows / 2, emptyCellPair);
    if (!groundBlock || columns == 0)
        return field;
    for (const GameBox *box : groundBlock->boxes) {
        const int column = GameGrid::toColumn(columns, groundBlock->boxX(box));
        const int row = GameGrid::toRow(groundBlock->boxY(box));
        if (column < 0 || column >= columns || row >= fieldRows)
            continue;
        // Only bytes from 0x11 to 0x77: never zero, never a space.
        const int code =
            box->color >= 0 && box->color < playerColorCount ? box->color + 1 : emptyCell;
        // With 10 columns, row 1 column 3 is cell 13, the low nibble of byte 6.
        char &pair = field[(row * columns + column) / 2];
        if (column % 2 == 0)
            pair = char((code << 4) | (pair & 0x0f));
        else
            pair = char((pair & 0xf0) | code);
    }
    return field;
}

void Server::sendGameState(int connId)
{
    // The lock keeps a tick from changing the field or the blocks while the snapshot is built.
    QMutexLocker locker(&mutex);

    const QByteArray field = fieldText();
    QList<GameBlock *> blocks;
    for (GamePlayer *player : players) {
        if (!hasBlocksInGame(player))
            continue;
        blocks.append(player->currentBlock);
        blocks.append(player->nextBlock);
    }
    // Play time so far: the finished stretches plus the current one.
    const QString playTime = formatPlayTime(playMillis + runMillis);

    tcpLink->sendGameState(true, connId, fieldsizeX, paused, score, playTime, field, blocks);
    udpLink->sendGameState(true, connId, fieldsizeX, paused, score, playTime, field, blocks);
}
