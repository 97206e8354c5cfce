// How long the game client takes from a key to the wire and from the wire to
// the screen, and how much CPU it uses, measured from outside as a player
// meets it: the real brikwerk on an X server of its own at 1280x1024, driven
// by real key events (XTEST), in a four-player game on a real
// brikwerk-server on loopback.
//
//   client-latency BRIKWERK BRIKWERK_SERVER [--quality Q[,Q...]] [--keys N]
//                  [--pauses N] [--cpu-seconds S] [--label TEXT] [--keep DIR]
//                  [--seed N] [--env NAME=VALUE]...
//
//   --quality      the qualities to measure, one game each (default 0,2)
//   --keys         sideways key presses measured per quality (default 120)
//   --pauses       Escape presses measured per quality, half of them pausing
//                  and half resuming the game (default 60)
//   --cpu-seconds  length of each CPU window (default 10)
//   --label        a name for the build in the output (default: its path)
//   --keep         keeps the client's directory per quality there (its
//                  settings, log, frame trace and the messages the relay
//                  saw, with the key presses); a scratch one otherwise
//   --seed         the scripted players' and the key choices' generator
//   --env          an environment variable for the client (repeatable)
//
// The client under test joins a relay of this program (TCP and UDP on one
// port, both forwarded to the server) that stamps every message on the
// monotonic clock; the client writes its frame trace (BRIKWERK_FRAME_TRACE)
// on the same clock. Three scripted players of the test support join the
// server directly, say ready, answer pings and move their blocks sideways
// now and then so that the field fills slowly; a game that ends is started
// again. Each quality runs in this order:
//   main menu (CPU window), the join by keys (Multiplayer, Join (direct),
//   Connect), lobby (CPU window), R for ready, the game (CPU window without
//   keys), the window unmapped (CPU window), then Left/Right presses and
//   Escape pauses and resumes until the samples are complete.
// Printed per quality (medians and 95th percentiles):
//   key -> CINP   the key event (before XTEST is called) to the first input
//                 message with new counters reaching the relay (UDP);
//   key -> CPSE   Escape to the pause request reaching the relay (TCP);
//   move -> screen  each move of the own block (SMVE) handed to the client to
//                 the end of the first frame that shows it (that move or a
//                 later one), in ms and in frames started after the arrival;
//   ping          the server's ping of the client as its ping lists show it,
//                 the time the client takes to answer a ping (its arrival to
//                 the answer leaving), and the server's ping of the scripted
//                 clients (a loopback round trip answered at once);
//   CPU and fps   in the main menu, the lobby, the game and unmapped: CPU
//                 time of the whole process (/proc/PID/stat) per wall time,
//                 and the frames the trace shows in the same window.
// The machine's load average is printed with each quality; other work on
// the machine shows in every figure.

#include "Figures.h"
#include "Observer.h"
#include "ServerRunner.h"
#include "TestClient.h"
#include "TimedRelay.h"
#include "Waiting.h"
#include "XDrive.h"

#include "model/GamePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Options
{
    QString client;
    QString server;
    QList<int> qualities{0, 2};
    int keys = 120;
    int pauses = 60;
    int cpuSeconds = 10;
    QString label;
    QString keep;
    quint32 seed = 1;
    QStringList environment; // NAME=VALUE for the client
};

// A scripted player: joins, says ready when asked and again after each game,
// and moves each new block of its own a few columns to one side, so that the
// blocks do not pile up in one column and end the game early.
class Bot : public QObject
{
public:
    Bot(int number, quint32 seed) : number(number), random(seed)
    {
        connect(&client.udp, &ConnectionInterface::connectionEstablished, this,
                [this](int, bool) { announce(GamePlayer::Connected); });
        connect(&client.tcp, &ConnectionInterface::changedCGameStart, this,
                [this](int, int, int) { counters = QList<int>(10, 0); });
        connect(&client.tcp, &ConnectionInterface::changedCGameOver, this,
                [this](int, int, QString) { againReady(); });
        connect(&client.tcp, &ConnectionInterface::changedCGameRestart, this,
                [this](int) { againReady(); });
        connect(&client.udp, &ConnectionInterface::changedCMoveBlocks, this,
                [this](QList<GameMovement *>, QList<int> active) {
                    if (active.isEmpty() || active.first() < 0 || active.first() == ownBlock)
                        return;
                    ownBlock = active.first();
                    const int action = random.bounded(2) ? GamePlayer::InputMoveLeft
                                                         : GamePlayer::InputMoveRight;
                    counters[action] += int(random.bounded(6));
                    client.sendInput(counters);
                });
    }

    void join(int port) { client.open(port); }
    bool isJoined() const { return client.isJoined(); }
    void ready()
    {
        readyWanted = true;
        announce(GamePlayer::Ready);
    }

private:
    void announce(int status) { client.announce(QStringLiteral("bot%1").arg(number), status); }
    void againReady()
    {
        if (readyWanted)
            announce(GamePlayer::Ready);
    }

    support::TestClient client;
    int number;
    QRandomGenerator random;
    QList<int> counters = QList<int>(10, 0);
    int ownBlock = -1;
    bool readyWanted = false;
};

struct CpuWindow
{
    QString name;
    qint64 from = 0;
    qint64 to = 0;
    double cpuPercent = 0;
    int frames = 0;
    double fps() const { return to > from ? frames * 1e9 / double(to - from) : 0; }
};

// One quality of one build, from the start of the programs to the figures.
class Run
{
public:
    Run(const Options &options, int quality)
        : options(options), quality(quality), random(options.seed + quint32(quality))
    {
    }

    ~Run()
    {
        if (game.state() != QProcess::NotRunning) {
            game.kill();
            game.waitForFinished(5000);
        }
    }

    bool execute();
    void report() const;

private:
    bool prepareDirectory();
    bool startClient(const QByteArray &display);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs);
    void absorb(const std::vector<RelayEvent> &events);
    void idle(int ms) { waitFor([] { return false; }, ms); }
    // Presses a key, releases it holdMs later; returns the stamp taken just
    // before the press was handed to the X server.
    qint64 tap(unsigned long keysym, int holdMs = 40);
    void measureCpu(const QString &name);
    bool getReady();
    bool startNextGame();
    bool sideways();
    bool pauseAndResume();
    void fail(const char *what);

    const Options &options;
    int quality;
    QRandomGenerator random;
    // In this order, so that they go in the reverse one: the game before the
    // relay, the X connection before its server.
    std::unique_ptr<xdrive::Xvfb> xvfb;
    std::unique_ptr<xdrive::Display> display;
    std::unique_ptr<TimedRelay> relay;
    QProcess game;
    unsigned long window = 0;
    QTemporaryDir scratch;
    QString directory;
    QString tracePath;
    QFile eventLog; // every message the relay saw, with --keep
    Observer seen;

    QString loadBefore;
    QString loadAfter;
    QRect geometry;
    std::vector<double> keyMs;
    std::vector<double> pauseMs;
    std::vector<CpuWindow> windows;
    std::vector<TracedFrame> frames;
    MoveFigures moves;
    int missedKeys = 0; // in a row
    int unanswered = 0; // keys without an input message, in all
};

bool Run::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (relay)
            absorb(relay->take());
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        support::pause(2);
    }
}

void Run::absorb(const std::vector<RelayEvent> &events)
{
    seen.absorb(events);
    if (!eventLog.isOpen())
        return;
    for (const RelayEvent &event : events) {
        eventLog.write(QByteArray::number(event.ns) + (event.toClient ? " > " : " < ") +
                       (event.stream ? "tcp " : "udp ") + event.tag.toUtf8() + ' ' +
                       event.content.left(200).toUtf8() + '\n');
    }
}

qint64 Run::tap(unsigned long keysym, int holdMs)
{
    const qint64 stamp = TimedRelay::now();
    display->pressKey(keysym);
    if (eventLog.isOpen())
        eventLog.write(QByteArray::number(stamp) + " key " + QByteArray::number(quint64(keysym), 16) +
                       '\n');
    idle(holdMs);
    display->releaseKey(keysym);
    return stamp;
}

void Run::fail(const char *what)
{
    std::fprintf(stderr, "quality %d: %s\n", quality, what);
    if (display && window && !options.keep.isEmpty()) {
        const QString picture = QDir(directory).filePath(QStringLiteral("failed.png"));
        if (display->grab(window).save(picture))
            std::fprintf(stderr, "  the window then: %s\n", qPrintable(picture));
    }
}

bool Run::prepareDirectory()
{
    if (!options.keep.isEmpty()) {
        directory = QDir(options.keep).filePath(QStringLiteral("q%1").arg(quality));
        if (!QDir().mkpath(directory))
            return false;
        QFile::remove(QDir(directory).filePath(QStringLiteral("settings.ini")));
        eventLog.setFileName(QDir(directory).filePath(QStringLiteral("messages.txt")));
        eventLog.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else {
        if (!scratch.isValid())
            return false;
        directory = scratch.path();
    }
    tracePath = QDir(directory).filePath(QStringLiteral("frames.txt"));
    QSettings ini(QDir(directory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Client/General/ShowIntro"), false);
    ini.setValue(QStringLiteral("Client/Audio/PlaySounds"), false);
    ini.setValue(QStringLiteral("Client/Video/Quality"), quality);
    ini.setValue(QStringLiteral("Client/Video/ResWidth"), 1280);
    ini.setValue(QStringLiteral("Client/Video/ResHeight"), 1024);
    ini.setValue(QStringLiteral("Client/Player1/Name"), QStringLiteral("measured"));
    ini.setValue(QStringLiteral("Cache/General/IP"),
                 QStringLiteral("127.0.0.1:%1").arg(relay->port()));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool Run::startClient(const QByteArray &displayName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("BRIKWERK_FRAME_TRACE"), tracePath);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString &setting : options.environment) {
        const int equals = setting.indexOf(QLatin1Char('='));
        environment.insert(setting.left(equals), setting.mid(equals + 1));
    }
    // Qt wants a private runtime directory; the scratch one is (mode 700).
    const QString runtime = QDir(directory).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    game.setProcessEnvironment(environment);
    game.setWorkingDirectory(directory);
    game.setStandardOutputFile(QDir(directory).filePath(QStringLiteral("brikwerk.log")));
    game.setProcessChannelMode(QProcess::MergedChannels);
    game.start(options.client, {});
    if (!game.waitForStarted(10000))
        return false;
    if (!waitFor([&] { return (window = display->findWindow(game.processId())) != 0; }, 30000))
        return false;
    display->activate(window);
    geometry = display->geometry(window);
    // Drawn at least once.
    return waitFor([&] { return QFileInfo(tracePath).size() > 0; }, 30000);
}

void Run::measureCpu(const QString &name)
{
    CpuWindow cpu;
    cpu.name = name;
    const double before = cpuSeconds(game.processId());
    cpu.from = TimedRelay::now();
    idle(options.cpuSeconds * 1000);
    cpu.to = TimedRelay::now();
    const double after = cpuSeconds(game.processId());
    cpu.cpuPercent = 100.0 * (after - before) / (double(cpu.to - cpu.from) / 1e9);
    windows.push_back(cpu);
}

bool Run::getReady()
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        const qint64 pressed = tap(XK_r);
        if (waitFor([&] { return seen.sentStatusNs >= pressed; }, 3000) &&
            seen.sentStatus == GamePlayer::Ready)
            return true;
    }
    return false;
}

bool Run::startNextGame()
{
    // The client shows the result, then the lobby: it takes R there.
    if (!waitFor([&] { return seen.listedStatus == GamePlayer::Connected; }, 20000))
        return false;
    idle(1500);
    return getReady() && waitFor([&] { return seen.running; }, 30000);
}

bool Run::sideways()
{
    const unsigned long key = random.bounded(2) ? XK_Left : XK_Right;
    const qint64 pressed = tap(key);
    if (waitFor([&] { return Observer::firstAtOrAfter(seen.inputChanges, pressed) >= 0; }, 2000)) {
        keyMs.push_back(double(Observer::firstAtOrAfter(seen.inputChanges, pressed) - pressed) /
                        1e6);
        missedKeys = 0;
        return true;
    }
    // The game may have ended meanwhile; a client that keeps ignoring the
    // keys is another matter.
    ++unanswered;
    if (!seen.running)
        return true;
    if (++missedKeys < 5)
        return true;
    fail("five keys in a row sent no input");
    return false;
}

bool Run::pauseAndResume()
{
    for (const bool pausing : {true, false}) {
        const qint64 pressed = tap(XK_Escape);
        if (!waitFor([&] { return Observer::firstAtOrAfter(seen.pauseRequests, pressed) >= 0; },
                     3000)) {
            if (pausing && !seen.running) {
                // The game ended just before: close the menu over its result.
                tap(XK_Escape);
                return true;
            }
            fail("no pause request after Escape");
            return false;
        }
        pauseMs.push_back(double(Observer::firstAtOrAfter(seen.pauseRequests, pressed) - pressed) /
                          1e6);
        if (pausing) {
            if (!waitFor([&] { return seen.paused; }, 5000)) {
                fail("the server did not pause the game");
                return false;
            }
        } else if (!waitFor([&] { return !seen.paused; }, 10000)) {
            fail("the game did not resume");
            return false;
        }
        idle(300 + int(random.bounded(400)));
    }
    return true;
}

bool Run::execute()
{
    loadBefore = loadAverage();
    xvfb = std::make_unique<xdrive::Xvfb>(QSize(1280, 1024));
    if (!xvfb->isRunning()) {
        fail("Xvfb did not start");
        return false;
    }
    display = std::make_unique<xdrive::Display>(xvfb->displayName());
    if (!display->isOpen() || !display->hasXTest()) {
        fail("no XTEST on the X server");
        return false;
    }
    soak::ServerRunner server;
    const int serverPort = server.start(options.server, "General\\Ranked=false\n");
    if (serverPort == 0) {
        fail("the server did not start");
        return false;
    }
    relay = std::make_unique<TimedRelay>(quint16(serverPort));
    if (relay->port() == 0 || !prepareDirectory()) {
        fail("no relay port or no directory for the client");
        return false;
    }

    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 3; ++i) {
        bots.push_back(std::make_unique<Bot>(i + 1, options.seed * 7 + quint32(i)));
        bots.back()->join(serverPort);
    }
    if (!waitFor([&] { return std::all_of(bots.begin(), bots.end(),
                                          [](const auto &bot) { return bot->isJoined(); }); },
                 10000)) {
        fail("the scripted players could not join");
        return false;
    }

    if (!startClient(xvfb->displayName())) {
        fail("the client's window did not come up");
        return false;
    }
    idle(3000);
    measureCpu(QStringLiteral("menu"));

    // Main menu: Multiplayer; its menu: Join (direct); the form: Connect.
    for (const unsigned long key : {XK_Down, XK_Return, XK_Down, XK_Down, XK_Return, XK_Down,
                                    XK_Return}) {
        tap(key);
        idle(250);
    }
    if (!waitFor([&] { return seen.clientId >= 0 && seen.listedPlayers == 4; }, 20000)) {
        fail("the client did not join the game");
        return false;
    }
    for (auto &bot : bots)
        bot->ready();
    idle(2000);
    measureCpu(QStringLiteral("lobby"));

    if (!getReady() || !waitFor([&] { return seen.running; }, 30000)) {
        fail("the game did not start");
        return false;
    }
    seen.measuring = true;
    idle(1500);
    measureCpu(QStringLiteral("game"));

    seen.measuring = false;
    display->unmap(window);
    idle(1000);
    measureCpu(QStringLiteral("unmapped"));
    display->map(window);
    display->activate(window);
    idle(1500);
    seen.measuring = true;

    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(options.keys + options.pauses) * 4000 + 60000;
    bool ok = true;
    while (ok && (int(keyMs.size()) < options.keys || int(pauseMs.size()) < options.pauses)) {
        if (clock.elapsed() > limitMs) {
            fail("out of time before the samples were complete");
            break;
        }
        if (!seen.running) {
            if (!startNextGame()) {
                fail("the next game did not start");
                break;
            }
            idle(1000);
            continue;
        }
        for (int i = 0; i < 4 && ok && int(keyMs.size()) < options.keys; ++i) {
            ok = sideways();
            idle(150 + int(random.bounded(200)));
        }
        if (ok && seen.running && int(pauseMs.size()) < options.pauses)
            ok = pauseAndResume();
    }
    seen.measuring = false;

    game.terminate();
    if (!game.waitForFinished(10000)) {
        game.kill();
        game.waitForFinished(5000);
    }
    absorb(relay->take());
    relay.reset();
    eventLog.close();
    server.terminate();
    loadAfter = loadAverage();

    frames = readFrameTrace(tracePath);
    for (CpuWindow &cpu : windows)
        cpu.frames = framesStartedIn(frames, cpu.from, cpu.to);
    moves = matchMoves(seen.moves, frames);
    return ok;
}

void printSummary(const char *what, const std::vector<double> &values, const char *unit = "ms")
{
    const Summary s = summarise(values);
    std::printf("  %-34s n %5d  median %7.2f %s  p95 %7.2f %s\n", what, s.count, s.median, unit,
                s.p95, unit);
}

void Run::report() const
{
    std::printf("\n%s, quality %d: window %dx%d; load average %s at the start, %s at the end\n",
                qPrintable(options.label), quality, geometry.width(), geometry.height(),
                qPrintable(loadBefore), qPrintable(loadAfter));
    printSummary("key -> CINP (UDP)", keyMs);
    printSummary("key -> CPSE (TCP)", pauseMs);
    printSummary("move -> end of the frame showing it", moves.ms);
    std::vector<double> frameCounts(moves.frames.begin(), moves.frames.end());
    printSummary("move -> frames started (incl. it)", frameCounts, "  ");
    int first = 0, second = 0;
    for (const int k : moves.frames) {
        first += k == 1;
        second += k == 2;
    }
    const double shown = std::max<double>(1, double(moves.frames.size()));
    std::printf("  %-34s first %.1f %%, second %.1f %%, later %.1f %%; not shown %d\n",
                "frame that shows a move", 100.0 * first / shown, 100.0 * second / shown,
                100.0 * (double(moves.frames.size()) - first - second) / shown, moves.unseen);
    printSummary("ping of the client (its list)", seen.shownPings);
    printSummary("client's answer to a ping", seen.answerMs);
    printSummary("ping of the scripted clients", seen.otherPings);
    for (const CpuWindow &cpu : windows)
        std::printf("  %-34s CPU %6.1f %% of a core, %6.1f frames/s\n",
                    qPrintable(QStringLiteral("in the ") + cpu.name), cpu.cpuPercent, cpu.fps());
    std::printf("  games started %d, ended %d; own blocks %d; keys without input %d\n",
                seen.gamesStarted, seen.gamesEnded, seen.ownBlocks, unanswered);

    // The same as one table row: medians / 95th percentiles.
    const auto pair = [](const std::vector<double> &values) {
        const Summary s = summarise(values);
        return QStringLiteral("%1 / %2").arg(s.median, 0, 'f', 1).arg(s.p95, 0, 'f', 1);
    };
    QStringList cpu, fps;
    for (const CpuWindow &window : windows) {
        cpu.append(QString::number(window.cpuPercent, 'f', 1));
        fps.append(QString::number(window.fps(), 'f', 1));
    }
    std::printf("  row: | %s | %d | %s | %s | %s | %.0f %% | %s | %s | %s | %s |\n",
                qPrintable(options.label), quality, qPrintable(pair(keyMs)),
                qPrintable(pair(pauseMs)), qPrintable(pair(moves.ms)), 100.0 * first / shown,
                qPrintable(pair(seen.shownPings)), qPrintable(pair(seen.answerMs)),
                qPrintable(cpu.join(QStringLiteral(" / "))),
                qPrintable(fps.join(QStringLiteral(" / "))));
}

bool parse(const QStringList &args, Options &options)
{
    QStringList rest;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const auto value = [&]() -> QString { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (arg == QLatin1String("--quality")) {
            options.qualities.clear();
            for (const QString &q : value().split(QLatin1Char(',')))
                options.qualities.append(std::clamp(q.toInt(), 0, 2));
        } else if (arg == QLatin1String("--keys")) {
            options.keys = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--pauses")) {
            options.pauses = std::max(0, value().toInt());
        } else if (arg == QLatin1String("--cpu-seconds")) {
            options.cpuSeconds = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--label")) {
            options.label = value();
        } else if (arg == QLatin1String("--keep")) {
            options.keep = value();
        } else if (arg == QLatin1String("--seed")) {
            options.seed = value().toUInt();
        } else if (arg == QLatin1String("--env")) {
            const QString setting = value();
            if (setting.indexOf(QLatin1Char('=')) <= 0)
                return false;
            options.environment.append(setting);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            rest.append(arg);
        }
    }
    if (rest.size() != 2)
        return false;
    // Both start in directories of their own.
    options.client = QFileInfo(rest.at(0)).absoluteFilePath();
    options.server = QFileInfo(rest.at(1)).absoluteFilePath();
    if (options.label.isEmpty())
        options.label = rest.at(0);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: %s BRIKWERK BRIKWERK_SERVER [--quality Q[,Q...]] [--keys N] "
                     "[--pauses N] [--cpu-seconds S] [--label TEXT] [--keep DIR] [--seed N] "
                     "[--env NAME=VALUE]...\n",
                     argv[0]);
        return 2;
    }
    int failed = 0;
    for (const int quality : options.qualities) {
        Run run(options, quality);
        failed += run.execute() ? 0 : 1;
        run.report();
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
