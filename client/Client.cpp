#include "client/Client.h"

#include "client/ClientSettings.h"
#include "client/ClientTexts.h"
#include "client/GameLinks.h"
#include "client/GameRelay.h"
#include "client/Highscore.h"
#include "client/HostJoin.h"
#include "client/PlayerTable.h"
#include "client/SettingsWriter.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/MessageContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QIODevice>
#include <QMetaMethod>

namespace Texts = ClientTexts;

Client::Client() : Client(ClientEnvironment()) {}

Client::Client(ClientEnvironment environment)
    : QObject(nullptr), environment(std::move(environment)),
      settings(std::make_unique<ClientSettings>(this->environment.directory)),
      players(std::make_unique<PlayerTable>())
{
    qRegisterMetaType<GuiState>("GuiState");
    qRegisterMetaType<MasterserverResult>("MasterserverResult");
    qRegisterMetaType<GamePlayer::PlayerStatus>("GamePlayer::PlayerStatus");
    qRegisterMetaType<QList<GamePlayer::PlayerStatus>>("QList<GamePlayer::PlayerStatus>");
    qRegisterMetaType<ConnectionInterface::ConnectionError>("ConnectionInterface::ConnectionError");

    const MasterSettings master = MasterSettings::read(this->environment.directory);
    signingSuffix = master.signingSuffix;
    connect(&settings->writes(), &SettingsWriter::failed, this, &Client::settingsNotSaved);

    createLinks();
    createRelay();

    createHostJoin(master);
}

Client::~Client() = default;

ConnectionInterface *Client::makeLink(ClientEnvironment::LinkKind kind)
{
    using Kind = ClientEnvironment::LinkKind;
    ConnectionInterface *link = nullptr;
    if (environment.linkFactory) {
        link = environment.linkFactory(kind, this);
    } else {
        switch (kind) {
        case Kind::GameTcp:
            link = new ConnectionSocketTcp(QString(), 4, false, false, 0, false, -1, false,
                                           QString(), 10000, LinkRole::GameClient, this);
            break;
        case Kind::GameUdp:
            link = new ConnectionSocketUdp(QString(), 4, false, false, 0, true, -1, false,
                                           QString(), 10000, LinkRole::GameClient, this);
            break;
        case Kind::Master:
            link = new ConnectionSocketUdp(QString(), 4, false, false, 0, false, -1, false,
                                           QString(), -1, LinkRole::Master, this);
            break;
        }
    }
    // Server information is signed with the suffix the master server shares.
    if (auto *engine = qobject_cast<ConnectionAbstract *>(link))
        engine->setSigningSuffix(signingSuffix);
    return link;
}

void Client::createLinks()
{
    using Kind = ClientEnvironment::LinkKind;
    using CI = ConnectionInterface;

    tcpLink = makeLink(Kind::GameTcp);
    connect(tcpLink, &CI::changedCPlayerlist, this, &Client::updatePlayerlist);
    connect(tcpLink, &CI::changedCGameRestart, this, &Client::processGameRestart);
    connect(tcpLink, &CI::changedCPause, this, &Client::processGamePause);
    connect(tcpLink, &CI::changedCGameOver, this, &Client::processGameOver);
    connect(tcpLink, &CI::changedCPlayerDisconnect, this, &Client::processPlayerDisconnect);
    connect(tcpLink, &CI::changedCPlayerKick, this, &Client::processPlayerKick);

    // The server sends the start, the snapshot, the restart and the game
    // over on both links; each is taken from one link only.
    udpLink = makeLink(Kind::GameUdp);
    connect(udpLink, &CI::changedCPinglist, this, &Client::updatePinglist);
    connect(udpLink, &CI::changedCMessage, this, &Client::processMessage);
    connect(udpLink, &CI::changedCGameStart, this, &Client::processGameStart);
    connect(udpLink, &CI::changedCGameState, this, &Client::processGameState);
    connect(udpLink, &CI::changedCNewBlock, this, &Client::processNewBlock);
    connect(udpLink, &CI::changedCMoveBlocks, this, &Client::processMoveBlocks);
    connect(udpLink, &CI::changedCMergeBlocks, this, &Client::processMergeBlocks);
    links = std::make_unique<GameLinks>(tcpLink, udpLink);

    masterLink = makeLink(Kind::Master);
    connect(masterLink, &CI::changedCNewServer, this, &Client::processNewServer);
    connect(masterLink, &CI::masterserverResult, this, &Client::processMasterserverResult);
    connect(tcpLink, &CI::connectionEstablished, this, &Client::processConnectionEstablished);
    connect(udpLink, &CI::connectionEstablished, this, &Client::processConnectionEstablished);
    connect(masterLink, &CI::masterserverOnline, this, &Client::processMasterReached);
    connect(tcpLink, &CI::connectionClosed, this, &Client::processConnectionClosed);
    connect(udpLink, &CI::connectionClosed, this, &Client::processConnectionClosed);
    connect(tcpLink, &CI::serverShutdown, this, &Client::processServerShutdown);
    connect(udpLink, &CI::serverShutdown, this, &Client::processServerShutdown);
    connect(tcpLink, &CI::errorOccured, this, &Client::processConnectionError);
    connect(udpLink, &CI::errorOccured, this, &Client::processConnectionError);
    connect(masterLink, &CI::errorOccured, this, &Client::processMasterConnectionError);
}

void Client::createRelay()
{
    relay = new GameRelay(session, this);
    connect(relay, &GameRelay::changeFieldsizeX, this, &Client::changeFieldsizeX);
    connect(relay, &GameRelay::resetGui, this, &Client::resetGui);
    connect(relay, &GameRelay::setGuiBaseState, this, &Client::setGuiBaseState);
    connect(relay, &GameRelay::displayCountdown, this, &Client::displayCountdown);
    connect(relay, &GameRelay::displayChatMessage, this, &Client::displayChatMessage);
    connect(relay, &GameRelay::startPlayTime, this, &Client::startPlayTime);
    connect(relay, &GameRelay::pausePlayTime, this, &Client::pausePlayTime);
    connect(relay, &GameRelay::stopPlayTime, this, &Client::stopPlayTime);
    connect(relay, &GameRelay::setRotation, this, &Client::setRotation);
    connect(relay, &GameRelay::setScore, this, &Client::setScore);
    connect(relay, &GameRelay::setPlaytime, this, &Client::setPlaytime);
    // A block nobody takes over is not left behind.
    connect(relay, &GameRelay::createdNewBlock, this, [this](GameBlock *block) {
        if (isSignalConnected(QMetaMethod::fromSignal(&Client::createdNewBlock)))
            Q_EMIT createdNewBlock(block);
        else
            delete block;
    });
}

void Client::createHostJoin(const MasterSettings &master)
{
    hostJoin = new HostJoin(
        session, *settings, masterLink, master, [this] { return links->isUp(); },
        environment.lookupHost, this);
    connect(hostJoin, &HostJoin::connectRequested, this, [this] {
        connectToServer(hostJoin->serverAddress, hostJoin->serverPort, hostJoin->serverId,
                        hostJoin->connectPassword);
    });
    connect(hostJoin, &HostJoin::displayError, this, &Client::displayError);
    connect(hostJoin, &HostJoin::resetChat, this, &Client::resetChat);
    connect(hostJoin, &HostJoin::setGuiBaseState, this, &Client::setGuiBaseState);
    connect(hostJoin, &HostJoin::setGuiTopState, this, &Client::setGuiTopState);
    connect(hostJoin, &HostJoin::setGuiLastState, this, &Client::setGuiLastState);
    connect(hostJoin, &HostJoin::newServer, this, &Client::newServer);
    connect(hostJoin, &HostJoin::resultMasterserver, this, &Client::resultMasterserver);
}

// --- Settings ---

void Client::setOptions(QString name1, QString name2, bool invertControls, int showPreview,
                        bool showPointers, bool showFPS, bool ignoreColors, uint resWidth,
                        uint resHeight, int quality, bool enableVSync, bool playSounds,
                        bool enableStatsSP, bool showIntro)
{
    ClientSettings &s = *settings;
    s.name1 = name1;
    s.name2 = name2;
    s.invertControls = invertControls;
    s.showPreview = showPreview;
    s.showPointers = showPointers;
    s.showFPS = showFPS;
    s.ignoreColors = ignoreColors;
    s.resWidth = int(resWidth);
    s.resHeight = int(resHeight);
    s.quality = quality;
    s.enableVSync = enableVSync;
    s.playSounds = playSounds;
    s.enableStatsSP = enableStatsSP;
    s.showIntro = showIntro;
    if (session.status != GamePlayer::NotConnected)
        sendPlayerInfo();
    saveClientSettings();
}

void Client::setColors(int color1, int color2)
{
    settings->color1 = color1;
    settings->color2 = color2;
    saveClientSettings();
    if (session.status != GamePlayer::NotConnected)
        sendPlayerInfo();
}

void Client::setLastFilter(int filter)
{
    settings->lastFilter = filter;
    saveCache();
}

void Client::saveClientSettings()
{
    settings->saveClientSettings();
}

void Client::settingsNotSaved(int group)
{
    if (group == ClientSettings::ClientGroup) {
        Q_EMIT displayError(
            tr("The options could not be saved and will be reset at the next start."), false);
    } else if (group == ClientSettings::ServerGroup) {
        Q_EMIT displayError(
            tr("The server settings could not be saved and will be reset at the next start."),
            false);
    }
}

void Client::saveCache()
{
    settings->saveCache();
}

// --- State machine ---

void Client::connectToServer(const QHostAddress &address, int port, int serverId,
                             const QString &password)
{
    // A connection starts clean, whatever the last one left.
    session.endConnection();
    session.status = GamePlayer::Connecting;
    pendingAction = 0;
    readyBeforeMenu = false;
    players->clear();
    links->open(address, port, session.splitscreen ? 2 : 1, serverId, password);
}

void Client::processConnectionEstablished(int connId, bool isAuthed)
{
    if (links->established(sender(), connId, isAuthed) != GameLinks::Step::BothUp)
        return;
    session.status = GamePlayer::Connected;
    session.host = links->isHost();
    session.cId = links->clientId();
    Q_EMIT resetGui(true, session.mPlayers, session.splitscreen, session.host, false, session.cId);
    Q_EMIT setGuiBaseState(GuiLobby, Texts::readyHint(session.splitscreen));
    sendPlayerInfo();
}

void Client::sendPlayerInfo()
{
    const bool two = session.splitscreen;
    tcpLink->sendPlayers(true, {settings->name1, two ? settings->name2 : QString()},
                         {settings->color1, two ? settings->color2 : automaticColor},
                         {session.status, two ? session.status : -1});
}

void Client::updatePlayerlist(QList<int> connIds, QStringList names, QList<int> colors,
                              QList<int> statusInt)
{
    // Only a list whose status values are all statuses is passed on as one.
    QList<GamePlayer::PlayerStatus> statusList;
    for (const int value : statusInt) {
        if (value < GamePlayer::NotConnected || value > GamePlayer::Paused)
            return;
        statusList.append(GamePlayer::PlayerStatus(value));
    }

    const PlayerTable::Update update = players->update(connIds, names, statusInt, session.cId);
    for (const QString &name : update.joined)
        Q_EMIT displayChatMessage(-3, name + tr(" has joined the game."));
    // The list may move the own state between the lobby's states and into a
    // game, never out of the connection.
    const bool inLobby =
        session.status == GamePlayer::Connected || session.status == GamePlayer::Ready;
    if (inLobby && update.ownStatus >= GamePlayer::Connected)
        session.status = update.ownStatus;

    Q_EMIT changedPlayerlist(connIds, names, colors, statusList);

    if ((session.status == GamePlayer::Connected || session.status == GamePlayer::Ready) &&
        !session.countdownRunning) {
        Q_EMIT setGuiBaseState(GuiLobby, Texts::lobbyHint(session.status, session.singleplayer,
                                                          session.host, session.splitscreen,
                                                          session.lastResult, statusInt));
    }
}

void Client::setReady()
{
    switch (session.status) {
    case GamePlayer::Connected:
        session.status = GamePlayer::Ready;
        break;
    case GamePlayer::Ready:
        session.status = GamePlayer::Connected;
        break;
    case GamePlayer::Playing:
        // Withdraws the player while the start countdown runs.
        if (!session.countdownRunning || !session.startCountdown)
            return;
        session.status = GamePlayer::Connected;
        break;
    default:
        return;
    }
    sendPlayerInfo();
}

void Client::setStart()
{
    const int s = session.status;
    if (s == GamePlayer::NotConnected || s == GamePlayer::Playing || s == GamePlayer::Paused)
        return;
    if (session.singleplayer) {
        session.status = GamePlayer::Ready;
        sendPlayerInfo();
        session.lastResult = -1;
    }
    tcpLink->sendStartRequest(true);
}

void Client::setMenuOpen(bool open)
{
    const int s = session.status;
    if (open) {
        if (s == GamePlayer::Playing || session.countdownRunning) {
            tcpLink->sendPauseRequest(true);
        } else if (s == GamePlayer::Ready) {
            readyBeforeMenu = true;
            setReady();
        } else if (s == GamePlayer::Connected) {
            readyBeforeMenu = false;
        }
    } else if (s == GamePlayer::Paused) {
        tcpLink->sendPauseRequest(true);
    } else if (readyBeforeMenu) {
        readyBeforeMenu = false;
        setReady();
    }
}

void Client::processPlayerDisconnect(int connId)
{
    if (!PlayerTable::isClientId(connId))
        return;
    Q_EMIT removePlayer(connId);
    for (const QString &name : players->remove(connId))
        Q_EMIT displayChatMessage(-4, name + tr(" has left the game."));
}

void Client::processPlayerKick(int connId)
{
    if (!PlayerTable::isClientId(connId))
        return;
    if (connId != session.cId) {
        Q_EMIT removePlayer(connId);
        for (const QString &name : players->remove(connId))
            Q_EMIT displayChatMessage(-4, name + tr(" was kicked by the server."));
        return;
    }
    if (!links->isUp())
        return;
    endConnection();
    if (finishLeave())
        return;
    stopHostedServer();
    Q_EMIT displayError(tr("You have been kicked by the server."), true);
    Q_EMIT resetChat();
}

void Client::processServerShutdown(int)
{
    if (!links->isUp())
        return;
    endConnection();
    // The notice answers a pending leave as surely as the leave's own answer,
    // whether or not the server was this program's own.
    if (finishLeave())
        return;
    stopHostedServer();
    Q_EMIT displayError(tr("The server was shut down."), true);
    Q_EMIT resetChat();
}

void Client::processConnectionError(int, ConnectionInterface::ConnectionError error)
{
    if (session.status != GamePlayer::Connecting && !links->isUp())
        return;
    endConnection();
    // A link lost on the way out (a server that stopped answering) ends the
    // leave too; its error would leave the player on "Disconnecting...".
    if (finishLeave())
        return;
    stopHostedServer();
    Q_EMIT resetChat();
    const QString text = Texts::connectionError(
        error, Texts::serverText(hostJoin->serverAddress, hostJoin->serverPort));
    if (text.isEmpty())
        return;
    if (Texts::leavesGame(error))
        Q_EMIT displayError(text, true);
    else
        reportAndReturn(text);
}

void Client::reportAndReturn(const QString &message)
{
    Q_EMIT displayError(message, false);
    Q_EMIT setGuiBaseState(GuiUnchanged, QString());
    Q_EMIT setGuiLastState();
}

void Client::abortAction()
{
    // A hosted server that is still starting is given up like a connection.
    if (session.status == GamePlayer::Connecting || hostJoin->isHostStarting()) {
        endConnection();
        stopHostedServer();
    } else if (!hostJoin->abortJoin()) {
        return;
    }
    Q_EMIT resetChat();
    Q_EMIT setGuiBaseState(GuiUnchanged, QString());
    Q_EMIT setGuiLastState();
}

void Client::endGame()
{
    pendingAction = 1;
    abortAction();
    if (session.status != GamePlayer::NotConnected) {
        Q_EMIT setGuiBaseState(GuiMessage, tr("Disconnecting..."));
        links->leave();
    } else {
        stopHostedServer();
        Q_EMIT resetChat();
        Q_EMIT setGuiBaseState(GuiMainMenu, QString());
    }
}

void Client::endProgramm()
{
    pendingAction = 2;
    abortAction();
    hostJoin->closeMasterLink();
    if (session.status == GamePlayer::NotConnected) {
        stopHostedServer();
        quit(0);
    } else {
        Q_EMIT setGuiBaseState(GuiMessage, tr("Disconnecting..."));
        links->leave();
    }
}

void Client::processConnectionClosed(int)
{
    if (!links->isUp())
        return;
    endConnection();
    finishLeave();
}

bool Client::finishLeave()
{
    // Set only by endGame and endProgramm, and cleared by the next connect: with
    // the links up it means a leave is under way.
    switch (pendingAction) {
    case 1:
        Q_EMIT resetChat();
        Q_EMIT setGuiBaseState(GuiMainMenu, QString());
        stopHostedServer();
        return true;
    case 2:
        stopHostedServer();
        quit(0);
        return true;
    default:
        return false;
    }
}

void Client::endConnection()
{
    links->closeAtOnce();
    // Nothing of this connection may reach the next: a countdown still
    // marked running would make the next game's first count skip the game
    // screen and its field width.
    session.endConnection();
    players->clear();
    readyBeforeMenu = false;
    Q_EMIT stopPlayTime();
    Q_EMIT displayCountdown(QString());
}

void Client::quit(int code)
{
    // The last change of the settings is on disk before the program ends.
    settings->flush();
    if (environment.quit)
        environment.quit(code);
    else
        QCoreApplication::exit(code);
}

// --- Game relay ---

void Client::processGameStart(int, int fieldsizeX, int countDown)
{
    relay->gameStart(fieldsizeX, countDown);
}

void Client::processGameRestart(int)
{
    relay->gameRestart();
}

void Client::processGamePause(int connId, int countDown)
{
    relay->gamePause(connId, countDown);
}

void Client::processGameState(int fieldsizeX, bool paused, int score, QString playtime,
                              QByteArray field, QList<GameBlock *> blocks)
{
    relay->gameState(fieldsizeX, paused, score, playtime, field, blocks);
}

void Client::processNewBlock(int blockId, int color, int kind, int xPos, int yPos, int rot)
{
    relay->newBlock(blockId, color, kind, xPos, yPos, rot);
}

void Client::processMessage(int playerId, QString message)
{
    relay->message(playerId, message);
}

namespace {
// The link's movements live only while its signal is delivered: the GUI gets copies.
QList<GameMovement *> copies(const QList<GameMovement *> &movements)
{
    QList<GameMovement *> result;
    result.reserve(movements.size());
    for (const GameMovement *m : movements)
        result.append(new GameMovement(m->getBlockId(), m->getX(), m->getY(), m->getRotation()));
    return result;
}
} // namespace

void Client::processMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Client::moveBlocks)))
        Q_EMIT moveBlocks(copies(movements), activeBlockIds);
}

void Client::processMergeBlocks(QList<GameMovement *> movements)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Client::mergeBlocks)))
        Q_EMIT mergeBlocks(copies(movements));
}

void Client::updatePinglist(QList<int> connIds, QList<int> pings)
{
    Q_EMIT changedPinglist(connIds, pings);
}

void Client::inputKeys(QList<int> keys)
{
    if (session.status != GamePlayer::NotConnected)
        udpLink->sendInput(false, keys);
}

void Client::restartGame()
{
    if (session.status == GamePlayer::Playing || session.status == GamePlayer::Paused)
        tcpLink->sendRestartRequest(true);
}

void Client::kickPlayer(int id)
{
    if (session.status != GamePlayer::NotConnected && session.status != GamePlayer::Connecting)
        tcpLink->sendKickRequest(true, id);
}

void Client::processPacketLoss()
{
    udpLink->reportPacketLoss();
}

void Client::sendMessage(int playerNr, QString message)
{
    udpLink->sendChatMessage(true, playerNr, message);
}

// --- Hosting and joining ---

void Client::hostGame(QString name, int port, int maxPlayers, bool singleplayer, bool splitscreen,
                      bool stats, bool usePassword, QString password)
{
    hostJoin->host(name, port, maxPlayers, singleplayer, splitscreen, stats, usePassword, password);
}

void Client::joinGame(bool splitscreen, QString address, bool saveAddress, QString password)
{
    hostJoin->join(splitscreen, address, saveAddress, password);
}

void Client::getServerlist()
{
    hostJoin->requestServerlist();
}

void Client::processMasterReached(int)
{
    hostJoin->masterReached();
}

void Client::processMasterConnectionError(int, ConnectionInterface::ConnectionError)
{
    hostJoin->masterError();
}

void Client::processNewServer(int, ServerData *server)
{
    hostJoin->serverInfo(server);
}

void Client::processMasterserverResult(int, MasterserverResult result)
{
    Q_EMIT resultMasterserver(result);
}

void Client::stopHostedServer()
{
    hostJoin->stopServer();
}

// --- Highscore ---

void Client::processGameOver(int score, int lines, QString playtime)
{
    // Someone who only watched has no result of their own.
    if (session.status != GamePlayer::Spectating)
        saveHighscore(score, lines, playtime);
    session.status = GamePlayer::Connected;
    session.lastResult = score;
    Q_EMIT stopPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT setScore(score, false);
    Q_EMIT setPlaytime(playtime, false);
    Q_EMIT setGuiBaseState(GuiGame, Texts::gameOver(score));
}

void Client::saveHighscore(int score, int lines, const QString &playtime)
{
    // Anything else would change the line's layout in the file.
    if (!MessageContent::isPlayTime(playtime))
        return;
    const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTime();
    const QString path = environment.directory.isEmpty()
                             ? highscoreFile
                             : QDir(environment.directory).filePath(highscoreFile);
    const QString line = Highscore::line(now, score, lines, playtime, players->playingNames());
    if (!Highscore::append(path, line))
        Q_EMIT displayError(tr("The highcore could not be saved locally."), false);
}

bool Client::writeString(QIODevice *device, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return device && device->write(bytes) == bytes.size();
}
