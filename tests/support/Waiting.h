#pragma once

// Waiting for what the event loop brings, for every test and tool of the
// suite: a condition is looked at again every millisecond (Qt Test's own
// QTRY macros look every 50 ms), and the times of the links and the server
// can be shortened.

#include "network/Timing.h"

#include <QTest>

#include <functional>

class QTcpServer;
class QUdpSocket;

namespace support {

// Runs the event loop until the condition holds; false when the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Runs the event loop for a while.
void pause(int ms);

// A port number whose TCP and UDP sides were both free a moment ago.
int freePort();

// A TCP listener and a UDP socket bound to one loopback port, as the game's
// links expect of a server (the relays stand in for one); both owned by the
// parent. Port 0 and no sockets when none could be had.
struct LoopbackPorts
{
    quint16 port = 0;
    QTcpServer *listener = nullptr;
    QUdpSocket *socket = nullptr;
};
LoopbackPorts listenOnLoopback(QObject *parent);

// The protocol's and the server's times as the fast tests run them: what a
// test waits for (resends, the forced disconnect, the countdown, the
// heartbeat, the shut-down grace) takes milliseconds. The record's defaults
// are checked against the real values once.
Timing fastTiming();

// The times of a test that plays through the real game client and is not
// about the peer timeouts: its game and a server it hosts wait 30 s for a
// silent peer. A machine starved by other work (eight busy loops beside six
// such tests) held the game's threads for up to 4 s, longer than a server
// waits for a silent player.
Timing patientTiming();

} // namespace support

// QTRY_COMPARE and QTRY_VERIFY, looking every millisecond.
#define WAIT_COMPARE_WITHIN(actual, expected, timeoutMs)                                           \
    do {                                                                                           \
        support::waitUntil([&] { return (actual) == (expected); }, timeoutMs);                    \
        QCOMPARE(actual, expected);                                                                \
    } while (false)
#define WAIT_COMPARE(actual, expected) WAIT_COMPARE_WITHIN(actual, expected, 5000)
#define WAIT_VERIFY_WITHIN(condition, timeoutMs)                                                   \
    do {                                                                                           \
        support::waitUntil([&] { return bool(condition); }, timeoutMs);                           \
        QVERIFY(condition);                                                                        \
    } while (false)
#define WAIT_VERIFY(condition) WAIT_VERIFY_WITHIN(condition, 5000)
