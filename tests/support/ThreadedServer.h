#pragma once

// A Server object in a thread of its own, as the game client hosts one:
// either made inside that thread or made here and moved there.

#include "server/Server.h"

#include <QPointer>
#include <QThread>

namespace soak {

class ThreadedServer
{
public:
    enum class Placement
    {
        CreatedInThread,
        MovedIntoThread
    };

    explicit ThreadedServer(Placement placement) : placement(placement) {}
    ~ThreadedServer();
    ThreadedServer(const ThreadedServer &) = delete;
    ThreadedServer &operator=(const ThreadedServer &) = delete;

    // Starts the thread and a server on a free port; returns the port, 0 on failure.
    int start(const QString &name, int maxPlayers, bool ranked,
              const ServerConfig &config = ServerConfig());
    // Destroys the server in its own thread and ends the thread; 0 when both
    // happened in time (the exit code a process would give).
    int stop();

    bool isRunning() const { return thread.isRunning(); }

private:
    Placement placement;
    QThread thread;
    QPointer<Server> server;
};

} // namespace soak
