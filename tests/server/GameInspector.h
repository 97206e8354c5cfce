#pragma once

// Drives a Server's game without sockets: seats players, sets the field and
// the falling blocks, runs ticks by calling mainLoop() and reads the state.
// The server's links have no peers unless a test connects clients, so
// everything the server sends goes nowhere.

#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "server/Server.h"

#include <QStringList>

#include <memory>

class ServerInspector
{
public:
    explicit ServerInspector(Server &server) : s(server) {}

    static std::unique_ptr<Server> makeServer(const ServerConfig &config = ServerConfig())
    {
        return std::make_unique<Server>(QStringLiteral("test"), 0, 4, false, false, 4711, false,
                                        QStringLiteral("P"), config);
    }

    void setRandom(GameBlock::RandomSource source) { s.blockRandom = std::move(source); }

    // Every new block is a square in rotation 0: the draws are always 0.
    void fixRandom(quint32 value = 0)
    {
        s.blockRandom = [value] { return value; };
    }

    GamePlayer *seat(int slot, int connId, int localNr, int color, int status = GamePlayer::Ready)
    {
        auto *player =
            new GamePlayer(connId, QStringLiteral("p%1").arg(slot), color, false, status);
        delete s.players[slot];
        s.players[slot] = player;
        s.setPlayerSlot(connId, localNr, slot);
        return player;
    }

    // Seats n players (connection i in slot i), starts the game and ends the
    // countdown at once without starting the timers: ticks run only on tick().
    void startPlaying(int n)
    {
        fixRandom();
        for (int i = 0; i < n; ++i)
            seat(i, i, 0, i);
        s.processPlayerStart(n - 1);
        finishCountdown();
    }

    void finishCountdown()
    {
        s.countdownTimer.stop();
        s.countdown = 0;
        s.gameClock.start();
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            s.mainLoop();
    }

    // Replaces a player's falling block (keeping its id); it enters the grid
    // with its first move.
    void setBlock(int slot, int kind, int rotation, int x, int y)
    {
        GamePlayer *player = s.players[slot];
        const int id = player->currentBlock ? player->currentBlock->id : 100 + slot;
        forgetCells(player->currentBlock);
        delete player->currentBlock;
        player->currentBlock = new GameBlock(id, player->color, kind, x, y, rotation, s.fieldsizeX);
    }

    // Landed boxes from rows of text, top row first, the last row being row 0:
    // '.' is free, a digit a box of that colour, '#' a box of colour 0.
    void setGround(const QStringList &rows)
    {
        const int height = int(rows.size());
        for (int i = 0; i < height; ++i) {
            const int row = height - 1 - i;
            const QString &text = rows[i];
            for (int column = 0; column < text.size() && column < s.fieldsizeX; ++column) {
                const QChar c = text[column];
                if (c == QLatin1Char('.'))
                    continue;
                const int color = c.isDigit() ? c.digitValue() : 0;
                const int x = column * unitsPerCell;
                const int y = row * unitsPerCell;
                const int xs[4] = {x, x, x, x};
                const int ys[4] = {y, y, y, y};
                s.groundBlock->boxes.append(new GameBox(color, xs, ys, s.fieldsizeX));
                s.grid[column][row] = s.groundBlock;
                ++s.rowFill[row];
                s.stackHeight = std::max(s.stackHeight, row + 1);
            }
        }
    }

    // The lowest rows of the grid, top row first: '.' free, '#' the stack,
    // 'A' + slot a player's falling block, '?' any other block.
    QStringList field(int rows) const
    {
        QStringList result;
        for (int row = rows - 1; row >= 0; --row) {
            QString line;
            for (int column = 0; column < s.fieldsizeX; ++column)
                line.append(cellChar(s.grid[column][row]));
            result.append(line);
        }
        return result;
    }

    // Counters as a client sends them: ten, player 0's five first.
    void sendInput(int connId, const QList<int> &counters)
    {
        s.processPlayerInput(connId, counters);
    }

    // One more press of an action for a local player: its counter is raised
    // from what the server holds, as a client's cumulative counter would be.
    void press(int slot, int action)
    {
        GamePlayer *player = s.players[slot];
        QList<int> counters(10, 0);
        for (int j = 0; j < 2; ++j) {
            const int other = s.playerSlot(player->connId, j);
            if (other < 0 || !s.players[other])
                continue;
            for (int k = 0; k < GamePlayer::inputActionCount; ++k)
                counters[5 * j + k] = s.players[other]->input[k];
        }
        const int localNr = s.playerSlot(player->connId, 0) == slot ? 0 : 1;
        ++counters[5 * localNr + action];
        s.processPlayerInput(player->connId, counters);
    }

    bool moveBlock(GameBlock *block, int x, int y, int rotation, int slot)
    {
        return s.moveBlock(block, x, y, rotation, slot);
    }

    GamePlayer *player(int slot) const { return s.players[slot]; }
    GameBlock *current(int slot) const { return s.players[slot]->currentBlock; }
    GameBlock *ground() const { return s.groundBlock; }
    GameBlock *cell(int column, int row) const { return s.grid[column][row]; }
    int fieldsizeX() const { return s.fieldsizeX; }
    int score() const { return s.score; }
    int lines() const { return s.lines; }
    int stackHeight() const { return s.stackHeight; }
    int level() const { return s.level; }
    int ticks() const { return s.ticks; }
    bool running() const { return s.running; }
    bool paused() const { return s.paused; }
    int pausedCount() const { return s.pausedCount; }
    bool countdownActive() const { return s.countdownTimer.isActive(); }
    bool countdownResume() const { return s.countdownResume; }
    int countdown() const { return s.countdown; }
    bool loopActive() const { return s.mainLoopTimer.isActive(); }
    int lastBlockId() const { return s.lastBlockId; }
    void setPlayMillis(qint64 millis) { s.playMillis = millis; }
    void setTicks(int value) { s.ticks = value; }
    QByteArray fieldText() const { return s.fieldText(); }
    static QString formatPlayTime(qint64 millis) { return Server::formatPlayTime(millis); }

    ConnectionUdp *udpLink() const { return s.udpLink; }
    ConnectionSocketTcp *tcpLink() const { return s.tcpLink; }
    // What the queued handling of a player link's error does with it.
    void handleLinkError(ConnectionAbstract *link, int connId, quint64 serial,
                         ConnectionInterface::ConnectionError error)
    {
        s.handleLinkError(link, connId, serial, error);
    }
    void setAllReady()
    {
        for (GamePlayer *player : s.players) {
            if (player)
                player->status = GamePlayer::Ready;
        }
    }

    // The real tick schedule on the real timer.
    void startLoop() { s.startMainLoop(); }
    void stopLoop() { s.stopMainLoop(); }

    void start(int connId) { s.processPlayerStart(connId); }
    void pause(int connId) { s.processPlayerPause(connId); }
    void restart(int connId) { s.processPlayerRestart(connId); }
    void updateCountDown() { s.updateCountDown(); }
    void sendGameState(int connId) { s.sendGameState(connId); }

    Server &s;

private:
    QChar cellChar(const GameBlock *block) const
    {
        if (!block)
            return QLatin1Char('.');
        if (block == s.groundBlock)
            return QLatin1Char('#');
        for (int slot = 0; slot < Server::slotCount; ++slot) {
            if (s.players[slot] && s.players[slot]->currentBlock == block)
                return QChar(QLatin1Char('A').unicode() + slot);
        }
        return QLatin1Char('?');
    }

    void forgetCells(const GameBlock *block)
    {
        if (!block)
            return;
        for (auto &column : s.grid) {
            for (GameBlock *&cell : column) {
                if (cell == block)
                    cell = nullptr;
            }
        }
    }
};
