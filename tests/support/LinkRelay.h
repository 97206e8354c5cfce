#pragma once

// A relay between one game client and a game server on loopback, for tests
// that must decide what crosses first. It listens for TCP and receives UDP on
// one port number, as the game's two links reach a server, and forwards both
// to the server's port. On the test's word it holds back everything the
// client sends from a message of a given tag on (none of it ever reaches the
// server), while the server's messages still reach the client. On another
// word it drops every datagram both ways (a path that lets only TCP through)
// until told otherwise. On a third it delays either direction, or holds it
// until told otherwise. The client's stream is never closed by the relay:
// when the server closes its side, only what the server said before tells the
// client. Every message is decoded and stamped on the monotonic clock (the
// clock of the game's frame trace) as it passes: a message from the client
// when the relay has read it (it has left the client), one to the client when
// the relay has handed it to the system (it is at the client, loopback adding
// microseconds) and also when it read it from the server (the client cannot
// have it before); so are the closes of either stream. The relay runs in a
// thread of its own, so that a busy test never delays a stamp.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

struct LinkEvent
{
    enum Kind
    {
        Message,
        ClientClosed, // the client closed (or reset) its stream
        ServerClosed, // the server did
    };

    Kind kind = Message;
    qint64 ns = 0; // CLOCK_MONOTONIC
    // When the relay read it from its sender: for one from the client, ns.
    qint64 readNs = 0;
    bool toClient = false;
    bool stream = false;  // TCP; UDP otherwise
    bool held = false;    // from the client, held back
    bool dropped = false; // a datagram dropped (dropDatagrams)
    QString tag;
};

class LinkRelayWorker;

class LinkRelay
{
public:
    // Starts the thread and opens the port; port() is 0 when that failed.
    explicit LinkRelay(quint16 serverPort);
    ~LinkRelay();
    LinkRelay(const LinkRelay &) = delete;
    LinkRelay &operator=(const LinkRelay &) = delete;

    quint16 port() const { return listenPort; }

    // From the client's first message tagged `tag` on (sent after this
    // call), nothing the client sends goes on; what one read from it brings
    // is held back or passed whole. onFirstHeld, if given, runs in the relay's
    // thread right after that first message was noted.
    void holdFromClientAt(const QString &tag, std::function<void()> onFirstHeld = nullptr);

    // While on, no datagram crosses, either way: each one is noted as
    // dropped, and none starts the hold above. The streams pass as before.
    void dropDatagrams(bool on) { dropping.store(on); }
    // From the first datagram to the client tagged `tag` on (that one still
    // crosses), datagrams are dropped as with dropDatagrams(true): a path
    // that lets a join's probe be answered and nothing after it.
    void dropDatagramsAfter(const QString &tag);

    // What the relay reads from now on waits before it goes on: what the
    // client sends toServerMs, what the server sends toClientMs, streams and
    // datagrams alike, each direction in its order (a stream's close after
    // what came before it). A negative time holds that direction until the
    // next call, which lets what waits go as that call says (0: at once).
    // Messages are stamped as before: one from the client when read, one to
    // the client when it is passed on.
    void delay(int toServerMs, int toClientMs);

    // Everything noted so far, oldest first.
    std::vector<LinkEvent> events() const;
    // The first event that the predicate accepts; kind Message with ns 0
    // when there is none.
    LinkEvent first(const std::function<bool(const LinkEvent &)> &accept) const;

    // The clock of the stamps, in ns.
    static qint64 now();

private:
    friend class LinkRelayWorker;
    void note(LinkEvent event);
    // In the relay's thread, for what one read from the client brought:
    // whether it is held back.
    bool holds(const QStringList &tags);
    // In the relay's thread, after that was noted: runs the hook the first
    // time.
    void afterHeld();

    mutable QMutex mutex;
    std::vector<LinkEvent> log;
    QString holdTag;
    std::function<void()> onFirstHeld;
    std::atomic<bool> armed{false};
    std::atomic<bool> dropping{false};
    // The tag of dropDatagramsAfter, under the mutex; armed once set.
    QString dropAfterTag;
    std::atomic<bool> dropAfterArmed{false};
    // In the relay's thread, for a datagram just handed to the client.
    void passedToClient(const QString &tag);
    std::atomic<int> delayMs[2] = {0, 0}; // to the server, to the client
    // The relay's thread only.
    bool holding = false;
    bool hookRan = false;

    QThread thread;
    LinkRelayWorker *worker = nullptr;
    quint16 listenPort = 0;
};
