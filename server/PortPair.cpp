/*
 * Opens TCP and UDP on one port number through the given callbacks, handing TCP back and retrying
 * when UDP cannot follow.
 */
#include "server/PortPair.h"

PortPairResult bindPortPair(int port, const PortPairLinks &links, int attempts)
{
    PortPairResult result;
    const int tries = port == 0 ? attempts : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int listened = links.listenTcp(port);
        // TCP failing ends the search at once, reported as TCP's error.
        if (listened == 0) {
            result.udpFailed = false;
            return result;
        }
        if (links.bindUdp(listened))
            return {listened, false};
        result.udpFailed = true;
        links.closeTcp();
    }
    return result;
}
