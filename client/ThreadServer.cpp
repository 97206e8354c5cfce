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
    QPointer<Server> server = new Server(name, port, maxPlayers, singleplayer, stats, serverId,
                                         usePassword, password, hosted);
    const bool listening = server->start(listenAddress);
    if (listening)
        server->registerWithMaster();
    Q_EMIT serverStarted(listening, server->getStartError());
    if (listening) {
        // A stop asked for before the event loop ran would be lost otherwise.
        QTimer::singleShot(0, server, [this] {
            if (isInterruptionRequested())
                exit(0);
        });
        exec();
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
            [this, thread](bool ok, const QString &error) {
                if (thread != current)
                    return;
                listening = ok;
                if (ok)
                    Q_EMIT started();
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
    thread->requestInterruption();
    thread->exit(0);
    if (thread->wait(stopWait)) {
        delete thread;
        return;
    }
    stopping.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] { stopped(thread); });
}

void ServerHost::stopped(ThreadServer *thread)
{
    stopping.removeAll(thread);
    thread->deleteLater();
    if (stopping.isEmpty())
        launch();
}
