#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <deque>

class ConnectionAbstract;
class ConnectionInfo;

// Keeps a server's answers to server-information requests from turning it
// into an amplifier for spoofed source addresses. A request is one small
// datagram whose sender address nobody has checked, and the answer is several
// times larger, so three bounds apply:
//   - at most maxAnswersPerSource answers per source within one window
//     (IPv6 sources count per /64, which one host can fill at will);
//   - at most maxAnswersTotal answers within one window, whatever the source;
//   - a source is never sent more than amplificationFactor times the bytes
//     that it sent, counted while its record lives (one window after its last
//     request).
// A request that fails any bound gets no answer at all.
class ServerInfoLimiter
{
public:
    static constexpr qint64 windowMs = 1000;
    static constexpr int maxAnswersPerSource = 10;
    static constexpr int maxAnswersTotal = 100;
    // The smallest request, "CIN 3 N I", is 9 bytes. The answer is at most
    // 69 bytes of frame, version, numbers, flags and signature plus the name
    // (maxServerNameBytes = 32): 101 bytes, within 9 * 12 = 108. So a
    // legitimate probe is answered on its first request, and a spoofed one
    // gains no more than twelve times what the attacker sends.
    static constexpr int amplificationFactor = 12;
    // Sources tracked at once; more are refused until old records expire.
    static constexpr int maxTrackedSources = 1024;

    ServerInfoLimiter();

    // True when an answer of replyBytes to a request of requestBytes from
    // this address may go out now; counts it when it does.
    bool allow(const QHostAddress &from, qint64 requestBytes, qint64 replyBytes);
    // The same on an explicit monotonic clock in milliseconds (for tests).
    bool allowAt(qint64 nowMs, const QHostAddress &from, qint64 requestBytes, qint64 replyBytes);

    int trackedSources() const { return sources.size(); }

private:
    struct Source
    {
        std::deque<qint64> answers; // times of the answers within the window
        qint64 lastRequest = 0;
        qint64 received = 0;
        qint64 sent = 0;
    };

    static QString sourceKey(const QHostAddress &address);
    static void expire(std::deque<qint64> &times, qint64 nowMs);
    void pruneSources(qint64 nowMs);

    QElapsedTimer clock;
    QHash<QString, Source> sources;
    std::deque<qint64> totalAnswers;
};

// The game server's side of the server probe: a stranger that asks for server
// information gets the link's present values, signed, within the limiter's
// bounds, and its record is closed. (A player's request is not answered: it
// would close the player's record behind the owner's back.)
class ServerInfoResponder
{
public:
    explicit ServerInfoResponder(ConnectionAbstract &link) : link(link) {}

    void answer(ConnectionInfo *info);

    ServerInfoLimiter &getLimiter() { return limiter; }

private:
    ConnectionAbstract &link;
    ServerInfoLimiter limiter;
};
