#pragma once

// A server in this process with real clients on loopback, for the tests of
// a game's flow: client k has client id k and its players sit in the next
// free slots, all with their own colour; every new block is a square in
// rotation 0. The main loop never ticks by itself (the test calls tick()),
// and the test may run a countdown through at once (runCountdown()) or let
// its timer do it. Each client has a recorder from before its hello.

#include "GameRecorder.h"

#include "server/Server.h"

#include <memory>
#include <vector>

namespace server_test {

class FlowGame
{
public:
    // A countdown step of an hour waits for the test; the short one of the
    // fast timing runs a countdown through by itself.
    explicit FlowGame(int countdownStep = support::fastTiming().countdownStep)
    {
        ServerConfig config;
        config.timing = support::fastTiming();
        config.timing.countdownStep = countdownStep;
        config.timing.tick = 3600 * 1000;
        config.blockRandom = [] { return 0u; };
        server = std::make_unique<Server>(QStringLiteral("flow"), 0, 4, false, false, -1, false,
                                          QStringLiteral("P"), config);
        started = server->start(QHostAddress::LocalHost);
    }

    // A client with one or two local players, seated; in the lobby with the
    // status given, or watching a running game.
    TestClient *join(int players = 1, int status = GamePlayer::Connected)
    {
        clients.push_back(std::make_unique<TestClient>());
        TestClient *client = clients.back().get();
        recorders.push_back(std::make_unique<GameRecorder>(*client));
        if (!client->join(server->getPort(), players))
            return nullptr;
        const int seated = server->getLobby().seatedCount();
        const QStringList names = players == 2 ? QStringList{name(seated), name(seated + 1)}
                                               : QStringList{name(seated), QString()};
        const QList<int> colors = {seated, players == 2 ? seated + 1 : -1};
        client->announce(names, colors, {status, players == 2 ? status : 0});
        if (!waitFor([&] { return server->getLobby().seatedCount() == seated + players; }))
            return nullptr;
        return client;
    }

    // Everybody ready; the start countdown runs to its end, the loop is on
    // and every client's links have been told (only then do they send what
    // belongs to a game, such as a pause request).
    bool play()
    {
        const auto zeros = [this] {
            int n = 0;
            for (const auto &recorder : recorders) {
                for (const QString &link : {QStringLiteral("tcp"), QStringLiteral("udp")}) {
                    for (const GameEvent &e : recorder->of(link, QStringLiteral("SSRT")))
                        n += e.values.value(2) == 0 ? 1 : 0;
                }
            }
            return n;
        };
        const int before = zeros();
        for (const auto &client : clients)
            announce(*client, GamePlayer::Ready);
        if (!waitFor([&] { return server->isRunning(); }))
            return false;
        runCountdown();
        const int links = 2 * int(clients.size());
        return server->isLoopRunning() && waitFor([&] { return zeros() == before + links; });
    }

    // The running countdown's remaining steps, as its timer would take them.
    void runCountdown()
    {
        for (int i = 0; i < 3 && server->isCountingDown(); ++i)
            server->updateCountDown();
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            server->mainLoop();
    }

    // A client's players as seated, with another status.
    void announce(TestClient &client, int status) const
    {
        QStringList names;
        QList<int> colors;
        QList<int> statuses;
        for (int j = 0; j < Lobby::localPlayers; ++j) {
            const GamePlayer *seated =
                server->getLobby().player(server->getLobby().playerSlot(client.clientId, j));
            names.append(seated ? seated->name : QString());
            colors.append(seated ? seated->color : -1);
            statuses.append(seated ? status : 0);
        }
        client.announce(names, colors, statuses);
    }

    const GamePlayer *player(int slot) const { return server->getLobby().player(slot); }
    int y(int slot) const { return player(slot)->currentBlock->y; }

    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::unique_ptr<GameRecorder>> recorders;
    bool started = false;

private:
    static QString name(int slot) { return QStringLiteral("p%1").arg(slot); }
};

} // namespace server_test
