#include "client/Client.h"

#include "client/ClientSettings.h"
#include "client/ClientTexts.h"
#include "client/GameLinks.h"
#include "client/GameRelay.h"
#include "client/HostJoin.h"
#include "client/PauseAgreement.h"
#include "client/PlayerTable.h"
#include "client/SettingsWriter.h"
#include "network/ConnectionSocketAbstract.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QTimer>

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

    tcpNoticeGrace = new QTimer(this);
    tcpNoticeGrace->setSingleShot(true);
    tcpNoticeGrace->setInterval(this->environment.tcpNoticeGraceMs);
    connect(tcpNoticeGrace, &QTimer::timeout, this, [this] {
        if (links->isUp())
            linksEnded(Texts::connectionError(ConnectionInterface::ConnectionLost, QString()),
                       true);
    });

    createLinks();
    createRelay();
    createPauses();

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
                                           QString(), environment.timing.clientPeerTimeout,
                                           LinkRole::GameClient, this);
            break;
        case Kind::GameUdp:
            link = new ConnectionSocketUdp(QString(), 4, false, false, 0, true, -1, false,
                                           QString(), environment.timing.clientPeerTimeout,
                                           LinkRole::GameClient, this);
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
    // The own kick notice counts from whichever link brings it first; the
    // others' kicks are the TCP link's alone, so that each is told once.
    connect(udpLink, &CI::changedCPlayerKick, this, [this](int clientId) {
        if (clientId == session.cId)
            processPlayerKick(clientId);
    });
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
        environment.timing, environment.lookupHost, this);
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
    tcpNoticeGrace->stop();
    session.endConnection();
    session.status = GamePlayer::Connecting;
    pendingAction = 0;
    readyBeforeMenu = false;
    pauses->reset();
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
    // In a running game the own pause follows the server's list: a pause
    // notice names only the connection that took the pause, so a client that
    // let go while another still holds the game learns it from here.
    const auto holdsOrPlays = [](int status) {
        return status == GamePlayer::Playing || status == GamePlayer::Paused;
    };
    if (holdsOrPlays(session.status) && holdsOrPlays(update.ownStatus))
        session.status = update.ownStatus;

    Q_EMIT changedPlayerlist(connIds, names, colors, statusList);
    pauses->playerList(connIds, statusInt);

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
    // In a game the menu is the player's wish to hold it paused; the
    // agreement sends what brings the server to it.
    pauses->setMenuOpen(open);
    // In the lobby the menu takes a Ready back while it is open.
    const int s = session.status;
    if (open) {
        if (s == GamePlayer::Ready) {
            readyBeforeMenu = true;
            setReady();
        } else if (s == GamePlayer::Connected) {
            readyBeforeMenu = false;
        }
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
    // The TCP answer's id: a join still waiting for its UDP answer has no
    // other yet.
    if (connId != links->clientId()) {
        Q_EMIT removePlayer(connId);
        for (const QString &name : players->remove(connId))
            Q_EMIT displayChatMessage(-4, name + tr(" was kicked by the server."));
        return;
    }
    if (links->isUp())
        linksEnded(tr("You have been kicked by the server."), true);
}

void Client::processServerShutdown(int)
{
    // The notice answers a pending leave as surely as the leave's own answer,
    // whether or not the server was this program's own.
    if (links->isUp())
        linksEnded(tr("The server was shut down."), true);
}

void Client::processConnectionError(int, ConnectionInterface::ConnectionError error)
{
    if (session.status != GamePlayer::Connecting && !links->isUp())
        return;
    // A link lost on the way out (a server that stopped answering) ends the
    // leave too; its error would leave the player on "Disconnecting...".
    linksEnded(Texts::connectionError(
                   error, Texts::serverText(hostJoin->serverAddress, hostJoin->serverPort)),
               Texts::leavesGame(error));
}

void Client::linksEnded(const QString &text, bool leaveGame)
{
    // Still joining: the lobby was never shown, and the join's message screen
    // is what the player sees (its Escape has nothing left to abort).
    const bool joining = session.status == GamePlayer::Connecting;
    endConnection();
    if (finishLeave())
        return;
    stopHostedServer();
    Q_EMIT resetChat();
    if (joining) {
        // A join that fails, at whatever step, ends as a refused one: back
        // where it started, with the error over it.
        if (!text.isEmpty())
            Q_EMIT displayError(text, false);
        Q_EMIT setGuiBaseState(GuiUnchanged, QString());
        Q_EMIT setGuiLastState();
    } else if (text.isEmpty()) {
        return;
    } else if (leaveGame) {
        Q_EMIT displayError(text, true);
    } else {
        reportAndReturn(text);
    }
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
    // The server ended the UDP link without this player asking to leave. If
    // it kicked the player, its kick notice may still be on the TCP link,
    // which keeps the server's order: that link's word decides (its kick
    // notice, its own disconnect notice or its close), or the grace's end.
    if (pendingAction == 0 && sender() == udpLink && links->isTcpEstablished()) {
        if (!tcpNoticeGrace->isActive())
            tcpNoticeGrace->start();
        return;
    }
    // Links that end without a leave of this player's are a lost connection.
    linksEnded(Texts::connectionError(ConnectionInterface::ConnectionLost, QString()), true);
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
    tcpNoticeGrace->stop();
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
