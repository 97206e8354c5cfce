/*
 * Measures a held key's repeat cadence: a key is pressed through the Rig, held for
 * options.holdSeconds and released, and the steps of its counter in the input messages the
 * Observer recorded become samples in a HeldKey. run makes two passes, X's auto-repeat on and then
 * off, each holding Down and Up options.holds times and starting a game whenever none runs
 * unpaused. report prints one line per key and pass.
 */
#include "Cadence.h"

#include "Rig.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>

bool HeldKey::onTarget() const
{
    const Summary s = summarise(intervalsMs);
    // Only the later intervals count, not the first repeat, and none means off target; expecting
    // 80 ms, a median of 72 to 88 ms passes.
    return s.count > 0 && std::abs(s.median - expectedMs) <= 0.1 * expectedMs;
}

bool setXAutoRepeat(const QByteArray &display, bool on)
{
    ::Display *x = XOpenDisplay(display.constData());
    if (!x)
        return false;
    XKeyboardState state{};
    XGetKeyboardControl(x, &state);
    if (on)
        XAutoRepeatOn(x);
    else
        XAutoRepeatOff(x);
    XSync(x, False);
    XCloseDisplay(x);
    // The state is read before the switch, so this is the state before; false also when the
    // display cannot be opened.
    return state.global_auto_repeat == AutoRepeatModeOn;
}

bool Cadence::gameRunning()
{
    if (rig.seen.running && !rig.seen.paused)
        return true;
    if (!rig.startNextGame()) {
        rig.fail(QStringLiteral("the next game did not start"));
        return false;
    }
    rig.idle(1000);
    return true;
}

bool Cadence::hold(HeldKey &key, unsigned long keysym)
{
    Observer &seen = rig.seen;
    const int ended = seen.gamesEnded;
    const std::size_t from = seen.inputs.size();
    const qint64 pressed = rig.press(keysym);
    rig.idle(rig.options.holdSeconds * 1000);
    const qint64 released = rig.release(keysym);
    // What left before the release is on its way to the relay.
    rig.idle(300);
    // A hold the game ended or paused in is counted as dropped, not failed, so run holds again.
    if (seen.gamesEnded != ended || !seen.running || seen.paused) {
        ++key.dropped;
        return true;
    }
    // The counter's steps in the input messages, from the press on.
    int last = from > 0 ? seen.inputs[from - 1].value(key.action) : 0;
    std::vector<qint64> steps;
    for (std::size_t i = from; i < seen.inputs.size(); ++i) {
        const qint64 ns = seen.inputChanges[i];
        const int value = seen.inputs[i].value(key.action);
        // Messages before the press, after the release, or where only other counters changed are
        // not this hold's steps.
        if (ns < pressed || ns > released || value == last)
            continue;
        // The press's own step may follow a new game's reset of the counters.
        if (!steps.empty() && value - last != 1)
            ++key.jumps;
        last = value;
        steps.push_back(ns);
    }
    // The first step is the press and the second the first repeat, so an interval needs three:
    // steps at 0, 250 and 330 ms give a first of 250 ms and one interval of 80 ms.
    if (steps.size() < 3) {
        ++key.dropped;
        return true;
    }
    ++key.holds;
    key.firstMs.push_back(double(steps[1] - steps[0]) / 1e6);
    for (std::size_t i = 2; i < steps.size(); ++i)
        key.intervalsMs.push_back(double(steps[i] - steps[i - 1]) / 1e6);
    return true;
}

bool Cadence::run()
{
    for (const bool xRepeat : {true, false}) {
        CadencePass pass;
        pass.xAutoRepeat = xRepeat;
        setXAutoRepeat(rig.displayName(), xRepeat);
        for (int i = 0; i < rig.options.holds; ++i) {
            for (auto [key, keysym] : {std::pair{&pass.down, XK_Down}, std::pair{&pass.up, XK_Up}}) {
                // A hold cut short by the end of a game is held again.
                for (int attempt = 0; attempt < 3 && key->holds <= i; ++attempt) {
                    // key->holds <= i means hold i is not measured yet; after three dropped
                    // attempts the pass goes on with fewer holds for that key.
                    if (!gameRunning() || !hold(*key, keysym))
                        return false;
                    rig.idle(500);
                }
            }
        }
        passes.push_back(pass);
    }
    setXAutoRepeat(rig.displayName(), true);
    return true;
}

static void printHeld(const HeldKey &key, bool xRepeat)
{
    const Summary first = summarise(key.firstMs);
    const Summary later = summarise(key.intervalsMs);
    std::printf("  held %-13s X repeat %-3s  first %6.1f / %6.1f ms; then n %4d median %6.1f ms "
                "p95 %6.1f ms (%d ms: %s); holds %d, dropped %d, jumps %d\n",
                key.name, xRepeat ? "on" : "off", first.median, first.p95, later.count,
                later.median, later.p95, key.expectedMs, key.onTarget() ? "ok" : "MISSED",
                key.holds, key.dropped, key.jumps);
}

void Cadence::report() const
{
    for (const CadencePass &pass : passes) {
        printHeld(pass.down, pass.xAutoRepeat);
        printHeld(pass.up, pass.xAutoRepeat);
    }
}
