#pragma once

// What every measurement of the latency tool stands on: an X server of its
// own, a real brikwerk-server on loopback with three scripted players, the
// relay that stamps the measured client's messages, and the client itself
// driven by real key events. The scenarios (Latency, Cadence, Screens) use
// it; the CPU windows they take are kept here for their reports.

#include "Figures.h"
#include "Observer.h"
#include "ServerRunner.h"
#include "TestClient.h"
#include "TimedRelay.h"
#include "XDrive.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

struct Options
{
    QString client;
    QString server;
    QList<int> qualities{0, 2};
    int keys = 120;
    int pauses = 60;
    int cpuSeconds = 10;
    int holds = 2;           // holds of each key per pass of the cadence
    int holdSeconds = 3;     // length of one hold
    int screensQuality = -1; // the screens' quality; -1: the first measured
    QString label;
    QString keep;
    quint32 seed = 1;
    QStringList environment;  // NAME=VALUE for the client
    QList<bool> paced{false}; // the swap as the client finds it: plain, paced
    QString pacedLibrary;     // the preload that makes the display offer swap control
    QSet<QString> parts{QStringLiteral("latency"), QStringLiteral("cadence"),
                        QStringLiteral("screens"), QStringLiteral("marks")};

    bool wants(const char *part) const { return parts.contains(QLatin1String(part)); }
};

// A scripted player: joins, says ready when asked and again after each game,
// and moves each new block of its own a few columns to one side, so that the
// blocks do not pile up in one column and end the game early. Asked to, it
// drops each new block at once (the game ends soon), or holds the game
// paused.
class Bot : public QObject
{
public:
    Bot(int number, quint32 seed);

    void join(int port) { client.open(port); }
    bool isJoined() const { return client.isJoined(); }
    void ready();
    void setDropping(bool on) { dropping = on; }
    // Asks the server to pause the game, or to let it go again.
    void togglePause() { client.tcp.sendPauseRequest(true); }
    // Players in the last list it got.
    int listedPlayers() const;
    // A game runs (or is paused) for it: started and not yet over.
    bool inGame() const { return playing; }

private:
    void announce(int status);
    void againReady();

    support::TestClient client;
    int number;
    QRandomGenerator random;
    QList<int> counters = QList<int>(10, 0);
    int ownBlock = -1;
    bool readyWanted = false;
    bool dropping = false;
    bool playing = false;
};

// A window of --cpu-seconds on one screen.
struct CpuWindow
{
    QString name;
    qint64 from = 0;
    qint64 to = 0;
    double cpuPercent = 0;
    int frames = 0;
    int pingLists = 0; // the server's ping lists that reached the client
    double drawMs = -1; // the frames' mean drawing CPU (BRIKWERK_FRAME_COST), -1 unknown
    double fps() const { return to > from ? frames * 1e9 / double(to - from) : 0; }
    // CPU time of the process per frame drawn, in ms.
    double cpuPerFrameMs() const { return frames > 0 ? cpuPercent * 10.0 / fps() : 0; }
};

class Rig
{
public:
    // One client process at `quality`, the swap plain or paced, with the
    // environment of the options and `environment` (NAME=VALUE); with
    // --keep its directory is DIR/name.
    Rig(const Options &options, int quality, bool paced, const QString &name,
        const QStringList &environment = {});
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // Xvfb, the server, the relay, the scripted players joined, the client's
    // window up and drawn once; false (reported) when anything failed.
    bool start();
    // The client ended, the relay and the server stopped; the frames and
    // ping lists of each CPU window counted.
    void finish();

    bool waitFor(const std::function<bool()> &condition, int timeoutMs);
    void idle(int ms) { waitFor([] { return false; }, ms); }
    // Presses a key, releases it holdMs later; returns the stamp taken just
    // before the press was handed to the X server.
    qint64 tap(unsigned long keysym, int holdMs = 40);
    qint64 press(unsigned long keysym);
    qint64 release(unsigned long keysym);
    // Taps keys one after another, with a pause after each.
    void keys(std::initializer_list<unsigned long> keysyms, int pauseMs = 250);

    // A CPU window on the screen shown now; with --keep its picture too.
    void measureCpu(const QString &name);
    // With --keep, the window's picture as NAME.png in the client's directory.
    void picture(const QString &name);

    // From the main menu by keys (Multiplayer, Join (direct), Connect) into
    // the game server: until `joined` holds (by default: the lobby lists the
    // four players).
    bool joinByKeys(const std::function<bool()> &joined = nullptr);
    // The scripted players see the measured client gone.
    bool waitForLeaving();
    // R until the client's player message says ready.
    bool getReady();
    // After a game: R in the lobby, then the next game running.
    bool startNextGame();
    void fail(const QString &what);

    // "label, paced, quality 0", for every line printed.
    QString title() const;
    xdrive::Display &x() { return *display; }
    unsigned long clientWindow() const { return window; }
    QByteArray displayName() const { return xvfb ? xvfb->displayName() : QByteArray(); }

    const Options &options;
    const int quality;
    const bool paced;
    QRandomGenerator random;
    Observer seen;
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<CpuWindow> windows;
    std::vector<TracedFrame> frames;
    QRect geometry;
    QString loadBefore;
    QString loadAfter;

private:
    bool prepareDirectory();
    bool startClient();
    void absorb(const std::vector<RelayEvent> &events);
    void note(qint64 stamp, const char *what, unsigned long keysym);

    QString name;
    QStringList extraEnvironment;
    // In this order, so that they go in the reverse one: the game before the
    // relay, the X connection before its server.
    std::unique_ptr<xdrive::Xvfb> xvfb;
    std::unique_ptr<xdrive::Display> display;
    soak::ServerRunner server;
    std::unique_ptr<TimedRelay> relay;
    QProcess game;
    unsigned long window = 0;
    QTemporaryDir scratch;
    QString directory;
    QString tracePath;
    QFile eventLog; // every message the relay saw and every key, with --keep
    bool finished = false;
};
