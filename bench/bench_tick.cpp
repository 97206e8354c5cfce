// Cost of one main-loop tick: a scripted four-player game on the 48-wide
// field, played in-process. Two variants: the server's links without peers
// (the game logic alone: nothing is written) and four fake peers in game on
// the UDP link (every movement, landing and new block is written to four
// loopback sockets).
//
//   bench_tick                       Google Benchmark, with median and p99
//   bench_tick --ticks N [--peers]   N ticks, a summary line (for callgrind)
#include "server/GameInspector.h"

#include "network/ConnectionUdp.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Opens the engine's protected establish() to file the fake peers.
struct PeerAccess : ConnectionUdp
{
    using ConnectionAbstract::establish;
};

quint32 xorshift(quint32 &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

class ScriptedGame
{
public:
    static constexpr int players = 4;

    explicit ScriptedGame(bool withPeers) : server(ServerInspector::makeServer()), game(*server)
    {
        server->start(); // any free port; the UDP socket writes from it
        game.setRandom([this] { return xorshift(blockSeed); });
        for (int i = 0; i < players; ++i)
            game.seat(i, i, 0, i);
        if (withPeers)
            addPeers();
        begin();
    }

    // One tick in microseconds; the scripted presses before it and a new
    // game after a game over are not counted.
    double tick()
    {
        script();
        const auto start = std::chrono::steady_clock::now();
        game.tick();
        const auto end = std::chrono::steady_clock::now();
        if (!game.running())
            begin();
        if (++ticks % 64 == 0)
            drain();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }

    int games = 0;

private:
    void addPeers()
    {
        ConnectionUdp *link = game.udpLink();
        void (ConnectionAbstract::*establish)(ConnectionInfo *) = &PeerAccess::establish;
        for (int clientId = 0; clientId < players; ++clientId) {
            auto socket = std::make_unique<QUdpSocket>();
            socket->bind(QHostAddress::LocalHost, 0);
            const int id = link->addPeer(QHostAddress::LocalHost, socket->localPort());
            ConnectionInfo *info = link->findConnection(id);
            info->setClientId(clientId);
            (link->*establish)(info);
            info->setState(StateEstablished); // the start message puts it in game
            receivers.push_back(std::move(socket));
        }
    }

    void begin()
    {
        game.setAllReady();
        game.start(players - 1);
        game.finishCountdown();
        ++games;
    }

    // Each player now and then rotates, moves or drops, as people do.
    void script()
    {
        for (int slot = 0; slot < players; ++slot) {
            const quint32 r = xorshift(inputSeed) % 96;
            if (r < 3)
                game.press(slot, GamePlayer::InputRotate);
            else if (r < 6)
                game.press(slot, GamePlayer::InputMoveLeft);
            else if (r < 9)
                game.press(slot, GamePlayer::InputMoveRight);
            else if (r < 10)
                game.press(slot, GamePlayer::InputDropRow);
            else if (r < 11)
                game.press(slot, GamePlayer::InputDropToGround);
        }
    }

    void drain()
    {
        char buffer[2048];
        for (auto &socket : receivers) {
            while (socket->hasPendingDatagrams())
                socket->readDatagram(buffer, sizeof buffer);
        }
    }

    std::unique_ptr<Server> server;
    ServerInspector game;
    std::vector<std::unique_ptr<QUdpSocket>> receivers;
    quint32 blockSeed = 2463534242u;
    quint32 inputSeed = 88172645u;
    long ticks = 0;
};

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
    ScriptedGame game(withPeers);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const double micros = game.tick();
        state.SetIterationTime(micros / 1e6);
        samples.push_back(micros);
    }
    state.counters["p50_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
    state.counters["max_us"] = percentile(samples, 1.0);
    state.counters["games"] = game.games;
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
    ScriptedGame game(withPeers);
    std::vector<double> samples;
    samples.reserve(std::size_t(ticks));
    double total = 0;
    for (long i = 0; i < ticks; ++i) {
        samples.push_back(game.tick());
        total += samples.back();
    }
    std::printf("ticks %ld peers %d games %d mean_us %.2f p50_us %.2f p99_us %.2f max_us %.2f\n",
                ticks, withPeers ? 4 : 0, game.games, ticks ? total / double(ticks) : 0.0,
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
