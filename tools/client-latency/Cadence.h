#pragma once

// How fast a held key repeats while the game is drawn: Down (a row) and Up
// (rotation) pressed through XTEST and held, in the running four-player game
// of a Rig. Each press is one counter step in the client's input messages,
// and each repeat another; the relay stamps every message, so the steps'
// spacing on the wire is the cadence the server gets. Two passes: with the
// X server's own key repeat as it starts (on), then with it switched off.
// The game ignores X's repeated key events outside text fields; the two
// passes show that they change nothing.

#include "Figures.h"

#include <QString>

#include <vector>

class Rig;

struct HeldKey
{
    const char *name = "";
    int action = 0;     // index of its counter in the input message
    int expectedMs = 0; // repeat interval after the first
    std::vector<double> firstMs;     // the press to the first repeat
    std::vector<double> intervalsMs; // between the later repeats
    int holds = 0;      // holds measured
    int dropped = 0;    // holds not counted: the game ended or paused meanwhile
    int jumps = 0;      // steps of more than one count in one message

    // The median of the repeat interval is within 10 % of the expected one.
    bool onTarget() const;
};

struct CadencePass
{
    bool xAutoRepeat = true;
    HeldKey down{"Down (row)", 1, 80, {}, {}};
    HeldKey up{"Up (rotation)", 0, 160, {}, {}};
};

class Cadence
{
public:
    explicit Cadence(Rig &rig) : rig(rig) {}

    // Both passes in the running game (a game that ends is started again);
    // false when the game could not be kept running.
    bool run();
    void report() const;

    std::vector<CadencePass> passes;

private:
    bool hold(HeldKey &key, unsigned long keysym);
    bool gameRunning();

    Rig &rig;
};

// X's key repeat for the whole server: on or off; the state before.
bool setXAutoRepeat(const QByteArray &display, bool on);
