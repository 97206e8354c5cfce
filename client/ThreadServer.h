#ifndef BRIKWERK_CLIENT_THREADSERVER_H
#define BRIKWERK_CLIENT_THREADSERVER_H

#include "server/Server.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QThread>

// The game server hosted by the game program, in a thread of its own with
// its own event loop. It holds copies of the hosting values; the Server is
// made inside the thread, so its timers and sockets belong there, and is
// deleted when the thread ends, which releases the port.
class ThreadServer : public QThread
{
    Q_OBJECT

public:
    // listenAddress: where the server listens (a local game: loopback only).
    ThreadServer(const QString &name, int port, int maxPlayers, bool singleplayer, bool stats,
                 int serverId, bool usePassword, const QString &password,
                 const ServerConfig &config = ServerConfig(),
                 const QHostAddress &listenAddress = QHostAddress::Any);

Q_SIGNALS:
    // From the server thread once the server listens (on port), or could not.
    void serverStarted(bool listening, QString error, int port);

protected:
    void run() override;

private:
    QString name;
    int port;
    int maxPlayers;
    bool singleplayer;
    bool stats;
    int serverId;
    bool usePassword;
    QString password;
    ServerConfig config;
    QHostAddress listenAddress;
};

// Starts and stops the hosted server's thread for the Client. Stopping never
// holds the GUI thread for long: a thread that does not end within a short
// wait is left to end by itself and deleted then; a new server waits until
// the old ones have ended, so that it finds the port free.
class ServerHost : public QObject
{
    Q_OBJECT

public:
    // The longest the GUI thread waits for a stopping server.
    static constexpr int stopWait = 2000;

    explicit ServerHost(QObject *parent = nullptr);
    ~ServerHost() override;

    // Takes the thread over and starts it (once the threads stopping have ended).
    void start(ThreadServer *thread);
    // Asks the thread to end; nothing when none runs.
    void stop();
    bool isHosting() const { return current != nullptr; }
    // The server of the current thread listens.
    bool isListening() const { return listening; }

Q_SIGNALS:
    // The server listens on port (a local game's may differ from the one asked for).
    void started(int port);
    void startFailed(QString error);

protected:
    // Waits up to ms for a stopping thread to end; true when it has.
    virtual bool waitForEnd(ThreadServer *thread, int ms);

private:
    void launch();
    void stopped(ThreadServer *thread);

    ThreadServer *current = nullptr;
    bool launched = false;
    bool listening = false;
    QList<ThreadServer *> stopping;
};

#endif
