#ifndef BRIKWERK_CLIENT_CLIENT_H
#define BRIKWERK_CLIENT_CLIENT_H

#include "client/ClientSession.h"
#include "client/ClientSettings.h"
#include "client/GuiState.h"
#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"
#include "network/ServerData.h"
#include "network/Timing.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GameLinks;
class GameRelay;
class HostJoin;
class PauseAgreement;
class PlayerTable;
class QHostInfo;
class QIODevice;
class QTimer;
struct MasterSettings;

// What the game program gives the Client and a test may replace.
struct ClientEnvironment
{
    enum class LinkKind
    {
        GameTcp,
        GameUdp,
        Master,
    };
    // Makes the three links with the Client as their parent; empty: the real
    // transports.
    std::function<ConnectionInterface *(LinkKind kind, QObject *parent)> linkFactory;
    // Ends the program with an exit code; empty: QCoreApplication::exit.
    std::function<void(int code)> quit;
    // Where settings.ini, masterserver.ini and highscore.dat lie; empty: the
    // working directory.
    QString directory;
    // The clock of the highscore lines; empty: the local time.
    std::function<QDateTime()> now;
    // Looks up the host names of joins (see HostJoin); empty: the system's
    // resolver through QHostInfo.
    std::function<int(const QString &name, QObject *receiver,
                      std::function<void(const QHostInfo &)> done)>
        lookupHost;
    // How long the TCP link's word is awaited after the server ended the UDP
    // link unasked (see Client::processConnectionClosed).
    int tcpNoticeGraceMs = 2000;
    // The game links give up a silent server after timing.clientPeerTimeout;
    // a hosted server runs with this timing (its heartbeat is
    // masterserver.ini's). Tests lengthen the peer timeouts, so that a
    // starved machine does not end their games.
    Timing timing;
};

// The game program's central object, between the GUI and the network: the
// settings, the links to a game server and to the master server, the own
// player status and the lobby table, hosting in a thread, joining, the state
// machine, the relay of game events and the highscore writer.
//
// The GUI reads the settings getters while it is built; after that the two
// meet only through signals and slots that carry values. The work is done by
// small parts: ClientSettings, GameLinks (the TCP and UDP link of one game
// server and their hello sequence), PlayerTable, GameRelay, PauseAgreement
// (the in-game menu and the own pause), ServerHost (ThreadServer), the join
// address parser and the highscore writer.
class Client : public QObject
{
    Q_OBJECT

public:
    Client();
    explicit Client(ClientEnvironment environment);
    ~Client() override;

    // Settings, as read at start and changed since.
    QString getName1() const { return settings->name1; }
    int getColor1() const { return settings->color1; }
    QString getName2() const { return settings->name2; }
    int getColor2() const { return settings->color2; }
    bool getShowIntro() const { return settings->showIntro; }
    int getShowPreview() const { return settings->showPreview; }
    bool getShowPointers() const { return settings->showPointers; }
    bool getShowFPS() const { return settings->showFPS; }
    bool getInvertControls() const { return settings->invertControls; }
    bool getIgnoreColors() const { return settings->ignoreColors; }
    bool getEnableStatsSP() const { return settings->enableStatsSP; }
    bool getPlaySounds() const { return settings->playSounds; }
    uint getResWidth() const { return uint(settings->resWidth); }
    uint getResHeight() const { return uint(settings->resHeight); }
    int getQuality() const { return settings->quality; }
    bool getEnableVSync() const { return settings->enableVSync; }
    QString getServerName() const { return settings->hostName; }
    bool getRanked() const { return settings->hostRanked; }
    bool getUsePassword() const { return settings->hostUsePassword; }
    QString getPassword() const { return settings->hostPassword; }
    int getMaxPlayers() const { return settings->hostMaxPlayers; }
    int getPort() const { return settings->hostPort; }
    QString getLastIp() const { return settings->lastIp; }
    int getLastFilter() const { return settings->lastFilter; }

    // The own state (a GamePlayer::PlayerStatus value).
    GamePlayer::PlayerStatus getStatus() const { return GamePlayer::PlayerStatus(session.status); }

    // Writes the UTF-8 bytes of text; true when all of them were written.
    static bool writeString(QIODevice *device, const QString &text);

Q_SIGNALS:
    void setRotation(bool rotate);
    void resetGui(bool resetPlayerNames, int mPlayers, bool splitscreen, bool host, bool spec,
                  int cId);
    void resetChat();
    void changeFieldsizeX(int fieldsizeX);
    void changedPlayerlist(QList<int> connIds, QStringList names, QList<int> colors,
                           QList<GamePlayer::PlayerStatus> status);
    void changedPinglist(QList<int> connIds, QList<int> pings);
    // The receiver owns the block.
    void createdNewBlock(GameBlock *block);
    // The receiver owns the movements.
    void moveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds);
    void mergeBlocks(QList<GameMovement *> movements);
    void removePlayer(int connId);
    // The receiver takes the entry over.
    void newServer(ServerData *server);
    void resultMasterserver(MasterserverResult result);
    void setGuiBaseState(GuiState state, QString message);
    void setGuiTopState(GuiState state, QString message);
    void setGuiLastState();
    // Connected by the GUI; the Client has no banner of its own to show.
    void displayMessage(QString message);
    void displayChatMessage(int playerId, QString message);
    void displayCountdown(QString message);
    void displayError(QString message, bool leaveGame);
    void startPlayTime();
    void pausePlayTime(bool paused);
    void stopPlayTime();
    void setScore(int score, bool add);
    void setPlaytime(QString playtime, bool add);

public Q_SLOTS:
    void setReady();
    void setStart();
    void setColors(int color1, int color2);
    void setOptions(QString name1, QString name2, bool invertControls, int showPreview,
                    bool showPointers, bool showFPS, bool ignoreColors, uint resWidth,
                    uint resHeight, int quality, bool enableVSync, bool playSounds,
                    bool enableStatsSP, bool showIntro);
    void setLastFilter(int filter);
    void sendMessage(int playerNr, QString message);
    void getServerlist();
    void hostGame(QString name, int port, int maxPlayers, bool singleplayer, bool splitscreen,
                  bool stats, bool usePassword, QString password);
    void joinGame(bool splitscreen, QString address, bool saveAddress, QString password);
    void inputKeys(QList<int> keys);
    void setMenuOpen(bool open);
    void restartGame();
    void kickPlayer(int id);
    void abortAction();
    void endGame();
    void endProgramm();
    void processPacketLoss();
    void processConnectionEstablished(int connId, bool isAuthed);
    void processMasterReached(int connId);
    void processConnectionClosed(int connId);
    void processServerShutdown(int connId);
    void processConnectionError(int connId, ConnectionInterface::ConnectionError error);
    void processMasterConnectionError(int connId, ConnectionInterface::ConnectionError error);
    void updatePlayerlist(QList<int> connIds, QStringList names, QList<int> colors,
                          QList<int> statusInt);
    void updatePinglist(QList<int> connIds, QList<int> pings);
    void processMessage(int playerId, QString message);
    void processGameStart(int connId, int fieldsizeX, int countDown);
    void processGameRestart(int connId);
    void processGameState(int fieldsizeX, bool paused, int score, QString playtime,
                          QByteArray field, QList<GameBlock *> blocks);
    void processGamePause(int connId, int countDown);
    void processGameOver(int score, int lines, QString playtime);
    void processNewBlock(int blockId, int color, int kind, int xPos, int yPos, int rot);
    void processMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds);
    void processMergeBlocks(QList<GameMovement *> movements);
    void processPlayerDisconnect(int connId);
    void processPlayerKick(int connId);
    void processNewServer(int connId, ServerData *server);
    void processMasterserverResult(int connId, MasterserverResult result);

private:
    friend class ClientInspector; // tests

    void createLinks();
    void createRelay();
    void createPauses();
    void createHostJoin(const MasterSettings &master);
    ConnectionInterface *makeLink(ClientEnvironment::LinkKind kind);

    // State machine
    void connectToServer(const QHostAddress &address, int port, int serverId,
                         const QString &password);
    void sendPlayerInfo();
    // The links closed at once and everything of their connection ended
    // with them: the session, the lobby table, the play clock, the countdown.
    void endConnection();
    // After the links closed, whatever closed them: a pending leave ends (the
    // main menu, or the program's end). False when no leave was pending.
    bool finishLeave();
    // The links ended (an error, a close, the server's notice, a kick): a
    // pending leave ends; otherwise the hosted server stops, the chat is
    // reset and text (none: nothing) is told, with the main menu when
    // leaveGame is set, or as a failed join while the session still joins.
    void linksEnded(const QString &text, bool leaveGame);
    void stopHostedServer();
    void quit(int code);
    // Error texts 0-4: reported, then the base message cleared and the top popped.
    void reportAndReturn(const QString &message);

    // Settings writers
    void saveClientSettings();
    void settingsNotSaved(int group);
    void saveCache();

    // Highscore
    void saveHighscore(int score, int lines, const QString &playtime);

    ClientEnvironment environment;
    std::unique_ptr<ClientSettings> settings;
    ClientSession session;
    std::unique_ptr<PlayerTable> players;
    int pendingAction = 0;
    bool readyBeforeMenu = false;
    // Runs while the UDP link has ended unasked and the TCP link's word (a
    // kick notice, its own disconnect notice or its close) is awaited.
    QTimer *tcpNoticeGrace = nullptr;

    ConnectionInterface *tcpLink = nullptr;
    ConnectionInterface *udpLink = nullptr;
    std::unique_ptr<GameLinks> links;
    GameRelay *relay = nullptr;
    std::unique_ptr<PauseAgreement> pauses;
    HostJoin *hostJoin = nullptr;
    QString signingSuffix;
    ConnectionInterface *masterLink = nullptr;
};

#endif
