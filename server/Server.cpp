// The server and its links: construction, the master server, the links'
// errors and the shut-down.
#include "server/Server.h"

#include "network/ConnectionSocketAbstract.h"
#include "network/ConnectionUdp.h"
#include "server/PortPair.h"
#include "server/StatsUploader.h"

#include <QHostInfo>
#include <QSignalBlocker>
#include <QUdpSocket>

namespace {
constexpr int acceptRetryDelay = 100;
} // namespace

Server::Server(const QString &name, int port, int maxPlayers, bool singleplayer, bool ranked,
               int serverId, bool usePassword, const QString &password, const ServerConfig &config,
               QObject *parent)
    : QTcpServer(parent), config(config), console(config.consoleLog, this),
      playerGate(playerMessageBurst, playerMessageInterval, this,
                 [this](int connId, quint64 connection, const PlayerMessageGate::Message &m) {
                     // A message that waited acts only for the connection that sent it.
                     if (tcpLink->serialOfClient(connId) == connection)
                         updatePlayers(connId, m.names, m.colors, m.status);
                 }),
      port(port), singleplayer(singleplayer), ranked(ranked)
{
    limitClock.start();
    rules.setRandomSource(config.blockRandom);
    uploader = new StatsUploader(config.statsHost, config.scorePhrase, this);
    connect(uploader, &StatsUploader::uploadEnded, this, &Server::statsFinished);

    countdownTimer.setInterval(config.timing.countdownStep);
    countdownTimer.setSingleShot(false);
    connect(&countdownTimer, &QTimer::timeout, this, &Server::updateCountDown);

    const Timing &timing = config.timing;
    tcpLink = new ConnectionSocketTcp(
        name, maxPlayers, singleplayer, ranked, timing.streamPingInterval, false, serverId,
        usePassword, password, timing.serverPeerTimeout, LinkRole::GameServer, this);
    tcpLink->setTiming(timing);
    // Each player message makes a player list for everybody: one connection
    // may not have that done as often as it likes.
    connect(tcpLink, &ConnectionInterface::changedSPlayers, this, &Server::offerPlayers);
    connect(tcpLink, &ConnectionInterface::changedSPlayerStart, this, &Server::processPlayerStart);
    connect(tcpLink, &ConnectionInterface::changedSPlayerRestart, this,
            &Server::processPlayerRestart);
    connect(tcpLink, &ConnectionInterface::changedSPlayerPause, this, &Server::processPlayerPause);
    connect(tcpLink, &ConnectionInterface::changedSPlayerDisconnect, this,
            &Server::processPlayerDisconnect);
    connect(tcpLink, &ConnectionInterface::changedSPlayerKick, this, &Server::processPlayerKick);

    // Bound in start(): constructing a server touches no network.
    udpSocket = new QUdpSocket(this);
    udpLink = new ConnectionUdp(name, maxPlayers, singleplayer, ranked, timing.datagramPingInterval,
                                true, serverId, usePassword, password, timing.serverPeerTimeout,
                                udpSocket, LinkRole::GameServer, this);
    udpLink->setTiming(timing);
    connect(udpLink, &ConnectionInterface::changedSMessage, this, &Server::processMessage);
    connect(udpLink, &ConnectionInterface::changedSPlayerInput, this, &Server::processPlayerInput);

    // A UDP hello names the client id its TCP hello got; only a connection
    // established on TCP from the same IP address may be claimed that way,
    // and it counts with the players that its TCP hello announced.
    ConnectionSocketTcp *tcp = tcpLink;
    udpLink->setClientIdCheck([tcp](int clientId, const QHostAddress &address) {
        return tcp->playersOfClient(clientId, address);
    });
    // A TCP hello holds seats: without its UDP hello in time it is dropped.
    tcpLink->setAwaitDatagramHello(true);
    udpLink->setClaimAccepted([tcp](int clientId) { tcp->datagramHelloArrived(clientId); });

    if (config.hosted) {
        tcpLink->setHostHelloFirst(true);
        udpLink->setHostHelloFirst(true);
    }

    // The master link carries the server's ranked flag: server-online and
    // server-offline announce it.
    masterLink = new ConnectionSocketUdp(QString(), 4, false, ranked, 0, false, -1, false,
                                         QString(), -1, LinkRole::Master, this);
    masterLink->setTiming(timing);

    if (!config.signingSuffix.isEmpty()) {
        tcpLink->setSigningSuffix(config.signingSuffix);
        udpLink->setSigningSuffix(config.signingSuffix);
        masterLink->setSigningSuffix(config.signingSuffix);
    }

    // Handled queued: a failed write inside a main-loop tick or a snapshot
    // may report its error at once, while the tick still holds the mutex
    // that the disconnect takes. Until then the client id stays held, and
    // the error is dropped if that id comes to name another connection.
    for (ConnectionAbstract *link :
         {static_cast<ConnectionAbstract *>(tcpLink), static_cast<ConnectionAbstract *>(udpLink)}) {
        connect(link, &ConnectionInterface::errorOccured, this,
                [this, link](int connId, ConnectionInterface::ConnectionError error) {
                    queueLinkError(link, connId, error);
                });
    }
    tcpLink->setClientIdReserved([this](int connId) { return isClientIdHeld(connId); });
    connect(masterLink, &ConnectionInterface::errorOccured, this,
            &Server::processMasterConnectionError);
    connect(tcpLink, &ConnectionInterface::serverShutdown, this, &Server::processShutdown);
    connect(udpLink, &ConnectionInterface::serverShutdown, this, &Server::processShutdown);
    // An accept that fails for want of resources (descriptors) makes the
    // listening socket pause; it takes up again a moment later.
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(acceptRetryDelay, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

Server::~Server()
{
    // Nothing the links report while they go down reaches a half-destroyed server.
    tcpLink->disconnect(this);
    udpLink->disconnect(this);
    masterLink->disconnect(this);
    schedule.stop();
    countdownTimer.stop();
    for (const QString &game : uploader->abandon())
        log(tr("The stats of a game could not be uploaded before shutdown: %2.").arg(game));
    // What the console held back is told before the server goes.
    console.flushAll();

    if (!singleplayer && !masterAddress.isNull()) {
        if (!masterRegistered) {
            masterLink->connectToMasterserver(masterAddress, masterPort);
            masterRegistered = true;
        }
        masterLink->sendServerOffline(true, port);
        masterLink->disconnectClient(-1, true);
    }

    udpSocket->close();
    close();
}

bool Server::start(const QHostAddress &address)
{
    startError.clear();
    // TCP and UDP on the same address: the dual-stack any address by default
    // (IPv6 and IPv4 alike; both fall back to IPv4 on a system without
    // IPv6), so a player reaches both links the same way.
    PortPairLinks links;
    links.listenTcp = [&](int wanted) {
        return listen(address, quint16(wanted)) ? int(serverPort()) : 0;
    };
    // Exclusive: a second server must fail here, not share the port. A
    // refused bind fails the start (or the search tries another pair); its
    // error signal would reach the link as a socket lost with every player.
    links.bindUdp = [&](int wanted) {
        const QSignalBlocker quiet(udpSocket);
        return udpSocket->bind(address, quint16(wanted), QAbstractSocket::DontShareAddress);
    };
    links.closeTcp = [&] { close(); };
    const PortPairResult bound = bindPortPair(port, links);
    if (bound.port == 0) {
        startError = bound.udpFailed ? udpSocket->errorString() : errorString();
        return false;
    }
    port = bound.port;
    return true;
}

void Server::registerWithMaster()
{
    masterPort = config.masterPort;
    masterAddress = QHostAddress();
    if (!singleplayer && !config.masterAddress.isEmpty()) {
        masterAddress = QHostAddress(config.masterAddress);
        if (masterAddress.isNull()) {
            const QList<QHostAddress> found = QHostInfo::fromName(config.masterAddress).addresses();
            if (!found.isEmpty())
                masterAddress = found.first();
        }
    }

    const QString prefix = tr("Connection to Masterserver") + QLatin1String(" - ");
    if (singleplayer || masterAddress.isNull()) {
        masterRegistered = false;
        log(prefix + tr("not found."));
        return;
    }

    masterLink->connectToMasterserver(masterAddress, masterPort);
    masterRegistered = true;
    masterLink->sendServerOnline(true, port);

    if (!heartbeatTimer) {
        heartbeatTimer = new QTimer(this);
        heartbeatTimer->setSingleShot(false);
        connect(heartbeatTimer, &QTimer::timeout, this, &Server::sendHeartbeat);
    }
    heartbeatTimer->start(config.timing.heartbeat);
    log(prefix + tr("found."));
}

void Server::incomingConnection(qintptr socketDescriptor)
{
    tcpLink->acceptConnection(socketDescriptor);
}

void Server::sendHeartbeat()
{
    if (singleplayer || masterAddress.isNull())
        return;
    if (!masterRegistered) {
        masterLink->connectToMasterserver(masterAddress, masterPort);
        masterRegistered = true;
    }
    masterLink->sendServerOnline(true, port);
    log(tr("Sending heartbeat to Masterserver."));
}

void Server::processMasterConnectionError(int connId, ConnectionInterface::ConnectionError error)
{
    log(tr("ConnectionError (Master) '%2' at #%3.")
            .arg(QString::number(int(error)), QString::number(connId)));
    masterRegistered = false;
}

void Server::queueLinkError(ConnectionAbstract *link, int connId,
                            ConnectionInterface::ConnectionError error)
{
    const quint64 serial = link->reportedSerial();
    linkErrors.raise(connId);
    QMetaObject::invokeMethod(
        this, [=] { handleLinkError(link, connId, serial, error); }, Qt::QueuedConnection);
}

void Server::handleLinkError(ConnectionAbstract *link, int connId, quint64 serial,
                             ConnectionInterface::ConnectionError error)
{
    // Compare the connection, not the client id: a newer connection that got
    // the id meanwhile is not the one that failed.
    const quint64 now = connId >= 0 ? link->serialOfClient(connId) : 0;
    if (linkErrors.settle(connId, serial, now))
        processConnectionError(connId, error);
}

bool Server::isClientIdHeld(int connId) const
{
    return linkErrors.holds(connId) || udpLink->connIdOfClient(connId) >= 0 ||
           lobby.isSeated(connId);
}

void Server::processConnectionError(int connId, ConnectionInterface::ConnectionError error)
{
    log(tr("ConnectionError (Client) '%2' at #%3.")
            .arg(QString::number(int(error)), QString::number(connId)));
    if (connId == -1) {
        for (int id = 0; id < slotCount; ++id)
            processPlayerDisconnect(id);
        return;
    }
    if (lobby.isSeated(connId)) {
        processPlayerDisconnect(connId);
        return;
    }
    // Nobody seated yet: the record on the other link must go too, or it would
    // keep the client id and speak for whoever is given that id next.
    tcpLink->disconnectClient(connId, false);
    udpLink->disconnectClient(connId, false);
}

void Server::processShutdown(int)
{
    log(tr("Server shutting down."));
    shutDown();
}

void Server::shutDown()
{
    if (shuttingDown)
        return;
    shuttingDown = true;
    // The waiting uploads do not start any more; the destructor names them.
    shutdownTimer.setSingleShot(true);
    connect(&shutdownTimer, &QTimer::timeout, this, &QObject::deleteLater);
    connect(uploader, &StatsUploader::drained, this, [this] {
        shutdownTimer.stop();
        deleteLater();
    });
    shutdownTimer.start(config.timing.shutdownGrace);
    uploader->shutDown();
}

void Server::shutDownByOperator()
{
    if (!shuttingDown) {
        // The message names the host whose leaving ends the server; there is
        // none here, and the players do not read the id. The closes send it
        // out before the sockets go.
        tcpLink->sendShutdown(false, 0);
        tcpLink->closeAllConnections();
        udpLink->closeAllConnections();
    }
    shutDown();
}

void Server::statsFinished(int notice, const QString &text)
{
    udpLink->relayChatMessage(true, notice, text);
    log(text);
}

void Server::log(const QString &text)
{
    console.write(text);
}
