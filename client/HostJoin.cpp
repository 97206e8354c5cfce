/*
 * Turns a host or join choice into the server to connect to, and raises connectRequested once that
 * server is ready. Hosting starts a ThreadServer through serverHost; when it listens, a
 * single-player game connects at once, and otherwise the master address is awaited, the master
 * link is checked, and masterReached or masterError decide. Joining parses the address, looks a
 * host name up in the background when needed, then probes the server through the master link;
 * serverInfo matches the answer against serverAddress and serverPort and applies the version and
 * password checks. The flags joinPending, lookupId and hostConnectPending tie these asynchronous
 * steps together so that late answers are dropped or passed to the browser.
 */
#include "client/HostJoin.h"

#include "client/ClientTexts.h"
#include "client/JoinAddress.h"
#include "client/MasterAddress.h"
#include "client/ThreadServer.h"
#include "model/GameConstants.h"
#include "network/ServerData.h"

#include <QHostInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>

namespace Texts = ClientTexts;

// The master address is resolved at construction, so it may already be known by the time hosting
// or a server list needs it; whenKnown covers the case where it is not.
HostJoin::HostJoin(ClientSession &session, ClientSettings &settings,
                   ConnectionInterface *masterLink, const MasterSettings &master,
                   std::function<bool()> linksUp, const Timing &timing, HostLookup lookupHost,
                   QObject *parent)
    : QObject(parent), session(session), settings(settings), masterLink(masterLink), master(master),
      linksUp(std::move(linksUp)), timing(timing), lookupHost(std::move(lookupHost))
{
    masterAddress = new MasterAddress(this);
    masterAddress->resolve(master.address);
    serverHost = new ServerHost(this);
    connect(serverHost, &ServerHost::started, this, &HostJoin::hostListening);
    connect(serverHost, &ServerHost::startFailed, this, &HostJoin::hostFailed);
}

HostJoin::~HostJoin()
{
    cancelLookup();
}

// True only between host() and a connection: the server thread is hosting, but the session has not
// connected yet.
bool HostJoin::isHostStarting() const
{
    return serverHost->isHosting() && session.status == GamePlayer::NotConnected;
}

// std::exchange returns the old flag and clears it, so a second call in a row returns false.
bool HostJoin::abortJoin()
{
    cancelLookup();
    return std::exchange(joinPending, false);
}

// Only a link that openMasterLink opened is closed; masterError clears the flag when the link
// fails.
void HostJoin::closeMasterLink()
{
    if (masterLinkOpen)
        masterLink->disconnectClient(-1, true);
}

// The common error exit: the message does not leave a game, the status text is cleared and the GUI
// goes back to its previous state.
void HostJoin::reportAndReturn(const QString &message)
{
    Q_EMIT displayError(message, false);
    Q_EMIT setGuiBaseState(GuiUnchanged, QString());
    Q_EMIT setGuiLastState();
}

// Only a multiplayer host stores the form's values. Resetting hostConnectPending keeps a master
// answer meant for an earlier host from starting a connection.
void HostJoin::host(const QString &name, int port, int maxPlayers, bool singleplayer,
                    bool splitscreen, bool stats, bool usePassword, const QString &password)
{
    if (!singleplayer) {
        settings.hostName = name;
        settings.hostRanked = stats;
        settings.hostUsePassword = usePassword;
        settings.hostPassword = password.mid(1);
        settings.hostMaxPlayers = maxPlayers;
        settings.hostPort = port;
        settings.saveServerSettings();
    }
    // The only guard of the host link: not to be guessed from the clock.
    serverId = int(QRandomGenerator::system()->bounded(quint32(INT_MAX)));
    serverAddress = QHostAddress(QHostAddress::LocalHost);
    serverPort = port;
    connectPassword = password;
    // The session's player count stays within 1 to the global maximum; for example, 0 from the
    // form becomes 1.
    session.mPlayers = std::clamp(maxPlayers, 1, ::maxPlayers);
    session.singleplayer = singleplayer;
    session.splitscreen = splitscreen;
    hostConnectPending = false;
    Q_EMIT setGuiBaseState(GuiUnchanged, Texts::startingServer());

    ServerConfig config;
    config.masterAddress = master.address;
    config.masterPort = master.port;
    config.signingSuffix = master.signingSuffix;
    config.timing = timing;
    // The hosted server takes its heartbeat from the master settings rather than from timing.
    config.timing.heartbeat = master.heartbeatInterval;
    config.statsHost = settings.statsHost;
    config.scorePhrase = defaultScorePhrase;
    // A local game is for this program only.
    const QHostAddress listen =
        singleplayer ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
    // The password reaches the server only when usePassword is set; the started or startFailed
    // signal of serverHost leads to hostListening or hostFailed.
    serverHost->start(new ThreadServer(name, port, maxPlayers, singleplayer, stats, serverId,
                                       usePassword, usePassword ? password : QString(), config,
                                       listen));
}

// Ignored once the session is connected. A single-player game needs no master server and connects
// at once.
void HostJoin::hostListening(int port)
{
    if (session.status != GamePlayer::NotConnected)
        return;
    serverPort = port;
    if (session.singleplayer) {
        Q_EMIT connectRequested();
        return;
    }
    masterAddress->whenKnown([this] {
        // Checked again because the server may have stopped, or a connection may have begun, while
        // the master name was being looked up.
        if (!serverHost->isListening() || session.status != GamePlayer::NotConnected)
            return;
        // With no master server the game is still joined locally, after the error is shown.
        if (masterAddress->address().isNull()) {
            Q_EMIT displayError(Texts::noMasterWhileHosting(), false);
            Q_EMIT connectRequested();
            return;
        }
        openMasterLink();
        // Marks the master answer as belonging to hosting, so that masterReached or masterError
        // acts on it.
        hostConnectPending = true;
        masterLink->checkMasterserver(true);
    });
}

void HostJoin::hostFailed(const QString &error)
{
    // serverPort still holds the requested port here, because hostListening never ran.
    serverHost->stop();
    reportAndReturn(ClientText::tr("The server could not be started on port ") +
                    QString::number(serverPort) + QLatin1String(": ") + error);
}

void HostJoin::masterReached()
{
    // Acts once per pending host check, because the exchange clears the flag. It also needs the
    // server still listening, no game link up and the session not connected.
    if (!std::exchange(hostConnectPending, false) || !serverHost->isListening() || linksUp() ||
        session.status != GamePlayer::NotConnected)
        return;
    Q_EMIT connectRequested();
}

void HostJoin::masterError()
{
    // The next openMasterLink reconnects. A pending join fails because its probe went over this
    // link. A hosting check falls back to the own server without a master. Anything else is
    // reported as a failed server list request.
    masterLinkOpen = false;
    if (linksUp())
        return;
    if (joinPending) {
        joinPending = false;
        Q_EMIT resetChat();
        reportAndReturn(Texts::serverNotFound(Texts::serverText(serverAddress, serverPort)));
    } else if (std::exchange(hostConnectPending, false) && serverHost->isListening()) {
        Q_EMIT displayError(Texts::noMasterWhileHosting(), false);
        Q_EMIT connectRequested();
    } else {
        Q_EMIT resultMasterserver(MasterserverResult::NoMasterserver);
    }
}

void HostJoin::openMasterLink()
{
    // Opens at most once; later requests reuse the link.
    if (!masterLinkOpen) {
        masterLink->connectToMasterserver(masterAddress->address(), master.port);
        masterLinkOpen = true;
    }
}

void HostJoin::requestServerlist()
{
    masterAddress->whenKnown([this] {
        if (masterAddress->address().isNull()) {
            Q_EMIT resultMasterserver(MasterserverResult::NoMasterserver);
            return;
        }
        openMasterLink();
        masterLink->requestServerlist(true);
    });
}

void HostJoin::join(bool splitscreen, const QString &address, bool saveAddress,
                    const QString &password)
{
    // serverId -1 sets a join apart from a hosted game, which holds a random id. An earlier name
    // lookup is dropped before anything else.
    serverId = -1;
    connectPassword = password;
    session.singleplayer = false;
    session.splitscreen = splitscreen;
    cancelLookup();
    // "USEOLDONE" reuses serverAddress and serverPort from the previous attempt and probes them
    // directly.
    if (address == QLatin1String("USEOLDONE")) {
        Q_EMIT setGuiBaseState(GuiUnchanged,
                               Texts::connecting(Texts::serverText(serverAddress, serverPort)));
        probe();
        return;
    }
    if (saveAddress) {
        settings.lastIp = address;
        settings.saveCache();
    }
    Q_EMIT setGuiBaseState(GuiUnchanged, Texts::connecting(address));
    const JoinAddress target = JoinAddress::parse(address);
    serverPort = target.port;
    serverAddress = QHostAddress(target.host);
    // The port that was read from a text that is no port would be a
    // made-up one: the message names what was typed.
    if (!target.host.isEmpty() && !target.portValid) {
        reportAndReturn(Texts::badPort(address));
        return;
    }
    if (target.host.isEmpty()) {
        reportAndReturn(
            Texts::serverNotFound(target.host + QLatin1Char(':') + QString::number(target.port)));
        return;
    }
    if (!serverAddress.isNull()) {
        probe();
        return;
    }
    // A name: looked up in the background; Escape gives up on it.
    joinPending = true;
    const QString host = target.host;
    const auto found = [this, host](const QHostInfo &info) {
        // An answer for another lookup, or for a join given up since, is ignored; the first
        // address found is used.
        if (info.lookupId() != lookupId || !joinPending)
            return;
        lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            joinPending = false;
            reportAndReturn(
                Texts::serverNotFound(host + QLatin1Char(':') + QString::number(serverPort)));
            return;
        }
        serverAddress = info.addresses().first();
        probe();
    };
    lookupId =
        lookupHost ? lookupHost(host, this, found) : QHostInfo::lookupHost(host, this, found);
}

void HostJoin::probe()
{
    // joinPending makes serverInfo treat the matching answer as this join's. The request goes over
    // the master link.
    joinPending = true;
    masterLink->requestServerInfo(serverAddress, serverPort);
}

void HostJoin::cancelLookup()
{
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
    lookupId = -1;
}

void HostJoin::serverInfo(ServerData *server)
{
    if (!server)
        return;
    // Only the answer of the server being joined ends the join; a late answer
    // of an earlier attempt goes to the server browser like any other.
    const bool answer = joinPending && lookupId < 0 && server->getPort() == serverPort &&
                        QHostAddress(server->getAddress())
                            .isEqual(serverAddress, QHostAddress::ConvertV4MappedToIPv4);
    if (!answer) {
        Q_EMIT newServer(server);
        return;
    }
    joinPending = false;
    const QString target = Texts::serverText(serverAddress, serverPort);
    if (!server->hasSameVersion()) {
        Q_EMIT displayError(Texts::versionMismatch(target, server->getVersion()), false);
        Q_EMIT resetChat();
        Q_EMIT setGuiBaseState(GuiUnchanged, QString());
        Q_EMIT setGuiLastState();
    } else if (server->usesPassword() && connectPassword.isEmpty()) {
        Q_EMIT resetChat();
        Q_EMIT setGuiTopState(GuiPasswordMenu, QString());
    } else {
        const int most = server->getMaxPlayers();
        // An out-of-range maximum from the server, such as 0, falls back to the global maximum.
        session.mPlayers = most >= 1 && most <= maxPlayers ? most : maxPlayers;
        Q_EMIT connectRequested();
    }
    // Deleted only in the join's case; entries that are not the join's answer go out through
    // newServer without being deleted here.
    delete server;
}

void HostJoin::stopServer()
{
    // Cleared so that a later master answer does not connect to a server that was stopped.
    hostConnectPending = false;
    serverHost->stop();
}
