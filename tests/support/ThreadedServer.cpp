#include "ThreadedServer.h"

#include <QSemaphore>

namespace soak {

ThreadedServer::~ThreadedServer()
{
    stop();
}

int ThreadedServer::start(const QString &name, int maxPlayers, bool ranked,
                          const ServerConfig &config)
{
    if (thread.isRunning())
        return 0;
    const auto make = [=] {
        return new Server(name, 0, maxPlayers, false, ranked, -1, false, QStringLiteral("P"),
                          config);
    };
    if (placement == Placement::MovedIntoThread) {
        server = make();
        server->moveToThread(&thread);
    }
    int port = 0;
    QSemaphore started;
    // Without a context object: runs in the new thread as it starts.
    const QMetaObject::Connection connection = QObject::connect(&thread, &QThread::started, [&] {
        if (!server)
            server = make();
        if (server->start())
            port = server->getPort();
        started.release();
    });
    thread.start();
    started.acquire();
    QObject::disconnect(connection);
    return port;
}

int ThreadedServer::stop()
{
    if (!thread.isRunning()) {
        delete server.data();
        return -1;
    }
    // Destroyed where it lives: a thread that ends deletes what was handed
    // to deleteLater() in it.
    if (server)
        server->deleteLater();
    thread.quit();
    const bool ended = thread.wait(10000);
    return ended && server.isNull() ? 0 : -1;
}

} // namespace soak
