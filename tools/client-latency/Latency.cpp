/*
 * Runs one build and quality through a Rig and reports it. execute starts the client, joins by
 * keys with the bots readied, gets ready and waits for the game, measuring CPU in the main menu,
 * the lobby, the game and with the window unmapped. measureLatency then times Left/Right taps to
 * the first changed input message and Escape taps to pause requests, both by the relay's stamps,
 * and Cadence may hold keys. The Observer's moves are matched to the frame trace after the rig
 * finishes, and report prints the summaries and one table row.
 */
#include "Latency.h"

#include <QElapsedTimer>

#include <X11/keysym.h>

#include <cstdio>

// The rig's title is the pace and the quality, such as "paced-q3" for a paced run at quality 3.
LatencyRun::LatencyRun(const Options &options, int quality, bool paced)
    : rig(options, quality, paced,
          QStringLiteral("%1-q%2").arg(paced ? QStringLiteral("paced") : QStringLiteral("plain"))
              .arg(quality))
{
}

bool LatencyRun::sideways()
{
    Observer &seen = rig.seen;
    const unsigned long key = rig.random.bounded(2) ? XK_Left : XK_Right;
    const qint64 pressed = rig.tap(key);
    // The latency runs from the tap to the first input change stamped at or after it; an input
    // equal to the last one stores no stamp, so a tap that changes nothing counts as unanswered.
    if (rig.waitFor([&] { return Observer::firstAtOrAfter(seen.inputChanges, pressed) >= 0; },
                    2000)) {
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
    // Misses while no game runs count in unanswered but not in missedKeys; the fifth miss in a row
    // in a running game fails.
    if (++missedKeys < 5)
        return true;
    rig.fail(QStringLiteral("five keys in a row sent no input"));
    return false;
}

bool LatencyRun::pauseAndResume()
{
    Observer &seen = rig.seen;
    // The first Escape asks to pause and the second to resume; each is timed to the first pause
    // request stamped at or after it.
    for (const bool pausing : {true, false}) {
        const qint64 pressed = rig.tap(XK_Escape);
        if (!rig.waitFor(
                [&] { return Observer::firstAtOrAfter(seen.pauseRequests, pressed) >= 0; }, 3000)) {
            if (pausing && !seen.running) {
                // The game ended just before: close the menu over its result.
                rig.tap(XK_Escape);
                return true;
            }
            rig.fail(QStringLiteral("no pause request after Escape"));
            return false;
        }
        pauseMs.push_back(double(Observer::firstAtOrAfter(seen.pauseRequests, pressed) - pressed) /
                          1e6);
        if (pausing) {
            // The pause counts as granted once the server's pause message with countdown -1
            // arrives; the resume waits up to 10 s for the one with countdown 0.
            if (!rig.waitFor([&] { return seen.paused; }, 5000)) {
                rig.fail(QStringLiteral("the server did not pause the game"));
                return false;
            }
        } else if (!rig.waitFor([&] { return !seen.paused; }, 10000)) {
            rig.fail(QStringLiteral("the game did not resume"));
            return false;
        }
        // 300 to 699 ms between the two taps and after the resume.
        rig.idle(300 + int(rig.random.bounded(400)));
    }
    return true;
}

// Left/Right presses and Escape pauses and resumes until the samples are
// complete.
bool LatencyRun::measureLatency()
{
    const Options &options = rig.options;
    Observer &seen = rig.seen;
    QElapsedTimer clock;
    clock.start();
    // 4 s a sample plus a minute: 100 keys and 20 pauses give 540000 ms.
    const qint64 limitMs = qint64(options.keys + options.pauses) * 4000 + 60000;
    bool ok = true;
    while (ok && (int(keyMs.size()) < options.keys || int(pauseMs.size()) < options.pauses)) {
        if (clock.elapsed() > limitMs) {
            rig.fail(QStringLiteral("out of time before the samples were complete"));
            return false;
        }
        // A game ended: the next is started and given a second before the samples go on.
        if (!seen.running) {
            if (!rig.startNextGame()) {
                rig.fail(QStringLiteral("the next game did not start"));
                return false;
            }
            rig.idle(1000);
            continue;
        }
        // Up to four keys a round, each followed by 150 to 349 ms, then one pause and resume, so
        // both sample counts grow together.
        for (int i = 0; i < 4 && ok && int(keyMs.size()) < options.keys; ++i) {
            ok = sideways();
            rig.idle(150 + int(rig.random.bounded(200)));
        }
        // No pause when the game ended during the keys.
        if (ok && seen.running && int(pauseMs.size()) < options.pauses)
            ok = pauseAndResume();
    }
    return ok;
}

bool LatencyRun::execute()
{
    const Options &options = rig.options;
    const bool latency = options.wants("latency");
    Observer &seen = rig.seen;
    if (!rig.start())
        return false;
    rig.idle(3000);
    if (latency)
        rig.measureCpu(QStringLiteral("main menu"));
    if (!rig.joinByKeys())
        return false;
    for (auto &bot : rig.bots)
        bot->ready();
    rig.idle(2000);
    if (latency)
        rig.measureCpu(QStringLiteral("lobby"));
    if (!rig.getReady() || !rig.waitFor([&] { return seen.running; }, 30000)) {
        rig.fail(QStringLiteral("the game did not start"));
        return false;
    }
    bool ok = true;
    if (latency) {
        // measuring decides whether the Observer keeps moves and ping samples: on for the game's
        // CPU window and the latency samples, off while unmapped and during the cadence.
        seen.measuring = true;
        rig.idle(1500);
        rig.measureCpu(QStringLiteral("game"));
        seen.measuring = false;
        rig.x().unmap(rig.clientWindow());
        rig.idle(1000);
        rig.measureCpu(QStringLiteral("unmapped"));
        rig.x().map(rig.clientWindow());
        rig.x().activate(rig.clientWindow());
        rig.idle(1500);
        seen.measuring = true;
        ok = measureLatency();
        seen.measuring = false;
    }
    if (ok && options.wants("cadence"))
        ok = cadence.run();
    rig.finish();
    // The match comes after rig.finish(), on the frames the rig holds then.
    moves = matchMoves(seen.moves, rig.frames);
    return ok;
}

static void printSummary(const char *what, const std::vector<double> &values,
                         const char *unit = "ms")
{
    const Summary s = summarise(values);
    std::printf("  %-34s n %5d  median %7.2f %s  p95 %7.2f %s\n", what, s.count, s.median, unit,
                s.p95, unit);
}

void LatencyRun::report() const
{
    const Observer &seen = rig.seen;
    std::printf("\n%s: window %dx%d; load average %s at the start, %s at the end\n",
                qPrintable(rig.title()), rig.geometry.width(), rig.geometry.height(),
                qPrintable(rig.loadBefore), qPrintable(rig.loadAfter));
    for (const CpuWindow &cpu : rig.windows)
        std::printf("  %-34s CPU %6.1f %% of a core, %6.1f frames/s\n",
                    qPrintable(QStringLiteral("in the ") + cpu.name), cpu.cpuPercent, cpu.fps());
    cadence.report();
    // Without latency only the header, the CPU lines and the cadence are printed.
    if (!rig.options.wants("latency"))
        return;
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
    // At least 1, so with no move shown the shares are 0 % and not a division by zero.
    const double shown = std::max<double>(1, double(moves.frames.size()));
    std::printf("  %-34s first %.1f %%, second %.1f %%, later %.1f %%; not shown %d\n",
                "frame that shows a move", 100.0 * first / shown, 100.0 * second / shown,
                100.0 * (double(moves.frames.size()) - first - second) / shown, moves.unseen);
    printSummary("ping of the client (its list)", seen.shownPings);
    printSummary("client's answer to a ping", seen.answerMs);
    printSummary("ping of the scripted clients", seen.otherPings);
    std::printf("  games started %d, ended %d; own blocks %d; keys without input %d\n",
                seen.gamesStarted, seen.gamesEnded, seen.ownBlocks, unanswered);

    // The same as one table row: medians / 95th percentiles.
    const auto pair = [](const std::vector<double> &values) {
        const Summary s = summarise(values);
        return QStringLiteral("%1 / %2").arg(s.median, 0, 'f', 1).arg(s.p95, 0, 'f', 1);
    };
    QStringList cpu, fps;
    for (const CpuWindow &window : rig.windows) {
        cpu.append(QString::number(window.cpuPercent, 'f', 1));
        fps.append(QString::number(window.fps(), 'f', 1));
    }
    std::printf("  row: | %s | %d | %s | %s | %s | %.0f %% | %s | %s | %s | %s |\n",
                qPrintable(rig.options.label), rig.quality, qPrintable(pair(keyMs)),
                qPrintable(pair(pauseMs)), qPrintable(pair(moves.ms)), 100.0 * first / shown,
                qPrintable(pair(seen.shownPings)), qPrintable(pair(seen.answerMs)),
                qPrintable(cpu.join(QStringLiteral(" / "))),
                qPrintable(fps.join(QStringLiteral(" / "))));
}
