// Tick lateness of a running brikwerk-server as its players see it.
//
//   tick-jitter SERVER_PROGRAM [SECONDS=30] [CLIENTS=4]
//
// Starts the dedicated server on a free loopback port in a scratch directory,
// joins it with scripted clients that all say Ready, and keeps every block
// rotating so that most ticks send a movement message. Tick n of a game is
// due n x 20 ms after the countdown's final start message (count 0); each
// movement message is assigned to the tick whose due time lies at most 1 ms
// after its arrival, and the delay of its arrival behind that due time is
// the tick's lateness. Only the first message of each tick counts.
// TICK_JITTER_LOG names a file for the server's console lines.
#include "TestClient.h"
#include "Waiting.h"

#include "model/GamePlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 tickNanos = 20 * 1000 * 1000;
constexpr qint64 earlySlackNanos = 1000 * 1000;

using support::freePort;

class Bot : public QObject
{
public:
    Bot(int number, const QElapsedTimer &sharedClock, std::vector<double> &samples)
        : number(number), clock(sharedClock), lateness(samples)
    {
        // Ready only once everybody is in: a start with fewer players would
        // be called off by the next one who joins.
        connect(&client.udp, &ConnectionInterface::connectionEstablished, this, [this](int, bool) {
            announce(GamePlayer::Connected);
            joined = true;
        });
        for (ConnectionInterface *link : {static_cast<ConnectionInterface *>(&client.tcp),
                                          static_cast<ConnectionInterface *>(&client.udp)}) {
            connect(link, &ConnectionInterface::changedCGameStart, this,
                    [this](int, int, int countDown) {
                        if (countDown == 0 && gameStart < 0) {
                            gameStart = clock.nsecsElapsed();
                            seenTicks.clear();
                        }
                    });
            connect(link, &ConnectionInterface::changedCGameOver, this, [this](int, int, QString) {
                if (gameStart >= 0) {
                    gameStart = -1;
                    ++games;
                    sayReady();
                }
            });
            connect(link, &ConnectionInterface::errorOccured, this,
                    [this](int, ConnectionInterface::ConnectionError error) {
                        std::fprintf(stderr, "client %d: connection error %d\n", this->number,
                                     int(error));
                    });
        }
        connect(&client.udp, &ConnectionInterface::changedCMoveBlocks, this,
                [this] { record(clock.nsecsElapsed()); });
        connect(&input, &QTimer::timeout, this, [this] {
            // Staggered first presses put the bots' turns on different ticks.
            if (gameStart < 0 || clock.nsecsElapsed() - gameStart < (this->number - 1) * tickNanos)
                return;
            // A fresh rotate press every 20 ms keeps one always pending: the
            // server takes one every third tick of this player.
            ++counters[GamePlayer::InputRotate];
            client.sendInput(counters);
        });
        input.setTimerType(Qt::PreciseTimer);
        input.start(20);
    }

    void join(int serverPort) { client.open(serverPort); }

    void sayReady() { announce(GamePlayer::Ready); }

    bool joined = false;
    int games = 0;
    qint64 lastTick = 0;

private:
    void announce(int status) { client.announce(QStringLiteral("bot%1").arg(number), status); }

    void record(qint64 now)
    {
        if (gameStart < 0)
            return;
        const qint64 sinceStart = now - gameStart;
        const qint64 tick = (sinceStart + earlySlackNanos) / tickNanos;
        if (tick < 1 || seenTicks.contains(tick))
            return;
        seenTicks.insert(tick);
        lastTick = std::max(lastTick, tick);
        lateness.push_back(double(sinceStart - tick * tickNanos) / 1e6);
    }

    int number;
    const QElapsedTimer &clock;
    std::vector<double> &lateness;
    support::TestClient client;
    QTimer input;
    QList<int> counters = QList<int>(10, 0);
    qint64 gameStart = -1;
    QSet<qint64> seenTicks;
};

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = std::size_t(p * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s SERVER_PROGRAM [SECONDS=30] [CLIENTS=4]\n", argv[0]);
        return 2;
    }
    const QString program = args.at(1);
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 30;
    const int clients = args.size() > 3 ? std::clamp(args.at(3).toInt(), 1, 4) : 4;

    QTemporaryDir dir;
    const int port = freePort();
    {
        QFile ini(dir.filePath(QStringLiteral("server.ini")));
        if (!dir.isValid() || port == 0 || !ini.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot prepare the server's directory or port\n");
            return 1;
        }
        ini.write("[Dedicated]\nGeneral\\Port=" + QByteArray::number(port) +
                  "\nGeneral\\Ranked=false\n");
    }
    QProcess server;
    server.setWorkingDirectory(dir.path());
    const QString log = qEnvironmentVariable("TICK_JITTER_LOG");
    server.setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log);
    server.start(program, {});
    if (!server.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<double> lateness;
    std::vector<Bot *> bots;
    for (int i = 0; i < clients; ++i)
        bots.push_back(new Bot(i + 1, clock, lateness));
    // Give the server a moment to open its port, then join one after another.
    for (int i = 0; i < clients; ++i)
        QTimer::singleShot(300 + 50 * i, &app,
                           [bot = bots[std::size_t(i)], port] { bot->join(port); });
    QTimer readyCheck;
    QObject::connect(&readyCheck, &QTimer::timeout, &app, [&] {
        if (std::all_of(bots.begin(), bots.end(), [](const Bot *bot) { return bot->joined; })) {
            readyCheck.stop();
            for (Bot *bot : bots)
                bot->sayReady();
        }
    });
    readyCheck.start(50);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();

    qint64 ticks = 0;
    int games = 0;
    for (Bot *bot : bots) {
        ticks += bot->lastTick;
        games = std::max(games, bot->games);
        delete bot;
    }
    if (lateness.empty()) {
        std::fprintf(stderr, "no movement messages arrived (did the game start?)\n");
        return 1;
    }
    std::printf("tick lateness over %d s with %d clients: samples %zu (%.0f%% of ticks), "
                "p50 %.3f ms, p99 %.3f ms, max %.3f ms, games ended %d\n",
                seconds, clients, lateness.size(),
                ticks ? 100.0 * double(lateness.size()) / double(ticks) : 0.0,
                percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0),
                games);
    return 0;
}
