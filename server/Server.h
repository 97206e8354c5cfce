#pragma once

#include "model/GameBlock.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"
#include "network/Timing.h"
#include "server/GameRules.h"
#include "server/LinkErrors.h"
#include "server/Lobby.h"
#include "server/RateLimits.h"
#include "server/ServerLog.h"
#include "server/TickSchedule.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTimer>

class ConnectionAbstract;
class ConnectionSocketTcp;
class ConnectionSocketUdp;
class ConnectionUdp;
class QUdpSocket;
class StatsUploader;

// What a Server needs beyond its constructor arguments. The dedicated server
// fills it from its settings files; the game client from its own when it hosts.
struct ServerConfig
{
    // Hosted by the game client: no hello is accepted before the host's own.
    bool hosted = false;
    // Write the timestamped console lines (only the dedicated server does).
    bool consoleLog = false;
    // Master server: an empty address means "do not register".
    QString masterAddress;
    int masterPort = 27404;
    QString signingSuffix; // empty: the built-in default
    // The links', the countdown's, the main loop's, the heartbeat's and the
    // shut-down's times.
    Timing timing;
    // Statistics upload of ranked games.
    QString statsHost;   // base URL of the statistics service; empty: none
    QString scorePhrase; // empty: the built-in default
    // Draws for new blocks; empty means QRandomGenerator::global(). Tests and
    // benchmarks set a fixed sequence.
    GameBlock::RandomSource blockRandom;
};

// The authority over one game. It owns the three links and orchestrates its
// parts, sending on the links what they decide:
//   Lobby           the four slots: players, colours, the player list, ready
//   GameRules       the game on the field: grid, moves, landings, rows, score, levels
//   TickSchedule    the 20 ms main loop's clock
//   StatsUploader   the upload of ranked games' results
//   ServerLog       the console
// Itself it keeps the links and the master-server heartbeat (Server.cpp) and
// the flow of a game: countdowns, pause, restart, end, the snapshot and the
// tick's messages (ServerPlay.cpp).
class Server : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int slotCount = Lobby::slotCount;
    // Player messages of one connection acted on: this many at once, then
    // one per interval; the newest of those that come faster waits its turn.
    static constexpr int playerMessageBurst = 4;
    static constexpr int playerMessageInterval = 250;
    // Chat lines of one connection relayed: this many at once, then one per
    // interval; the rest are dropped (a person types a few lines a second).
    // It keeps the numbered messages to each client well inside the window
    // that a resend request can reach back.
    static constexpr int chatBurst = 3;
    static constexpr int chatInterval = 500;

    Server(const QString &name, int port, int maxPlayers, bool singleplayer, bool ranked,
           int serverId, bool usePassword, const QString &password,
           const ServerConfig &config = ServerConfig(), QObject *parent = nullptr);
    ~Server() override;

    // Listens on the game port (TCP) and binds the UDP socket to it, on every
    // address or only on the one given (a local game: loopback). False when
    // either fails: the caller reports it; the server then serves nothing.
    bool start(const QHostAddress &address = QHostAddress::Any);
    // Announces the server to the master server (unless single-player or no
    // master address) and starts the heartbeat; writes the console line.
    void registerWithMaster();

    int getPort() const { return port; }
    // Why start() failed (the socket's error text); empty after a success.
    QString getStartError() const { return startError; }

    // Ends the server: once no statistics upload runs any more (or after the
    // shut-down grace), it deletes itself through the event loop. What did
    // not finish is named on the console.
    void shutDown();
    // The same at its operator's request (the dedicated server's signals, the
    // hosting program's stop): first every player is told that the server
    // shuts down, as when a host leaves, and the player connections close.
    void shutDownByOperator();

    // What the server's parts hold now, to be read.
    const Lobby &getLobby() const { return lobby; }
    const GameRules &getRules() const { return rules; }
    bool isRunning() const { return running; }
    bool isPaused() const { return paused; }
    // Connections that hold the running game paused.
    int getPausedCount() const { return pausedCount; }
    bool isCountingDown() const { return countdownTimer.isActive(); }
    // The running countdown resumes a paused game rather than starting one.
    bool isResumeCountdown() const { return countdownResume; }
    int getCountdown() const { return countdown; }
    bool isLoopRunning() const { return schedule.isActive(); }

public Q_SLOTS:
    void updatePlayers(int connId, QStringList names, QList<int> colors, QList<int> statusInt);
    void processMessage(int connId, int playerNr, QString message);
    void processPlayerStart(int connId);
    void processPlayerRestart(int connId);
    void processPlayerInput(int connId, QList<int> input);
    void processPlayerPause(int connId);
    void processPlayerDisconnect(int connId);
    void processPlayerKick(int connId, int id);
    void processConnectionError(int connId, ConnectionInterface::ConnectionError error);
    void processMasterConnectionError(int connId, ConnectionInterface::ConnectionError error);
    void processShutdown(int clientId);
    // A statistics upload ended: its notice goes to the players and the console.
    void statsFinished(int notice, const QString &text);
    void mainLoop();
    void sendHeartbeat();
    void updateCountDown();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // --- players (ServerPlay.cpp) ---
    void sendPlayerList();
    void checkAllReady();
    // Local players that the connection announced in its TCP hello (0-2).
    int announcedPlayers(int connId) const;
    // A player message from the TCP link, through the rate gate.
    void offerPlayers(int connId, const QStringList &names, const QList<int> &colors,
                      const QList<int> &status);
    // --- a game (ServerPlay.cpp) ---
    void startCountDown(bool resume, int connId);
    void setPaused(bool pause);
    // After a connection paused, resumed or left holding the game (holds:
    // it holds it now): the game stays paused while any connection in it
    // holds it, else the resume countdown starts in that connection's name.
    void settlePause(int connId, bool holds);
    void startGame(const GameRules::Start &start);
    void endGame();
    // The restart message with -1 on both links (a start called off, or
    // nobody left in the game), and the end.
    void abortGame();
    void sendGameState(int connId);

    // --- links (Server.cpp) ---
    // An error of a player link, raised by the record with this serial:
    // handled (queued) unless that client id has since been given to
    // another connection.
    void queueLinkError(ConnectionAbstract *link, int connId,
                        ConnectionInterface::ConnectionError error);
    void handleLinkError(ConnectionAbstract *link, int connId, quint64 serial,
                         ConnectionInterface::ConnectionError error);
    // A client id that a new TCP hello must not get yet: its old
    // connection's players, datagram peer or error are still here.
    bool isClientIdHeld(int connId) const;
    // Console line "[dd.MM.yyyy, hh:mm:ss] text" when the console log is on.
    // Texts from players are escaped, never interpreted; lines of a kind
    // that repeats too often are held back and summarised.
    void log(const QString &text);

    ServerConfig config;
    ServerLog::Console console;
    PlayerMessageGate playerGate;
    ConnectionRateLimit chatLimit{chatBurst, chatInterval};
    LinkErrors linkErrors;
    QElapsedTimer limitClock;
    QString startError;
    int port;
    bool singleplayer;
    bool ranked;
    bool paused = false;
    bool running = false;
    int pausedCount = 0;
    // Held for a tick, a player's disconnect and a snapshot.
    QMutex mutex;
    QUdpSocket *udpSocket = nullptr;
    ConnectionSocketTcp *tcpLink = nullptr;
    ConnectionUdp *udpLink = nullptr;
    QHostAddress masterAddress;
    int masterPort = 27404;
    bool masterRegistered = false;
    ConnectionSocketUdp *masterLink = nullptr;
    // Every timer is a child of the server, so that the server can be moved
    // to the thread that runs it (the game client hosts it in one).
    QTimer *heartbeatTimer = nullptr;
    bool countdownResume = false;
    int countdown = 3;
    int countdownConnId = -1;
    QTimer countdownTimer{this};
    StatsUploader *uploader = nullptr;
    bool shuttingDown = false;
    QTimer shutdownTimer{this};
    Lobby lobby;
    GameRules rules;
    qint64 runMillis = 0;
    qint64 playMillis = 0;
    QElapsedTimer gameClock;
    TickSchedule schedule{this, [this] { mainLoop(); }};
};
