#include "client/ThreadServer.h"

#include <QPointer>
#include <QTimer>

ThreadServer::ThreadServer(const QString &name, int port, int maxPlayers, bool singleplayer,
                           bool stats, int serverId, bool usePassword, const QString &password,
                           const ServerConfig &config, const QHostAddress &listenAddress)
    : name(name), port(port), maxPlayers(maxPlayers), singleplayer(singleplayer), stats(stats),
      serverId(serverId), usePassword(usePassword), password(password), config(config),
      listenAddress(listenAddress)
{}

void ThreadServer::run()
{
    ServerConfig hosted = config;
    hosted.hosted = true;
    hosted.consoleLog = false;
    // The server deletes itself when its host leaves; whatever is left goes here.
    const auto make = [&](int wanted) {
        return new Server(name, wanted, maxPlayers, singleplayer, stats, serverId, usePassword,
                          password, hosted);
    };
    QPointer<Server> server = make(port);
    bool listening = server->start(listenAddress);
    // A failure is told with the port asked for and what it met there.
    const QString error = server->getStartError();
    if (!listening && singleplayer && port != 0) {
        // Nothing outside this program reaches a local game, so any free
        // port will do when its own is taken (by a dedicated server, say).
        delete server;
        server = make(0);
        listening = server->start(listenAddress);
    }
    if (listening)
        server->registerWithMaster();
    Q_EMIT serverStarted(listening, error, listening ? server->getPort() : port);
    if (listening) {
        // A stop asked for before the event loop ran would be lost otherwise.
        QTimer::singleShot(0, server, [this] {
            if (isInterruptionRequested())
                exit(0);
        });
        exec();
        // However the host's session ended (a leave, a lost link, a kick, the
        // program's end), the players are told that the server shuts down,
        // as on the host's leave, before its sockets go.
        if (server)
            server->shutDownByOperator();
    }
    delete server;
}

ServerHost::ServerHost(QObject *parent) : QObject(parent) {}

ServerHost::~ServerHost()
{
    stop();
    // The program ends: the threads must be gone before their objects.
    for (ThreadServer *thread : std::as_const(stopping)) {
        thread->wait();
        delete thread;
    }
}

void ServerHost::start(ThreadServer *thread)
{
    stop();
    current = thread;
    launched = false;
    listening = false;
    connect(thread, &ThreadServer::serverStarted, this,
            [this, thread](bool ok, const QString &error, int port) {
                if (thread != current)
                    return;
                listening = ok;
                if (ok)
                    Q_EMIT started(port);
                else
                    Q_EMIT startFailed(error);
            });
    if (stopping.isEmpty())
        launch();
}

void ServerHost::launch()
{
    if (current && !launched) {
        launched = true;
        current->start();
    }
}

void ServerHost::stop()
{
    ThreadServer *thread = std::exchange(current, nullptr);
    listening = false;
    if (!thread)
        return;
    thread->disconnect(this);
    if (!launched) {
        delete thread;
        return;
    }
    // Connected before the wait: a thread that ends just after the wait gave
    // up must still be seen to end, or the next server never starts. The
    // thread object is the context, so a report still queued when it is
    // deleted goes with it.
    stopping.append(thread);
    connect(thread, &QThread::finished, thread, [this, thread] { stopped(thread); });
    thread->requestInterruption();
    thread->exit(0);
    if (waitForEnd(thread, stopWait)) {
        stopping.removeAll(thread);
        delete thread;
    }
}

bool ServerHost::waitForEnd(ThreadServer *thread, int ms)
{
    return thread->wait(ms);
}

void ServerHost::stopped(ThreadServer *thread)
{
    stopping.removeAll(thread);
    thread->deleteLater();
    if (stopping.isEmpty())
        launch();
}
