/*
 * Answers a server-information request from an unregistered peer: it stops the peer's timeout,
 * measures the signed reply, asks the limiter and sends the reply only if allowed, then closes the
 * connection either way. The limiter keeps one record per source key in a hash, plus one deque of
 * recent answer times for all sources. Each allowAt call first expires old times, resets or
 * creates the source's record, then checks the three bounds in order, and it counts an answer only
 * once all three pass.
 */
#include "network/ServerInfoResponder.h"

#include "network/ConnectionAbstract.h"
#include "network/FrameCodec.h"
#include "network/SocketAbstract.h"

namespace {

// The size of the smallest server-information request on the wire. Used as
// the request's size for the amplification bound: padding a request earns a
// sender nothing.
qint64 minimalRequestBytes()
{
    // Computed once, on the first call, and reused for every later request.
    static const qint64 size =
        FrameCodec::encode(ConnectionMessage(QStringLiteral("CIN"), QStringLiteral("I"), -1))
            .size();
    return size;
}

} // namespace

void ServerInfoResponder::answer(ConnectionInfo *info)
{
    const int connId = info->getConnId();
    // The connection is closed below whatever the limiter decides, so its registration timeout has
    // nothing left to guard.
    info->getTimeoutTimer()->stop();
    const QString content =
        MasterProtocol::serverInfoContent(link.serverInfo(), link.getSigningSuffix());
    // The frame is encoded here only to learn its size for the byte bound.
    const qint64 replyBytes =
        FrameCodec::encode(ConnectionMessage(QStringLiteral("SIN"), content, -1)).size();
    if (limiter.allow(link.peerAddress(info), minimalRequestBytes(), replyBytes))
        link.sendServerInfo(false, connId);
    // Closed whether answered or refused, so one connection gets at most one answer.
    link.closeConnection(connId);
}

ServerInfoLimiter::ServerInfoLimiter()
{
    clock.start();
}

bool ServerInfoLimiter::allow(const QHostAddress &from, qint64 requestBytes, qint64 replyBytes)
{
    return allowAt(clock.elapsed(), from, requestBytes, replyBytes);
}

bool ServerInfoLimiter::allowAt(qint64 nowMs, const QHostAddress &from, qint64 requestBytes,
                                qint64 replyBytes)
{
    // The global deque is expired first, so the total bound counts only answers within the last
    // window.
    expire(totalAnswers, nowMs);

    const QString key = sourceKey(from);
    auto it = sources.find(key);
    if (it != sources.end() && nowMs - it->lastRequest >= windowMs) {
        // Quiet for a whole window: start the account afresh.
        *it = Source();
    }
    if (it == sources.end()) {
        // Pruning runs only when the table is full. If every record is still live, a new source is
        // refused without a record, while known sources carry on.
        if (sources.size() >= maxTrackedSources)
            pruneSources(nowMs);
        if (sources.size() >= maxTrackedSources)
            return false;
        it = sources.insert(key, Source());
    }

    Source &source = *it;
    source.lastRequest = nowMs;
    // Counted before the bounds are checked, so even a refused request raises the source's
    // allowance.
    source.received += qMax<qint64>(0, requestBytes);
    expire(source.answers, nowMs);

    if (int(source.answers.size()) >= maxAnswersPerSource)
        return false;
    if (int(totalAnswers.size()) >= maxAnswersTotal)
        return false;
    // Example with a request of 9 bytes and a reply of 101: the first request allows 0 + 101 <= 12
    // * 9 = 108, and after n requests sent is 101n and the limit is 108n.
    if (source.sent + replyBytes > amplificationFactor * source.received)
        return false;

    source.answers.push_back(nowMs);
    source.sent += replyBytes;
    totalAnswers.push_back(nowMs);
    return true;
}

QString ServerInfoLimiter::sourceKey(const QHostAddress &address)
{
    // Forwards to the free function, which groups IPv6 sources by /64.
    return ::sourceKey(address);
}

void ServerInfoLimiter::expire(std::deque<qint64> &times, qint64 nowMs)
{
    // Times are pushed in call order, so expiry can stop at the first time still inside the
    // window.
    while (!times.empty() && nowMs - times.front() >= windowMs)
        times.pop_front();
}

void ServerInfoLimiter::pruneSources(qint64 nowMs)
{
    for (auto it = sources.begin(); it != sources.end();) {
        // Only records quiet for a whole window go; erase returns the next iterator.
        if (nowMs - it->lastRequest >= windowMs)
            it = sources.erase(it);
        else
            ++it;
    }
}
