// How long the game client takes from a key to the wire and from the wire to
// the screen, how steadily a held key repeats, and how much CPU it uses on
// each screen, measured from outside as a player meets it: the real brikwerk
// on an X server of its own at 1280x1024, driven by real key events (XTEST),
// with three scripted players on a real brikwerk-server on loopback.
//
//   client-latency BRIKWERK BRIKWERK_SERVER [--quality Q[,Q...]] [--keys N]
//                  [--pauses N] [--holds N] [--hold-seconds S] [--cpu-seconds S]
//                  [--parts latency,cadence,screens,marks] [--screens-quality Q]
//                  [--paced | --swap plain|paced|plain,paced] [--paced-library PATH]
//                  [--label TEXT] [--keep DIR] [--seed N] [--env NAME=VALUE]...
//
//   --quality      the qualities of the four-player games, one game each
//                  (default 0,2)
//   --keys         sideways key presses measured per quality (default 120)
//   --pauses       Escape presses measured per quality, half of them pausing
//                  and half resuming the game (default 60)
//   --holds        holds of Down and of Up per pass of the cadence (default 2)
//   --hold-seconds length of each hold (default 3)
//   --cpu-seconds  length of each CPU window (default 10)
//   --parts        what to measure (default all): "latency" the keys, pauses,
//                  moves, pings and the CPU of the four-player game; "cadence"
//                  the held keys in that game; "screens" the tour of screens;
//                  "marks" the screens of a blinking mark, frames kept and
//                  drawn whole side by side, at each of --quality
//   --screens-quality  the quality of the tour (default: the first of --quality)
//   --swap         how the client finds the display: "plain" as Xvfb offers
//                  it, without swap control; "paced" with the preload that
//                  makes it offer GLX_EXT_swap_control (vertical sync on, as
//                  on most desktops; the swap itself still waits for nothing).
//                  Every measurement runs once per entry (default plain)
//   --paced        short for --swap plain,paced
//   --paced-library  the preload (default: the one built with this program)
//   --label        a name for the build in the output (default: its path)
//   --keep         keeps each client's directory there (its settings, log,
//                  frame trace, the messages the relay saw with the keys
//                  pressed, and a picture of each CPU window's screen); a
//                  scratch one otherwise
//   --seed         the scripted players' and the key choices' generator
//   --env          an environment variable for the client (repeatable)
//
// The client under test joins a relay of this program (TCP and UDP on one
// port, both forwarded to the server) that stamps every message on the
// monotonic clock; the client writes its frame trace (BRIKWERK_FRAME_TRACE)
// on the same clock. The scripted players join the server directly, say
// ready, answer pings and move their blocks sideways now and then so that
// the field fills slowly; a game that ends is started again.
//
// Each quality, one client (Latency.cpp, Cadence.cpp):
//   main menu (CPU window), the join by keys (Multiplayer, Join (direct),
//   Connect), lobby (CPU window), R for ready, the game (CPU window without
//   keys), the window unmapped (CPU window), Left/Right presses and Escape
//   pauses and resumes until the samples are complete; then the cadence:
//   Down held, then Up held, --holds times each, with X's own key repeat on
//   (as the server starts) and again with it off.
// The tour, one more client (Screens.cpp), a CPU window on each of: the main
//   menu, Options, its player name edited (a fading text cursor), the host
//   form, its server name edited, the server browser; the lobby, the chat
//   input over it, the in-game menu over it, the main menu after that menu's
//   "Exit game"; the running
//   game, the in-game menu over the game it paused, the game paused by a
//   scripted player (no menu); the game ended (every block dropped at once),
//   the in-game menu over it, the main menu after its "Exit game"; the others'
//   next game joined as a spectator, and the in-game menu over it (a
//   spectator's menu pauses nothing: the game runs beneath).
// The marks, per quality two more clients through the tour's screens of a
//   blinking mark alone (the two names edited, the chat input and the in-game
//   menu over the lobby, the in-game menu over a paused game): one as it is,
//   one drawing every frame whole (BRIKWERK_FRAME_REUSE=0), both with each
//   frame's drawing waited for and its CPU time traced (BRIKWERK_FRAME_COST=1).
// Printed (medians and 95th percentiles):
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
//   held keys     the spacing of the counter's steps in the input messages:
//                 the press to the first repeat (160 ms), and the repeats
//                 after it (80 ms for Down, 160 ms for rotation);
//   CPU and fps   CPU time of the whole process (/proc/PID/stat) per wall
//                 time, and the frames the trace shows in the same window;
//                 in the lobby also the ping lists that reached the client;
//                 for the marks also the CPU per frame (the process's CPU time
//                 over the frames) and of that the frame's own drawing (the
//                 trace's mean), kept against whole.
// A summary at the end sets the figures against their targets. The machine's
// load average is printed with each client; other work on the machine shows
// in every figure.

#include "Latency.h"
#include "Screens.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A blinking mark's screen: at most half a core at its 50 frames a second.
constexpr double markCpuPercent = 50.0;
// Such a frame's CPU time against a full frame of the same screen.
constexpr double markFrameShare = 0.2;

// One build with one swap: what the summary sets against the targets.
struct Outcome
{
    bool paced = false;
    QString load;
    std::vector<std::pair<int, CadencePass>> cadence; // per quality, X repeat on
    std::vector<CpuWindow> screens;
    // Per quality, the marks' screens with the frame reuse on and off.
    struct Marks
    {
        int quality = 0;
        std::vector<CpuWindow> reused;
        std::vector<CpuWindow> full;
    };
    std::vector<Marks> marks;
};

// The marks' screens side by side: CPU of the whole process, frames, CPU per
// frame, and of that the frame's own drawing; reused against full.
void printMarks(const Outcome::Marks &m, bool summary)
{
    std::printf("  quality %d: %% of a core, frames/s, ms of CPU per frame (whole process / "
                "drawing the frame); reuse on | off; on/off per frame (process / drawing)\n",
                m.quality);
    for (std::size_t i = 0; i < m.reused.size() && i < m.full.size(); ++i) {
        const CpuWindow &on = m.reused[i];
        const CpuWindow &off = m.full[i];
        const double share = off.cpuPerFrameMs() > 0 ? on.cpuPerFrameMs() / off.cpuPerFrameMs() : 0;
        const double drawShare = off.drawMs > 0 ? on.drawMs / off.drawMs : 0;
        std::printf("    %-34s %6.1f %% %5.1f/s %5.1f / %5.2f ms | %6.1f %% %5.1f/s %5.1f / %5.2f ms"
                    " | %.2f / %.2f",
                    qPrintable(on.name), on.cpuPercent, on.fps(), on.cpuPerFrameMs(), on.drawMs,
                    off.cpuPercent, off.fps(), off.cpuPerFrameMs(), off.drawMs, share, drawShare);
        if (summary) {
            const bool cpuMet = on.cpuPercent <= markCpuPercent;
            const bool shareMet = share <= markFrameShare;
            const bool drawMet = drawShare <= markFrameShare;
            std::printf("  CPU <= %.0f %%: %s, per frame <= %.1f: %s, drawing <= %.1f: %s",
                        markCpuPercent, cpuMet ? "ok" : "MISSED", markFrameShare,
                        shareMet ? "ok" : "MISSED", markFrameShare, drawMet ? "ok" : "MISSED");
        }
        std::printf("\n");
    }
}

enum class Target
{
    None,
    Idle,        // under 2 % of a core
    PingList,    // about one frame per ping list
    Pulse,       // at most the pause sign's 50 frames a second
    Mark,        // a blinking mark alone: that, and at most half a core
    Orbit,       // at most the game-over orbit's rate (a step each 35 ms)
};


Target targetOf(const QString &screen)
{
    if (screen.startsWith(QLatin1String("main menu")) || screen == QLatin1String("options") ||
        screen == QLatin1String("host form") || screen == QLatin1String("server browser"))
        return Target::Idle;
    if (screen == QLatin1String("lobby"))
        return Target::PingList;
    if (ScreenTour::isMarkScreen(screen))
        return Target::Mark;
    if (screen.startsWith(QLatin1String("paused game")))
        return Target::Pulse;
    if (screen == QLatin1String("game over"))
        return Target::Orbit;
    return Target::None;
}

// The target and whether the window meets it; an empty text for none.
QString check(const CpuWindow &cpu, bool *met)
{
    // A frame more or less at the window's edges.
    const double slack = 1e9 / double(std::max<qint64>(1, cpu.to - cpu.from));
    switch (targetOf(cpu.name)) {
    case Target::Idle:
        *met = cpu.cpuPercent < 2.0;
        return QStringLiteral("CPU < 2 %");
    case Target::PingList:
        *met = cpu.pingLists > 0 && double(cpu.frames) / cpu.pingLists <= 1.5;
        return QStringLiteral("%1 frames per ping list, about 1")
            .arg(cpu.pingLists ? double(cpu.frames) / cpu.pingLists : 0.0, 0, 'f', 2);
    case Target::Pulse:
        *met = cpu.fps() <= 50.0 + slack;
        return QStringLiteral("<= 50 frames/s");
    case Target::Mark:
        *met = cpu.fps() <= 50.0 + slack && cpu.cpuPercent <= markCpuPercent;
        return QStringLiteral("<= 50 frames/s, CPU <= %1 %").arg(markCpuPercent);
    case Target::Orbit:
        *met = cpu.fps() <= 1000.0 / 35.0 + slack;
        return QStringLiteral("<= 28.6 frames/s");
    case Target::None:
        break;
    }
    *met = true;
    return QString();
}

void printSummary(const Options &options, const std::vector<Outcome> &outcomes)
{
    std::printf("\nSummary of %s (CPU in %% of one core; load average at the start)\n",
                qPrintable(options.label));
    for (const Outcome &outcome : outcomes) {
        std::printf("\n%s, %s; load %s\n", qPrintable(options.label),
                    outcome.paced ? "paced" : "plain", qPrintable(outcome.load));
        for (const auto &[quality, pass] : outcome.cadence) {
            for (const HeldKey *key : {&pass.down, &pass.up}) {
                const Summary s = summarise(key->intervalsMs);
                std::printf("  quality %d held %-13s first repeat %6.1f ms, then median %6.1f ms "
                            "p95 %6.1f ms  target %3d ms +-10 %%: %s\n",
                            quality, key->name, summarise(key->firstMs).median, s.median, s.p95,
                            key->expectedMs, key->onTarget() ? "ok" : "MISSED");
            }
        }
        for (const CpuWindow &cpu : outcome.screens) {
            bool met = true;
            const QString target = check(cpu, &met);
            // Each ping list is news on the screen: a frame of its own.
            const double lists = cpu.to > cpu.from ? cpu.pingLists * 1e9 / double(cpu.to - cpu.from)
                                                   : 0.0;
            std::printf("  %-40s CPU %6.1f %%  %6.1f frames/s  %4.1f ping lists/s  %s%s\n",
                        qPrintable(cpu.name), cpu.cpuPercent, cpu.fps(), lists, qPrintable(target),
                        target.isEmpty() ? "" : (met ? ": ok" : ": MISSED"));
        }
        for (const Outcome::Marks &m : outcome.marks)
            printMarks(m, true);
    }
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
        } else if (arg == QLatin1String("--holds")) {
            options.holds = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--hold-seconds")) {
            options.holdSeconds = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--cpu-seconds")) {
            options.cpuSeconds = std::max(1, value().toInt());
        } else if (arg == QLatin1String("--parts")) {
            options.parts.clear();
            for (const QString &part : value().split(QLatin1Char(','))) {
                if (part != QLatin1String("latency") && part != QLatin1String("cadence") &&
                    part != QLatin1String("screens") && part != QLatin1String("marks"))
                    return false;
                options.parts.insert(part);
            }
        } else if (arg == QLatin1String("--screens-quality")) {
            options.screensQuality = std::clamp(value().toInt(), 0, 2);
        } else if (arg == QLatin1String("--swap") || arg == QLatin1String("--paced")) {
            const QString list = arg == QLatin1String("--paced") ? QStringLiteral("plain,paced")
                                                                 : value();
            options.paced.clear();
            for (const QString &swap : list.split(QLatin1Char(','))) {
                if (swap != QLatin1String("plain") && swap != QLatin1String("paced"))
                    return false;
                options.paced.append(swap == QLatin1String("paced"));
            }
        } else if (arg == QLatin1String("--paced-library")) {
            options.pacedLibrary = QFileInfo(value()).absoluteFilePath();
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
    if (rest.size() != 2 || options.qualities.isEmpty() || options.paced.isEmpty())
        return false;
    // Both start in directories of their own.
    options.client = QFileInfo(rest.at(0)).absoluteFilePath();
    options.server = QFileInfo(rest.at(1)).absoluteFilePath();
    if (options.label.isEmpty())
        options.label = rest.at(0);
    if (options.screensQuality < 0)
        options.screensQuality = options.qualities.first();
    if (options.pacedLibrary.isEmpty())
        options.pacedLibrary = QStringLiteral(BRIKWERK_PACED_SWAP_LIBRARY);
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
                     "[--pauses N] [--holds N] [--hold-seconds S] [--cpu-seconds S] "
                     "[--parts latency,cadence,screens,marks] [--screens-quality Q] "
                     "[--paced | --swap plain|paced|plain,paced] [--paced-library PATH] "
                     "[--label TEXT] [--keep DIR] [--seed N] [--env NAME=VALUE]...\n",
                     argv[0]);
        return 2;
    }
    if (options.paced.contains(true) && !QFileInfo::exists(options.pacedLibrary)) {
        std::fprintf(stderr, "no preload for the paced swap at %s\n",
                     qPrintable(options.pacedLibrary));
        return 2;
    }
    int failed = 0;
    std::vector<Outcome> outcomes;
    for (const bool paced : options.paced) {
        Outcome outcome;
        outcome.paced = paced;
        if (options.wants("latency") || options.wants("cadence")) {
            for (const int quality : options.qualities) {
                LatencyRun run(options, quality, paced);
                failed += run.execute() ? 0 : 1;
                run.report();
                std::fflush(stdout);
                if (outcome.load.isEmpty())
                    outcome.load = run.rig.loadBefore;
                for (const CadencePass &pass : run.cadence.passes) {
                    if (pass.xAutoRepeat)
                        outcome.cadence.emplace_back(quality, pass);
                }
            }
        }
        if (options.wants("screens")) {
            ScreenTour tour(options, options.screensQuality, paced);
            failed += tour.execute() ? 0 : 1;
            tour.report();
            std::fflush(stdout);
            if (outcome.load.isEmpty())
                outcome.load = tour.rig.loadBefore;
            outcome.screens = tour.rig.windows;
        }
        if (options.wants("marks")) {
            // Each frame's drawing measured; the second client draws every
            // frame whole.
            const QStringList cost{QStringLiteral("BRIKWERK_FRAME_COST=1")};
            for (const int quality : options.qualities) {
                Outcome::Marks marks;
                marks.quality = quality;
                for (const bool reuse : {true, false}) {
                    const QString label = QStringLiteral("marks-q%1-%2")
                                              .arg(quality)
                                              .arg(reuse ? QStringLiteral("reused")
                                                         : QStringLiteral("full"));
                    ScreenTour tour(options, quality, paced, true,
                                    reuse ? cost
                                          : cost + QStringList{QStringLiteral(
                                                       "BRIKWERK_FRAME_REUSE=0")},
                                    label);
                    failed += tour.execute() ? 0 : 1;
                    tour.report();
                    std::fflush(stdout);
                    if (outcome.load.isEmpty())
                        outcome.load = tour.rig.loadBefore;
                    (reuse ? marks.reused : marks.full) = tour.rig.windows;
                }
                std::printf("\n%s, %s, the marks' screens side by side\n",
                            qPrintable(options.label), paced ? "paced" : "plain");
                printMarks(marks, false);
                std::fflush(stdout);
                outcome.marks.push_back(std::move(marks));
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    printSummary(options, outcomes);
    return failed ? 1 : 0;
}
