/*
 * Meters events per client id with token buckets that count credit in milliseconds: each event
 * costs one interval, and credit grows one per elapsed millisecond up to burst × interval.
 * ConnectionRateLimit answers each event at once, while PlayerMessageGate keeps at most one
 * message waiting per client and one single-shot timer, set to the shortest wait, delivers it once
 * its bucket allows. An entry whose connection serial differs from the caller's is replaced, so a
 * new connection under an old id starts with a full bucket.
 */
#include "server/RateLimits.h"

#include <algorithm>
#include <limits>

// Example: burst 3, interval 500 gives capacity 1500, three takes at once, then one per 500 ms;
// values below 1 count as 1.
TokenBucket::TokenBucket(int burst, qint64 intervalMs)
    : capacity(qint64(std::max(1, burst)) * std::max<qint64>(1, intervalMs)),
      interval(std::max<qint64>(1, intervalMs)), credit(capacity)
{}

qint64 TokenBucket::creditAt(qint64 now) const
{
    if (!started)
        return capacity;
    // Before the first take the bucket is full; a clock that goes backwards adds nothing.
    return std::min(capacity, credit + std::max<qint64>(0, now - last));
}

bool TokenBucket::take(qint64 now)
{
    credit = creditAt(now);
    last = now;
    started = true;
    // A refused take still records the time, so credit keeps growing from now.
    if (credit < interval)
        return false;
    credit -= interval;
    return true;
}

qint64 TokenBucket::waitMs(qint64 now) const
{
    // Example: credit 200, interval 500 gives a wait of 300 ms.
    return std::max<qint64>(0, interval - creditAt(now));
}

ConnectionRateLimit::Verdict ConnectionRateLimit::check(int clientId, quint64 connection,
                                                        qint64 now)
{
    auto it = entries.find(clientId);
    // A first event, or one from a newer connection, gets a fresh entry whose drops have not yet
    // been reported.
    if (it == entries.end() || it->connection != connection)
        it = entries.insert(clientId, {connection, TokenBucket(burst, interval)});
    if (it->bucket.take(now))
        return Allowed;
    // Only the first drop of a connection is reported; later ones are quiet until the entry is
    // replaced.
    if (it->reported)
        return Dropped;
    it->reported = true;
    return FirstDropped;
}

PlayerMessageGate::PlayerMessageGate(int burst, qint64 intervalMs, QObject *owner, Deliver deliver)
    : burst(burst), interval(intervalMs), deliver(std::move(deliver)), timer(owner)
{
    // Every time the gate uses is milliseconds since construction.
    clock.start();
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, owner, [this] { releaseDue(); });
}

void PlayerMessageGate::offer(int clientId, quint64 connection, const Message &message)
{
    auto it = entries.find(clientId);
    if (it == entries.end() || it->connection != connection)
        it = entries.insert(clientId, {connection, TokenBucket(burst, interval), std::nullopt});
    // Nothing overtakes a waiting message: the new one replaces it.
    if (!it->waiting && it->bucket.take(clock.elapsed())) {
        const quint64 sender = it->connection;
        deliver(clientId, sender, message);
        return;
    }
    // An older waiting message is discarded here.
    it->waiting = message;
    schedule();
}

void PlayerMessageGate::forget(int clientId)
{
    entries.remove(clientId);
}

bool PlayerMessageGate::isWaiting(int clientId) const
{
    const auto it = entries.constFind(clientId);
    return it != entries.cend() && it->waiting.has_value();
}

void PlayerMessageGate::releaseDue()
{
    const qint64 now = clock.elapsed();
    QList<int> due;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->waiting && it->bucket.waitMs(now) == 0)
            due.append(it.key());
    }
    // A delivery may reach forget() or offer(): look every entry up afresh.
    for (int clientId : std::as_const(due)) {
        auto it = entries.find(clientId);
        if (it == entries.end() || !it->waiting || !it->bucket.take(now))
            continue;
        // The message and serial are copied and cleared before delivery, which may change entries.
        const Message message = *it->waiting;
        const quint64 connection = it->connection;
        it->waiting.reset();
        deliver(clientId, connection, message);
    }
    schedule();
}

void PlayerMessageGate::schedule()
{
    const qint64 now = clock.elapsed();
    qint64 wait = std::numeric_limits<qint64>::max();
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.waiting)
            wait = std::min(wait, entry.bucket.waitMs(now));
    }
    // Nothing waits: the timer stops.
    if (wait == std::numeric_limits<qint64>::max()) {
        timer.stop();
        return;
    }
    // A running timer is only moved earlier: 400 ms remaining and a wait of 100 restarts it at
    // 100; the wait is capped to int.
    if (!timer.isActive() || timer.remainingTime() > wait)
        timer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}
