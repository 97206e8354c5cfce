// Cost of one main-loop tick: a scripted four-player game on the 48-wide
// field, played in-process. Two variants: the game rules alone (a tick of
// GameRules: nothing is written) and the server's whole tick with four
// players connected on loopback (every movement, landing and new block is
// written to their links).
//
//   bench_tick                       Google Benchmark, with median and p99
//   bench_tick --ticks N [--peers]   N ticks, a summary line (for callgrind)
#include "network/ConnectionSocketAbstract.h"
#include "server/GameRules.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int players = 4;
const QHostAddress loopback(QHostAddress::LocalHost);

quint32 xorshift(quint32 &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Runs the event loop until the condition holds (at most a few seconds).
bool settle(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Each player now and then rotates, moves or drops, as people do: the
// player's cumulative counters go up.
class Script
{
public:
    void press(std::array<int, GamePlayer::inputActionCount> &counters)
    {
        const quint32 r = xorshift(seed) % 96;
        if (r < 3)
            ++counters[GamePlayer::InputRotate];
        else if (r < 6)
            ++counters[GamePlayer::InputMoveLeft];
        else if (r < 9)
            ++counters[GamePlayer::InputMoveRight];
        else if (r < 10)
            ++counters[GamePlayer::InputDropRow];
        else if (r < 11)
            ++counters[GamePlayer::InputDropToGround];
    }

private:
    quint32 seed = 88172645u;
};

class Game
{
public:
    virtual ~Game() = default;
    // One tick in microseconds; the scripted presses before it and a new
    // game after a game over are not counted.
    virtual double tick() = 0;
    int games = 0;
};

// The rules alone, on four players in their slots.
class RulesGame : public Game
{
public:
    RulesGame()
    {
        rules.setRandomSource([this] { return xorshift(blockSeed); });
        for (int i = 0; i < players; ++i)
            seats[i] = new GamePlayer(i, QStringLiteral("p%1").arg(i), i, false, 0);
        begin();
    }
    ~RulesGame() override
    {
        for (GamePlayer *player : seats)
            delete player;
    }

    double tick() override
    {
        for (GamePlayer *player : seats) {
            std::array<int, GamePlayer::inputActionCount> counters;
            std::copy(std::begin(player->input), std::end(player->input), counters.begin());
            script.press(counters);
            std::copy(counters.begin(), counters.end(), std::begin(player->input));
        }
        const auto start = std::chrono::steady_clock::now();
        bool over = false;
        {
            const GameRules::Tick result = rules.tick(seats);
            over = result.gameOver;
        }
        const auto end = std::chrono::steady_clock::now();
        if (over) {
            rules.end();
            begin();
        }
        return std::chrono::duration<double, std::micro>(end - start).count();
    }

private:
    void begin()
    {
        for (GamePlayer *player : seats)
            player->status = GamePlayer::Playing;
        rules.start(seats);
        ++games;
    }

    GameRules rules;
    GameRules::Slots seats{};
    Script script;
    quint32 blockSeed = 2463534242u;
};

// A player's two links, as the game program opens them.
class Player
{
public:
    Player()
        : tcp(QString(), 4, false, false, 0, false, -1, false, QString(), 10000,
              LinkRole::GameClient, nullptr),
          udp(QString(), 4, false, false, 0, true, -1, false, QString(), 10000,
              LinkRole::GameClient, nullptr)
    {
        QObject::connect(&tcp, &ConnectionInterface::connectionEstablished, &tcp,
                         [this](int id, bool) {
                             clientId = id;
                             udp.connectToServer(loopback, port, 1, -1, QStringLiteral("P"), id);
                         });
        QObject::connect(&udp, &ConnectionInterface::connectionEstablished, &udp,
                         [this](int, bool) { joined = true; });
    }

    void join(int serverPort)
    {
        port = serverPort;
        tcp.connectToServer(loopback, port, 1, -1, QStringLiteral("P"), -1);
    }
    void ready(int color)
    {
        tcp.sendPlayers(true, {QStringLiteral("p%1").arg(clientId), QString()}, {color, -1},
                        {GamePlayer::Ready, 0});
    }

    ConnectionSocketTcp tcp;
    ConnectionSocketUdp udp;
    int port = 0;
    int clientId = -1;
    bool joined = false;
    std::array<int, GamePlayer::inputActionCount> counters{};
};

// The server's whole tick, its four players connected on loopback. The
// server's own loop never ticks: the benchmark runs mainLoop().
class ServerGame : public Game
{
public:
    ServerGame()
    {
        ServerConfig config;
        config.timing.tick = 3600 * 1000;
        config.timing.countdownStep = 1;
        config.blockRandom = [this] { return xorshift(blockSeed); };
        server = std::make_unique<Server>(QStringLiteral("bench"), 0, players, false, false, -1,
                                          false, QStringLiteral("P"), config);
        server->start(loopback);
        for (int i = 0; i < players; ++i) {
            clients.push_back(std::make_unique<Player>());
            clients.back()->join(server->getPort());
            settle([this] { return clients.back()->joined; });
        }
        begin();
    }

    double tick() override
    {
        for (auto &client : clients) {
            script.press(client->counters);
            server->processPlayerInput(
                client->clientId, QList<int>(client->counters.begin(), client->counters.end()) +
                                      QList<int>(GamePlayer::inputActionCount, 0));
        }
        const auto start = std::chrono::steady_clock::now();
        server->mainLoop();
        const auto end = std::chrono::steady_clock::now();
        if (!server->isRunning())
            begin();
        // What the players were sent is read now and then, off the clock.
        if (++ticks % 64 == 0)
            QCoreApplication::processEvents();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }

private:
    void begin()
    {
        // The server starts every game with cleared counters.
        for (int i = 0; i < players; ++i) {
            clients[i]->counters.fill(0);
            clients[i]->ready(i);
        }
        settle([this] { return server->isLoopRunning(); });
        ++games;
    }

    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<Player>> clients;
    Script script;
    quint32 blockSeed = 2463534242u;
    long ticks = 0;
};

std::unique_ptr<Game> makeGame(bool withPeers)
{
    if (withPeers)
        return std::make_unique<ServerGame>();
    return std::make_unique<RulesGame>();
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = std::size_t(p * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

void tick(benchmark::State &state, bool withPeers)
{
    const std::unique_ptr<Game> game = makeGame(withPeers);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const double micros = game->tick();
        state.SetIterationTime(micros / 1e6);
        samples.push_back(micros);
    }
    state.counters["p50_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
    state.counters["max_us"] = percentile(samples, 1.0);
    state.counters["games"] = game->games;
}

void tickWithoutPeers(benchmark::State &state)
{
    tick(state, false);
}

void tickWithFourPeers(benchmark::State &state)
{
    tick(state, true);
}

BENCHMARK(tickWithoutPeers)->UseManualTime()->Iterations(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(tickWithFourPeers)->UseManualTime()->Iterations(30000)->Unit(benchmark::kMicrosecond);

int plainRun(long ticks, bool withPeers)
{
    const std::unique_ptr<Game> game = makeGame(withPeers);
    std::vector<double> samples;
    samples.reserve(std::size_t(ticks));
    double total = 0;
    for (long i = 0; i < ticks; ++i) {
        samples.push_back(game->tick());
        total += samples.back();
    }
    std::printf("ticks %ld peers %d games %d mean_us %.2f p50_us %.2f p99_us %.2f max_us %.2f\n",
                ticks, withPeers ? 4 : 0, game->games, ticks ? total / double(ticks) : 0.0,
                percentile(samples, 0.5), percentile(samples, 0.99), percentile(samples, 1.0));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The server's timers and sockets want an application object.
    QCoreApplication app(argc, argv);

    long ticks = -1;
    bool withPeers = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc)
            ticks = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--peers") == 0)
            withPeers = true;
    }
    if (ticks >= 0)
        return plainRun(ticks, withPeers);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
