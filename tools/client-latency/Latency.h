#pragma once

// One quality of one build in the four-player game: key to wire, Escape to
// the pause request, move to screen, pings, CPU in the main menu, the lobby,
// the game and unmapped, then the held keys' cadence (see the header of
// main.cpp).

#include "Cadence.h"
#include "Figures.h"
#include "Rig.h"

#include <vector>

class LatencyRun
{
public:
    LatencyRun(const Options &options, int quality, bool paced);

    bool execute();
    void report() const;

    Rig rig;
    Cadence cadence{rig};

private:
    bool measureLatency();
    bool sideways();
    bool pauseAndResume();

    std::vector<double> keyMs;
    std::vector<double> pauseMs;
    MoveFigures moves;
    int missedKeys = 0; // in a row
    int unanswered = 0; // keys without an input message, in all
};
