#pragma once

#include "model/GameBlock.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"
#include "network/Timing.h"
#include "server/RateLimits.h"
#include "server/ServerLog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <array>

class ConnectionAbstract;
class ConnectionSocketTcp;
class ConnectionSocketUdp;
class ConnectionUdp;
class QNetworkAccessManager;
class QNetworkReply;
class QUdpSocket;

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
    QString signingSuffix;              // empty: the built-in default
    // The links', the countdown's, the main loop's, the heartbeat's and the
    // shut-down's times.
    Timing timing;
    // Statistics upload of ranked games.
    QString statsHost;                  // base URL of the statistics service
    QString scorePhrase;                // empty: the built-in default
};

// The authority over one game: four player slots, the lobby, the countdown,
// the 20 ms main loop with all game rules, the master-server heartbeat and
// the statistics upload.
//
// The operations are spread over several files by concern:
//   Server.cpp        construction, links, master server, errors, shut-down
//   ServerLobby.cpp   slots, player data, colours, player list, chat, leaving
//   ServerGame.cpp    start, countdown, pause, restart, end, snapshot
//   ServerLoop.cpp    input, the main loop and the collision test
//   ServerStats.cpp   the statistics upload
//   ServerLog.cpp     the console log
class Server : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int slotCount = 4;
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

    // Built-in defaults of the statistics settings.
    static QString defaultStatsHost();

    // Statistics uploads: each game's stands on its own; this many run at
    // once, the rest wait in order. At shutdown the running ones get the
    // shut-down grace; what did not finish is named on the console.
    static constexpr int maxRunningUploads = 8;

    // Ends the server: once no statistics upload runs any more (or after
    // the shut-down grace), it deletes itself through the event loop.
    void shutDown();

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
    void statsFinished();
    void mainLoop();
    void sendHeartbeat();
    void updateCountDown();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class ServerInspector; // tests

    // Lobby (ServerLobby.cpp)
    int playerSlot(int connId, int localNr) const;
    void setPlayerSlot(int connId, int localNr, int slot);
    void removePlayerSlot(int connId, int localNr);
    void assignColors();
    void sendPlayerList();
    void checkAllReady();
    QList<int> activeBlockIds() const;
    bool isInGame(const GamePlayer *player) const;
    // Local players that the connection announced in its TCP hello (0-2).
    int announcedPlayers(int connId) const;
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
    // A player message from the TCP link, through the rate gate.
    void offerPlayers(int connId, const QStringList &names, const QList<int> &colors,
                      const QList<int> &status);

    // Game flow (ServerGame.cpp)
    void startCountDown(bool resume, int connId);
    void setPaused(bool pause);
    void startGame();
    void endGame();
    void sendGameState(int connId);

    // Main loop (ServerLoop.cpp)
    bool moveBlock(GameBlock *block, int x, int y, int rotation, int slot);
    // Holds blocks in the running game (Playing or Paused and given blocks at
    // the start); players without blocks are left alone by loop and snapshot.
    static bool hasBlocksInGame(const GamePlayer *player);
    // Enters a block's cells where they are free (an entering block that
    // found no free height).
    void enterBlock(GameBlock *block);
    void clearFullRows();
    void clearGrid();
    // Grid column of a position, always within 0 .. fieldsizeX - 1.
    int gridColumn(int pos) const;
    // The tick schedule: owns mainLoopTimer (precise, single shot, timeout ->
    // runDueTicks) and runs mainLoop at start + n ticks.
    void startMainLoop();
    void stopMainLoop();
    Q_SLOT void runDueTicks();

    // Game flow helpers (ServerGame.cpp)
    GameBlock *makeRandomBlock(int id, int color, int x, int y) const;
    // The landed boxes of rows 0-24, two cells a byte, as the snapshot sends it.
    QByteArray fieldText() const;
    // "hh:mm:ss"; the hours go on past 23.
    static QString formatPlayTime(qint64 millis);

    // Statistics (ServerStats.cpp)
    struct StatsUpload
    {
        QUrl url;
        int retries = 0;
        QNetworkReply *reply = nullptr;
        QString game; // names the game on the console
    };
    void uploadStats(int finalScore, int finalLines, qint64 playMillis);
    void startWaitingUploads();
    void sendStatsRequest(StatsUpload &upload);
    // Writes a console line for each upload that has not finished.
    void reportUnfinishedUploads();

    // Console (ServerLog.cpp): writes "[dd.MM.yyyy, hh:mm:ss] text" when the
    // console log is on. Texts from players are escaped, never interpreted.
    // Lines of a kind that repeats too often are held back and summarised.
    void log(const QString &text);
    // Writes the summaries that have fallen due and arms the timer for the next.
    void flushLog();
    void scheduleLogFlush();

    ServerConfig config;
    PlayerMessageGate playerGate;
    ConnectionRateLimit chatLimit{chatBurst, chatInterval};
    // Link errors raised but not yet handled, per client id.
    QHash<int, int> pendingLinkErrors;
    QElapsedTimer limitClock;
    ServerLog::RepeatFilter logFilter;
    QElapsedTimer logClock;
    // Every timer is a child of the server, so that the server can be moved
    // to the thread that runs it (the game client hosts it in one).
    QTimer logFlushTimer{this};
    QString startError;
    int port;
    bool singleplayer;
    bool ranked;
    bool paused = false;
    bool running = false;
    int lastBlockId = 0;
    int ticks = 0;
    int level = 1;
    int score = 0;
    int lines = 0;
    int stackHeight = 0;
    std::array<int, 41> rowFill{};
    int pausedCount = 0;
    int fieldsizeX = 12;
    std::array<bool, slotCount> moved{};
    std::array<bool, slotCount> landed{};
    QMutex mutex;
    QTimer mainLoopTimer{this}; // set up, wired and started by startMainLoop() only
    QUdpSocket *udpSocket = nullptr;
    ConnectionSocketTcp *tcpLink = nullptr;
    ConnectionUdp *udpLink = nullptr;
    QHostAddress masterAddress;
    int masterPort = 27404;
    bool masterRegistered = false;
    ConnectionSocketUdp *masterLink = nullptr;
    QTimer *heartbeatTimer = nullptr;
    bool countdownResume = false;
    int countdown = 3;
    int countdownConnId = -1;
    QTimer countdownTimer{this};
    QList<StatsUpload> runningUploads;
    QList<StatsUpload> waitingUploads;
    bool shuttingDown = false;
    QTimer shutdownTimer{this};
    QNetworkAccessManager *networkManager = nullptr;
    QHash<int, int> slotHash;
    std::array<GamePlayer *, slotCount> players{};
    GameBlock *groundBlock = nullptr;
    GameBlock *grid[48][41] = {};
    qint64 runMillis = 0;
    qint64 playMillis = 0;
    QElapsedTimer gameClock;
    // Tick schedule (ServerLoop.cpp).
    QElapsedTimer loopClock;
    qint64 loopTicks = 0;
    bool loopActive = false;
    // Draws for new blocks; empty means QRandomGenerator::global(). Tests and
    // benchmarks set a fixed sequence.
    GameBlock::RandomSource blockRandom;
};
