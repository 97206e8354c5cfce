#pragma once

// Rates at which one connection may make the server act: plain logic over
// millisecond times (any monotonic count), with table tests.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// `burst` events at once, then one every `intervalMs`: a token bucket kept
// as credit in milliseconds.
class TokenBucket
{
public:
    TokenBucket(int burst, qint64 intervalMs);

    // Takes a token when there is one.
    bool take(qint64 now);
    // Milliseconds until take() would succeed (0: now).
    qint64 waitMs(qint64 now) const;

private:
    qint64 creditAt(qint64 now) const;

    qint64 capacity;
    qint64 interval;
    qint64 credit;
    qint64 last = 0;
    bool started = false;
};

// A bucket per client id for what may be dropped (chat lines). The first
// line a connection loses is reported once; a new connection under the same
// client id starts afresh.
class ConnectionRateLimit
{
public:
    enum Verdict
    {
        Allowed,
        Dropped,
        FirstDropped, // dropped, and the first of this connection
    };

    ConnectionRateLimit(int burst, qint64 intervalMs) : burst(burst), interval(intervalMs) {}

    // connection: what tells one connection from a later one with the same id.
    Verdict check(int clientId, quint64 connection, qint64 now);
    void forget(int clientId) { entries.remove(clientId); }

private:
    struct Entry
    {
        quint64 connection;
        TokenBucket bucket;
        bool reported = false;
    };
    QHash<int, Entry> entries;
    int burst;
    qint64 interval;
};

// A connection's player messages at a bounded rate. One that comes too fast
// is not lost: it waits and goes through as soon as the rate allows, and a
// later one replaces it, so the last word of each connection always counts.
class PlayerMessageGate
{
public:
    struct Message
    {
        QStringList names;
        QList<int> colors;
        QList<int> status;
    };
    using Deliver = std::function<void(int clientId, quint64 connection, const Message &)>;

    // The timer is a child of owner (it follows the owner's thread).
    PlayerMessageGate(int burst, qint64 intervalMs, QObject *owner, Deliver deliver);

    void offer(int clientId, quint64 connection, const Message &message);
    // The connection left: what waits of it goes.
    void forget(int clientId);
    bool isWaiting(int clientId) const;

private:
    struct Entry
    {
        quint64 connection;
        TokenBucket bucket;
        std::optional<Message> waiting;
    };

    void releaseDue();
    void schedule();

    int burst;
    qint64 interval;
    Deliver deliver;
    QElapsedTimer clock;
    QTimer timer;
    QHash<int, Entry> entries;
};
