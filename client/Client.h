#ifndef BRIKWERK_CLIENT_CLIENT_H
#define BRIKWERK_CLIENT_CLIENT_H

#include "client/ClientSession.h"
#include "client/GuiState.h"
#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"
#include "network/ServerData.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ClientSettings;
class GameLinks;
class GameRelay;
class MasterAddress;
class PlayerTable;
class QIODevice;
class ServerHost;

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
};

// The game program's central object, between the GUI and the network: the
// settings, the links to a game server and to the master server, the own
// player status and the lobby table, hosting in a thread, joining, the state
// machine, the relay of game events and the highscore writer.
//
// The GUI reads the settings getters while it is built; after that the two
// meet only through signals and slots that carry values. The work is done by
// small parts: ClientSettings, GameLinks (the TCP and UDP link of one game
// server and their hello sequence), PlayerTable, GameRelay, ServerHost
// (ThreadServer), the join address parser and the highscore writer.
class Client : public QObject
{
    Q_OBJECT

public:
    Client();
    explicit Client(ClientEnvironment environment);
    ~Client() override;

    // Settings, as read at start and changed since.
    QString getName1() const;
    int getColor1() const;
    QString getName2() const;
    int getColor2() const;
    bool getShowIntro() const;
    int getShowPreview() const;
    bool getShowPointers() const;
    bool getShowFPS() const;
    bool getInvertControls() const;
    bool getIgnoreColors() const;
    bool getEnableStatsSP() const;
    bool getPlaySounds() const;
    uint getResWidth() const;
    uint getResHeight() const;
    int getQuality() const;
    bool getEnableVSync() const;
    QString getServerName() const;
    bool getRanked() const;
    bool getUsePassword() const;
    QString getPassword() const;
    int getMaxPlayers() const;
    int getPort() const;
    QString getLastIp() const;
    int getLastFilter() const;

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
    ConnectionInterface *makeLink(ClientEnvironment::LinkKind kind);

    // State machine
    void connectToServer(const QHostAddress &address, int port, int serverId,
                         const QString &password);
    void sendPlayerInfo();
    void closeLinks();
    void stopHostedServer();
    void quit(int code);
    // Error texts 0-4: reported, then the base message cleared and the top popped.
    void reportAndReturn(const QString &message);

    // Hosting and joining
    void hostListening();
    void hostFailed(const QString &error);
    void openMasterLink();
    void probe();
    void cancelLookup();

    // Settings writers
    void saveClientSettings();
    void saveServerSettings();
    void saveCache();

    // Highscore
    void saveHighscore(int score, int lines, const QString &playtime);

    ClientEnvironment environment;
    std::unique_ptr<ClientSettings> settings;
    ClientSession session;
    std::unique_ptr<PlayerTable> players;
    int pendingAction = 0;
    int serverId = -1;
    QHostAddress serverAddress;
    int serverPort = 0;
    bool joinPending = false;
    // A host name of a join being looked up.
    int lookupId = -1;
    // The hosted server listens and waits for the master server's answer.
    bool hostConnectPending = false;
    QString connectPassword;
    bool singleplayer = false;
    bool readyBeforeMenu = false;

    ConnectionInterface *tcpLink = nullptr;
    ConnectionInterface *udpLink = nullptr;
    std::unique_ptr<GameLinks> links;
    GameRelay *relay = nullptr;
    ServerHost *serverHost = nullptr;

    MasterAddress *masterAddress = nullptr;
    int masterPort = 27404;
    QString signingSuffix;
    int heartbeatInterval = 60000;
    QString masterText;
    bool masterLinkOpen = false;
    ConnectionInterface *masterLink = nullptr;
};

#endif
