#pragma once

// A relay between one game client and a game server on loopback that notes
// when each message passes it. It listens for TCP and receives UDP on one
// port number, as the game's two links reach a server, and forwards both to
// the server's port. Each frame is decoded and stamped on the monotonic clock
// (the clock of the game's frame trace): a message from the client when the
// relay has read it (it has left the client), a message to the client when
// the relay has handed it to the system (it is at the client, loopback
// adding microseconds). The relay runs in a thread of its own, so that
// whatever else the measuring program does never delays a stamp.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>
#include <vector>

struct RelayEvent
{
    qint64 ns = 0;     // CLOCK_MONOTONIC
    bool toClient = false;
    bool stream = false; // TCP; UDP otherwise
    QString tag;
    QString content;
};

// Shared between the relay's thread and its owner.
class RelayLog
{
public:
    void add(RelayEvent event);
    std::vector<RelayEvent> take();

private:
    QMutex mutex;
    std::vector<RelayEvent> events;
};

class RelayWorker;

class TimedRelay
{
public:
    // Starts the thread and opens the port; port() is 0 when that failed.
    explicit TimedRelay(quint16 serverPort);
    ~TimedRelay();
    TimedRelay(const TimedRelay &) = delete;
    TimedRelay &operator=(const TimedRelay &) = delete;

    quint16 port() const { return listenPort; }

    // The events noted since the last call, oldest first.
    std::vector<RelayEvent> take();

    // The clock of the stamps (and of the frame trace), in ns.
    static qint64 now();

private:
    RelayLog log;
    QThread thread;
    RelayWorker *worker = nullptr;
    quint16 listenPort = 0;
};

