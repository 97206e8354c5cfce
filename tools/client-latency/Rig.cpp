/*
 * Sets up and drives one measured client. Bot wraps a TestClient joined straight to the server and
 * reacts to its game signals, while Rig starts Xvfb, the server, the relay, three bots and then
 * the client process, whose settings and environment send its traffic through the relay. Every
 * wait goes through waitFor, which drains the relay's events into the Observer on each poll, so
 * scenario conditions read fresh state. start must succeed before the key helpers are used, and
 * finish stops everything and then fills the frame and ping-list counts of the CPU windows
 * recorded by measureCpu.
 */
#include "Rig.h"

#include "Waiting.h"

#include "model/GamePlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

// --- Bot ---------------------------------------------------------------------

Bot::Bot(int number, quint32 seed) : number(number), random(seed)
{
    connect(&client.udp, &ConnectionInterface::connectionEstablished, this,
            [this](int, bool) { announce(GamePlayer::Connected); });
    connect(&client.tcp, &ConnectionInterface::changedCGameStart, this,
            [this](int, int, int countDown) {
                // Counters restart at zero for every game. playing turns true only on the
                // countdown's last message (3, 2, 1 leave it false; 0 sets it) and stays true
                // until game over or restart.
                counters = QList<int>(10, 0);
                playing = playing || countDown == 0;
            });
    // Game over and restart both end playing and, if ready() was called earlier, announce Ready
    // again so the bots join the next game.
    connect(&client.tcp, &ConnectionInterface::changedCGameOver, this, [this](int, int, QString) {
        playing = false;
        againReady();
    });
    connect(&client.tcp, &ConnectionInterface::changedCGameRestart, this, [this](int) {
        playing = false;
        againReady();
    });
    connect(&client.udp, &ConnectionInterface::changedCMoveBlocks, this,
            [this](QList<GameMovement *>, QList<int> active) {
                // Only the first active block is looked at. An empty list, a negative id or the
                // block already handled returns early, so each new block is moved exactly once.
                if (active.isEmpty() || active.first() < 0 || active.first() == ownBlock)
                    return;
                ownBlock = active.first();
                // One side is picked at random and 0 to 5 are added to its counter. The whole
                // cumulative list is sent, so a draw of 0 repeats the previous count for that
                // action.
                const int action = random.bounded(2) ? GamePlayer::InputMoveLeft
                                                     : GamePlayer::InputMoveRight;
                counters[action] += int(random.bounded(6));
                // While dropping is set, each new block also adds one drop to ground.
                if (dropping)
                    ++counters[GamePlayer::InputDropToGround];
                client.sendInput(counters);
            });
}

void Bot::ready()
{
    // readyWanted is what lets againReady repeat the announcement after each game.
    readyWanted = true;
    announce(GamePlayer::Ready);
}

int Bot::listedPlayers() const
{
    // Before any player list has arrived, the count is 0.
    if (client.lists.isEmpty())
        return 0;
    const QList<int> &ids = client.lists.last().ids;
    // Negative ids are empty slots, so ids [3, -1, 5, 7] count as 3 players.
    return int(std::count_if(ids.begin(), ids.end(), [](int id) { return id >= 0; }));
}

void Bot::announce(int status)
{
    client.announce(QStringLiteral("bot%1").arg(number), status);
}

void Bot::againReady()
{
    if (readyWanted)
        announce(GamePlayer::Ready);
}

// --- Rig ---------------------------------------------------------------------

Rig::Rig(const Options &options, int quality, bool paced, const QString &name,
         const QStringList &environment)
    : options(options), quality(quality), paced(paced),
      random(options.seed + quint32(quality) + (paced ? 100u : 0u)), name(name),
      extraEnvironment(environment)
{
}

Rig::~Rig()
{
    // Covers a Rig destroyed without finish, or after finish could not stop the client.
    if (game.state() != QProcess::NotRunning) {
        game.kill();
        game.waitForFinished(5000);
    }
}

QString Rig::title() const
{
    return QStringLiteral("%1, %2, quality %3")
        .arg(options.label, paced ? QStringLiteral("paced") : QStringLiteral("plain"))
        .arg(quality);
}

bool Rig::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Events are absorbed before the condition is checked, and the timeout is tested only
    // afterwards, so a condition that holds at the deadline still returns true. idle passes a
    // condition that is always false, so it only keeps draining for its length.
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

void Rig::absorb(const std::vector<RelayEvent> &events)
{
    seen.absorb(events);
    // eventLog is open only with --keep. Each line holds the stamp, the direction (> means to the
    // client), the link and the tag, with the content cut to 200 characters.
    if (!eventLog.isOpen())
        return;
    for (const RelayEvent &event : events) {
        eventLog.write(QByteArray::number(event.ns) + (event.toClient ? " > " : " < ") +
                       (event.stream ? "tcp " : "udp ") + event.tag.toUtf8() + ' ' +
                       event.content.left(200).toUtf8() + '\n');
    }
}

void Rig::note(qint64 stamp, const char *what, unsigned long keysym)
{
    if (eventLog.isOpen())
        eventLog.write(QByteArray::number(stamp) + ' ' + what + ' ' +
                       QByteArray::number(quint64(keysym), 16) + '\n');
}

qint64 Rig::press(unsigned long keysym)
{
    // The stamp is taken before the key goes to the X server, so measured latency includes the X
    // round trip.
    const qint64 stamp = TimedRelay::now();
    display->pressKey(keysym);
    note(stamp, "key", keysym);
    return stamp;
}

qint64 Rig::release(unsigned long keysym)
{
    const qint64 stamp = TimedRelay::now();
    display->releaseKey(keysym);
    note(stamp, "release", keysym);
    return stamp;
}

qint64 Rig::tap(unsigned long keysym, int holdMs)
{
    const qint64 stamp = press(keysym);
    idle(holdMs);
    release(keysym);
    return stamp;
}

void Rig::keys(std::initializer_list<unsigned long> keysyms, int pauseMs)
{
    for (const unsigned long key : keysyms) {
        tap(key);
        idle(pauseMs);
    }
}

void Rig::fail(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title()), qPrintable(what));
    // A picture of the window at failure is saved only with --keep and once a window has been
    // found.
    if (display && window && !options.keep.isEmpty()) {
        const QString path = QDir(directory).filePath(QStringLiteral("failed.png"));
        if (display->grab(window).save(path))
            std::fprintf(stderr, "  the window then: %s\n", qPrintable(path));
    }
}

void Rig::picture(const QString &pictureName)
{
    if (options.keep.isEmpty() || !display || !window)
        return;
    QString file = pictureName;
    // Each run of characters other than letters and digits becomes one dash: "options, a name
    // edited" turns into "options-a-name-edited".
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    display->grab(window).save(QDir(directory).filePath(file + QStringLiteral(".png")));
}

bool Rig::prepareDirectory()
{
    // With --keep the directory is DIR/name, its old settings are removed so only the values below
    // apply, and the message log starts empty. Without it, the directory is the temporary scratch
    // one.
    if (!options.keep.isEmpty()) {
        directory = QDir(options.keep).filePath(name);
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
    // The old trace is removed so that startClient's wait for a non-empty trace sees only this
    // run's frames.
    QFile::remove(tracePath);
    QSettings ini(QDir(directory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Client/General/ShowIntro"), false);
    ini.setValue(QStringLiteral("Client/Audio/PlaySounds"), false);
    ini.setValue(QStringLiteral("Client/Video/Quality"), quality);
    ini.setValue(QStringLiteral("Client/Video/ResWidth"), 1280);
    ini.setValue(QStringLiteral("Client/Video/ResHeight"), 1024);
    ini.setValue(QStringLiteral("Client/Player1/Name"), QStringLiteral("measured"));
    // The client's stored address is the relay's port, not the server's, so every message passes
    // the relay and gets stamped. relay must already exist, which start ensures.
    ini.setValue(QStringLiteral("Cache/General/IP"),
                 QStringLiteral("127.0.0.1:%1").arg(relay->port()));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool Rig::startClient()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb->displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("BRIKWERK_FRAME_TRACE"), tracePath);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // An inherited preload is dropped; only paced runs get the swap-control library.
    environment.remove(QStringLiteral("LD_PRELOAD"));
    if (paced)
        environment.insert(QStringLiteral("LD_PRELOAD"), options.pacedLibrary);
    // Options' settings go in first and extraEnvironment after them, so a name given in both takes
    // the extra value.
    for (const QString &setting : options.environment + extraEnvironment) {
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
    // The window is found by the client's process id; it is activated so that XTEST keys reach it.
    if (!waitFor([&] { return (window = display->findWindow(game.processId())) != 0; }, 30000))
        return false;
    display->activate(window);
    geometry = display->geometry(window);
    // Drawn at least once.
    return waitFor([&] { return QFileInfo(tracePath).size() > 0; }, 30000);
}

// The library is mapped into the process: the paced figures are the preload's.
static bool mapsLibrary(qint64 pid, const QString &library)
{
    // The maps file is searched for the canonical path, so a symlinked or relative library path
    // still matches.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(QFileInfo(library).canonicalFilePath().toUtf8());
}

bool Rig::start()
{
    loadBefore = loadAverage();
    xvfb = std::make_unique<xdrive::Xvfb>(QSize(1280, 1024));
    if (!xvfb->isRunning()) {
        fail(QStringLiteral("Xvfb did not start"));
        return false;
    }
    display = std::make_unique<xdrive::Display>(xvfb->displayName());
    if (!display->isOpen() || !display->hasXTest()) {
        fail(QStringLiteral("no XTEST on the X server"));
        return false;
    }
    // The server runs unranked.
    const int serverPort = server.start(options.server, "General\\Ranked=false\n");
    if (serverPort == 0) {
        fail(QStringLiteral("the server did not start"));
        return false;
    }
    relay = std::make_unique<TimedRelay>(quint16(serverPort));
    // A relay port of 0 means the relay could not listen.
    if (relay->port() == 0 || !prepareDirectory()) {
        fail(QStringLiteral("no relay port or no directory for the client"));
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        // Bot seeds derive from the options' seed: seed 1 gives 7, 8 and 9.
        bots.push_back(std::make_unique<Bot>(i + 1, options.seed * 7 + quint32(i)));
        bots.back()->join(serverPort);
    }
    // All three bots join before the client starts, so the client's lobby can reach the four
    // players that joinByKeys expects.
    if (!waitFor([&] { return std::all_of(bots.begin(), bots.end(),
                                          [](const auto &bot) { return bot->isJoined(); }); },
                 10000)) {
        fail(QStringLiteral("the scripted players could not join"));
        return false;
    }
    if (!startClient()) {
        fail(QStringLiteral("the client's window did not come up"));
        return false;
    }
    if (paced && !mapsLibrary(game.processId(), options.pacedLibrary)) {
        fail(QStringLiteral("the client did not load %1").arg(options.pacedLibrary));
        return false;
    }
    return true;
}

void Rig::finish()
{
    // finish runs once; later calls do nothing.
    if (finished)
        return;
    finished = true;
    // The client is asked to end first, and killed only if it has not ended within 10 s.
    game.terminate();
    if (!game.waitForFinished(10000)) {
        game.kill();
        game.waitForFinished(5000);
    }
    // One last drain before the relay goes, so messages from the client's final moments reach the
    // Observer and the log.
    if (relay) {
        absorb(relay->take());
        relay.reset();
    }
    eventLog.close();
    bots.clear();
    server.terminate();
    loadAfter = loadAverage();

    // The trace is read only after the client has stopped. Each window counts frames and ping
    // lists stamped in [from, to).
    frames = readFrameTrace(tracePath);
    for (CpuWindow &cpu : windows) {
        cpu.frames = framesStartedIn(frames, cpu.from, cpu.to);
        cpu.drawMs = drawingCpuMs(frames, cpu.from, cpu.to);
        cpu.pingLists = int(std::count_if(seen.pingLists.begin(), seen.pingLists.end(),
                                          [&](qint64 ns) { return ns >= cpu.from && ns < cpu.to; }));
    }
}

void Rig::measureCpu(const QString &windowName)
{
    picture(windowName);
    CpuWindow cpu;
    cpu.name = windowName;
    const double before = cpuSeconds(game.processId());
    cpu.from = TimedRelay::now();
    idle(options.cpuSeconds * 1000);
    cpu.to = TimedRelay::now();
    const double after = cpuSeconds(game.processId());
    // CPU seconds over wall seconds: 2.5 s of CPU in a 10 s window gives 25 %.
    cpu.cpuPercent = 100.0 * (after - before) / (double(cpu.to - cpu.from) / 1e9);
    windows.push_back(cpu);
}

bool Rig::joinByKeys(const std::function<bool()> &joined)
{
    // Whatever the client was told before it left counts no more.
    seen.clientId = -1;
    // Both are reset so that ids and lists from before leaving cannot satisfy the default
    // condition at once.
    seen.listedPlayers = 0;
    // Main menu: Multiplayer; its menu: Join (direct); the form: Connect.
    keys({XK_Down, XK_Return, XK_Down, XK_Down, XK_Return, XK_Down, XK_Return});
    // Four listed players means the measured client plus the three bots.
    const auto listed = [&] { return seen.clientId >= 0 && seen.listedPlayers == 4; };
    if (!waitFor(joined ? joined : listed, 20000)) {
        fail(QStringLiteral("the client did not join the game"));
        return false;
    }
    return true;
}

bool Rig::waitForLeaving()
{
    // Each bot lists three players once the measured client has gone.
    if (waitFor([&] { return std::all_of(bots.begin(), bots.end(), [](const auto &bot) {
                        return bot->listedPlayers() == 3;
                    }); },
                10000))
        return true;
    fail(QStringLiteral("the client did not leave the game"));
    return false;
}

bool Rig::getReady()
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        const qint64 pressed = tap(XK_r);
        // A player message sent at or after this tap must arrive within 3 s and say Ready. A
        // timeout or any other status leads to another tap, up to six in all.
        if (waitFor([&] { return seen.sentStatusNs >= pressed; }, 3000) &&
            seen.sentStatus == GamePlayer::Ready)
            return true;
    }
    return false;
}

bool Rig::startNextGame()
{
    // The client shows the result, then the lobby: it takes R there.
    if (!waitFor([&] { return seen.listedStatus == GamePlayer::Connected; }, 20000))
        return false;
    // The lobby is given time to show before R is pressed.
    idle(1500);
    return getReady() && waitFor([&] { return seen.running; }, 30000);
}
