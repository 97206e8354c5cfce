#pragma once

// The game as the relay between the measured client and the server sees it:
// the client's id and place in the lobby, whether a game runs or is paused,
// and the stamped messages the figures are made of.

#include "Figures.h"
#include "TimedRelay.h"

#include <QList>

#include <vector>

class Observer
{
public:
    void absorb(const std::vector<RelayEvent> &events);

    // The first stamp at or after ns in a list of stamps; -1 when none.
    static qint64 firstAtOrAfter(const std::vector<qint64> &stamps, qint64 ns);

    int clientId = -1;
    int listedPlayers = 0;  // in the last player list to the client
    int listedStatus = -1;  // the client's own status there
    int sentStatus = -1;    // in the client's last player message
    qint64 sentStatusNs = -1;
    bool running = false;   // between the start countdown's end and the game's end
    bool paused = false;    // from a pause until the resume countdown's end
    int gamesStarted = 0;
    int gamesEnded = 0;
    int ownBlocks = 0;      // blocks of the client's own player seen falling
    int snapshots = 0;      // the game as it stands, sent to a client that joins it

    // Moves and pings are kept only while this is set (the window on screen).
    bool measuring = false;

    std::vector<qint64> inputChanges;  // input messages with new counters
    std::vector<QList<int>> inputs;    // their counters, in the same order
    std::vector<qint64> pingLists;     // every ping list that reached the client (both links)
    std::vector<qint64> pauseRequests; // pause requests (stream link)
    std::vector<ArrivedMove> moves;    // the own block's moves
    std::vector<double> shownPings;    // the server's ping of the client, in its lists
    std::vector<double> otherPings;    // its ping of the scripted clients (direct loopback)
    std::vector<double> answerMs;      // a ping at the client to its answer leaving it

private:
    void fromClient(const RelayEvent &event);
    void toClient(const RelayEvent &event);

    QList<int> lastInput;
    int ownBlock = -1;
    qint64 pingAtClient = -1;
};
