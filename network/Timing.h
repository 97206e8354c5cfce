#pragma once

// The times of the protocol and of the game server, in milliseconds, in one
// record. A default record holds the times the programs use; a test hands a
// shortened one to the links and the server it makes, and so runs the same
// behaviour in a fraction of the time.
struct Timing
{
    // A stored message (a hello, the master messages, a server-information
    // request) is repeated this often until its answer comes.
    int resendInterval = 250;
    // A peer that connects, or sends its first datagram, has this long to
    // say hello; a stream hello this long to be followed by its datagram hello.
    int registrationTimeout = 10000;
    // A gentle disconnect of every peer is forced after this.
    int forcedDisconnect = 5000;
    // The game server's ping lists: on its stream link and on its datagram link.
    int streamPingInterval = 10000;
    int datagramPingInterval = 1000;
    // Silence after which a game server gives up a peer, and a game client its server.
    int serverPeerTimeout = 3000;
    int clientPeerTimeout = 10000;
    // One step of the start and the resume countdown (three steps each).
    int countdownStep = 1000;
    // The main loop.
    int tick = 20;
    // The game server's announcement to the master server.
    int heartbeat = 60000;
    // What the statistics uploads that run at shut-down still get.
    int shutdownGrace = 2000;
};
