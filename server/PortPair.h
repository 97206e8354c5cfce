#pragma once

// The game port is one number for TCP and UDP. With port 0 the system picks
// the TCP port and UDP must get the same number, which another program may
// already hold on UDP: then the pair is tried again on a new number.

#include <functional>

struct PortPairLinks
{
    // Listens on the port (0: any); the port listened on, 0 on failure.
    std::function<int(int port)> listenTcp;
    // Binds UDP to exactly that port.
    std::function<bool(int port)> bindUdp;
    // Gives the TCP port back after UDP could not follow.
    std::function<void()> closeTcp;
};

struct PortPairResult
{
    int port = 0;           // the port both links hold; 0 on failure
    bool udpFailed = false; // on failure: UDP's (TCP's otherwise)
};

// A fixed port gets one try; port 0 up to `attempts` numbers.
PortPairResult bindPortPair(int port, const PortPairLinks &links, int attempts = 8);
