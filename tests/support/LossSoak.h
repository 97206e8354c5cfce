#pragma once

// Games on a real dedicated server whose players' datagrams pass through
// lossy relays. Every player keeps its own picture of the field; late joiners
// without loss take snapshots during each game, and every player's picture
// must agree with them (and with each other at the end) wherever the
// protocol promises delivery: the landed stack, the blocks that exist, the
// waiting blocks' places. Falling blocks are moved by unnumbered messages,
// which may be lost for good; where their last places differ, a lost or
// late movement list must explain it. After each game's end every player is
// still seated: both links open, back in the lobby in every player's list.

#include "LossyRelay.h"

#include "network/Timing.h"

#include <QString>
#include <QStringList>

namespace soak {

struct SoakConfig
{
    // Where the server runs: the dedicated server program, or a Server
    // object in a thread of this process (made there, or moved there).
    enum class ServerPlace
    {
        Process,
        CreatedInThread,
        MovedIntoThread
    };
    ServerPlace serverPlace = ServerPlace::Process;
    QString serverProgram;
    quint32 seed = 1;
    RelayImpairment impairment;
    int players = 3;
    // Games to play; with 0, games are played until `seconds` have passed
    // (the game under way is finished).
    int games = 1;
    int seconds = 0;
    // A late joiner takes a snapshot this often while a game runs.
    int checkpointMs = 1500;
    // A game not over by then is a failure (one lasts seconds when played).
    int gameTimeoutMs = 180000;
    // Progress lines on stderr.
    bool verbose = false;
    // The times of a server in a thread (the program runs with the real
    // ones); the players' script keeps pace with its tick.
    Timing timing;
};

struct SoakResult
{
    int games = 0;
    int snapshots = 0;      // snapshots taken by late joiners
    int statesCompared = 0; // player pictures lined up with a reference picture
    int snapshotBlocksCompared = 0;
    int fallingAgreed = 0;       // falling blocks in the same place at the end
    int fallingExplained = 0;    // elsewhere after a lost or late movement list
    int fallingFromSnapshot = 0; // still where a snapshot put it: finer than movement lists
    int merges = 0;              // landings seen by the players
    int blocksPlayed = 0;
    int movementLists = 0;
    int packetLossReports = 0;
    int tailRequests = 0;
    int lostEnds = 0;
    qint64 elapsedMs = 0;
    LossyRelay::Figures toServer;
    LossyRelay::Figures toClient;
    QStringList failures;

    QString report() const;
};

SoakResult runLossSoak(const SoakConfig &config);

} // namespace soak
