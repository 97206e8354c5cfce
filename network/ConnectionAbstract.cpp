/*
 * Implements the link behaviour shared by client, server and master links. Peer records sit in a
 * table as pending, established or probe, and each record carries a reliable channel for numbered
 * messages. Incoming content is filtered by the dispatcher, checked for sequence, and then
 * dispatched together with the kind of sender. Errors and closes go out as signals; while a send
 * is under way they are queued rather than emitted. Because the owner may delete or reset the link
 * inside its slots, QPointer guards mark the points where work may go on after an emit.
 */
#include "network/ConnectionAbstract.h"

#include "model/GameConstants.h"
#include "network/SocketAbstract.h"

#include <QMetaMethod>

#include <algorithm>

ConnectionAbstract::ConnectionAbstract(const QString &serverName, int maxPlayers, bool singleplayer,
                                       bool ranked, int pingInterval, bool peerTimeouts,
                                       int serverId, bool usePassword, const QString &password,
                                       int timeout, LinkRole role, QObject *parent)
    : ConnectionInterface(serverName, maxPlayers, singleplayer, ranked, pingInterval, peerTimeouts,
                          serverId, usePassword, password, timeout, parent),
      role(role)
{
    // The forced-disconnect timer fires once, ending whatever a graceful disconnect has left open.
    forcedDisconnectTimer.setSingleShot(true);
    connect(&pingTimer, &QTimer::timeout, this, &ConnectionAbstract::updatePings);
    connect(&forcedDisconnectTimer, &QTimer::timeout, this, &ConnectionAbstract::forceDisconnect);
    // With an interval of 0 or less the ping timer never runs, so updatePings is never called by
    // it.
    if (pingInterval > 0)
        pingTimer.start(pingInterval);
}

ConnectionAbstract::~ConnectionAbstract()
{
    pingTimer.stop();
    forcedDisconnectTimer.stop();
    // The records and sockets die with the link as its children, after the
    // subclasses are gone: nothing they emit on the way may reach us.
    const QObjectList kids = children();
    for (QObject *child : kids)
        QObject::disconnect(child, nullptr, this, nullptr);
}

void ConnectionAbstract::setDispatcher(std::unique_ptr<LinkDispatcher> value)
{
    dispatcher = std::move(value);
}

MasterProtocol::ServerInfo ConnectionAbstract::serverInfo() const
{
    // playerCount is the sum over established peers; admitPeer adds to it and closeConnection
    // subtracts from it.
    return {applicationVersion, ranked, playerCount, maxPlayers, usePassword, serverName};
}

// --- peers ---

ConnectionInfo *ConnectionAbstract::registerConnection(int connId)
{
    // The record is a child of the link and starts as pending; its resend and timeout signals
    // reach the link's slots by connection id.
    auto *info = new ConnectionInfo(connId, this);
    table.addPending(info);
    connect(info, &ConnectionInfo::gotResend, this, &ConnectionAbstract::resendMessage);
    connect(info, &ConnectionInfo::gotTimeout, this, &ConnectionAbstract::processTimeout);
    return info;
}

ConnectionInfo *ConnectionAbstract::makeProbe(int connId)
{
    ConnectionInfo *info = table.pending(connId);
    // Returns null when the id is not pending or the table refuses to make it a probe.
    return info && table.makeProbe(info) ? info : nullptr;
}

void ConnectionAbstract::datagramHelloArrived(int clientId)
{
    if (ConnectionInfo *info = table.established(connIdOfClient(clientId))) {
        // Without peer timeouts, the registration timer started in admitPeer stops once the
        // datagram hello arrives.
        if (!peerTimeouts)
            info->getTimeoutTimer()->stop();
    }
}

int ConnectionAbstract::playersOfClient(int clientId, const QHostAddress &address) const
{
    const QHostAddress wanted = normalizedAddress(address);
    for (const ConnectionInfo *info : table.establishedPeers()) {
        if (info->getClientId() == clientId && normalizedAddress(peerAddress(info)) == wanted)
            return info->getPlayerCount();
    }
    // -1 means that no established peer has this client id at this address.
    return -1;
}

void ConnectionAbstract::admitPeer(ConnectionInfo *info, int clientId, int players, bool host)
{
    const int id = info->getConnId();
    info->setClientId(clientId);
    // Peer timeouts make the timer an activity timeout, which processContent restarts. Otherwise
    // it runs only while a datagram hello is awaited, and stops when none is.
    if (peerTimeouts)
        info->getTimeoutTimer()->start(timeout);
    else if (helloRules.awaitDatagramHello)
        info->getTimeoutTimer()->start(timing.registrationTimeout);
    else
        info->getTimeoutTimer()->stop();
    info->setPlayerCount(players);
    playerCount += players;
    if (host) {
        hasHost = true;
        hostConnId = id;
    }
    // The last argument is true only for the host itself; a peer admitted while another peer is
    // host is told false.
    sendHelloAnswer(false, id, clientId, hasHost && id == hostConnId);
}

void ConnectionAbstract::limitPendingPeers(const QHostAddress &address, int except)
{
    // Too few for either bound: the usual case costs nothing.
    if (table.pendingCount() < std::min(maxPendingPerSource, maxPendingPeers))
        return;
    // Evicts same-source strangers until fewer than maxPendingPerSource remain, then any strangers
    // until fewer than maxPendingPeers remain, never the record named by except. Each eviction
    // lowers both counts, because the evicted stranger counts towards both. Example: a per-source
    // bound of 3 with 3 counted strangers evicts one and stops at 2.
    const QString source = sourceKey(address);
    int strangers = table.strangerCount(QString(), except);
    for (int ofSource = table.strangerCount(source, except); ofSource >= maxPendingPerSource;
         --ofSource, --strangers) {
        ConnectionInfo *victim = table.strangerToEvict(source, except);
        // No stranger is left to evict, so the loop stops instead of spinning.
        if (!victim)
            break;
        discardConnection(victim->getConnId());
    }
    for (; strangers >= maxPendingPeers; --strangers) {
        ConnectionInfo *victim = table.strangerToEvict(QString(), except);
        if (!victim)
            break;
        discardConnection(victim->getConnId());
    }
}

bool ConnectionAbstract::evictOneStranger()
{
    // Returns false when the table offers no stranger to evict.
    ConnectionInfo *victim = table.strangerToEvict(QString(), -1);
    if (!victim)
        return false;
    discardConnection(victim->getConnId());
    return true;
}

// --- sending ---

void ConnectionAbstract::sendContent(int connId, bool numbered, const QString &type,
                                     const QString &content)
{
    if (connId < 0)
        return;
    // While sendDepth is above zero, emitSafely queues signals, so a slot cannot tear down the
    // link in the middle of a write.
    ++sendDepth;
    transmitMessage(connId, numbered, type, content);
    --sendDepth;
}

void ConnectionAbstract::sendToAll(bool numbered, const QString &type, const QString &content)
{
    ++sendDepth;
    // A failed write may close a peer on the way: walk a copy of the ids.
    for (int id : table.establishedIds()) {
        ConnectionInfo *info = table.established(id);
        if (!info)
            continue;
        info->getPingClock().restart();
        transmitMessage(id, numbered, type, content);
    }
    --sendDepth;
}

void ConnectionAbstract::storeAndSend(int connId, const QString &type, const QString &content)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // The message is stored, with number -1, before it is sent, so resendMessage can retransmit it
    // as the last message when the channel's interval runs out.
    info->getChannel().store(ConnectionMessage(type, content, -1), timing.resendInterval);
    sendContent(connId, false, type, content);
}

void ConnectionAbstract::reportPacketLoss()
{
    for (int id : table.establishedIds()) {
        if (ConnectionInfo *info = table.established(id))
            sendResendRequest(false, id, info->getReceiveSequence());
    }
}

// --- numbering ---

bool ConnectionAbstract::checkSequence(int connId, int number)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return false;
    // A negative number marks an unnumbered message, which always passes.
    if (number < 0)
        return true;
    // Accepted messages pass and duplicates are dropped silently. A message too far ahead counts
    // as packet loss, and a gap asks for a resend from the last number in order.
    switch (info->getChannel().receive(number)) {
    case ReliableChannel::Arrival::Accepted:
        return true;
    case ReliableChannel::Arrival::Duplicate:
        return false;
    case ReliableChannel::Arrival::TooFarAhead:
        reportPeerError(info, PacketLoss);
        return false;
    case ReliableChannel::Arrival::Gap:
        // This one comes again with the resend.
        sendResendRequest(false, connId, info->getReceiveSequence());
        return false;
    }
    return false;
}

void ConnectionAbstract::serveResendRequest(int connId, int number)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // The channel returns the stored messages after number, or flags packet loss when it cannot
    // serve the request.
    const ReliableChannel::Resend resend = info->getChannel().resendAfter(number);
    if (resend.packetLoss) {
        reportPeerError(info, PacketLoss);
        return;
    }
    for (const ConnectionMessage &message : resend.messages) {
        // A retransmit may close or replace the record, so the loop stops once the id no longer
        // maps to the same record.
        if (findConnection(connId) != info)
            return;
        retransmit(connId, message);
    }
}

// --- errors ---

void ConnectionAbstract::emitSafely(std::function<void()> signal)
{
    if (sendDepth > 0)
        QMetaObject::invokeMethod(this, std::move(signal), Qt::QueuedConnection);
    else
        signal();
}

void ConnectionAbstract::reportPeerError(ConnectionInfo *info, ConnectionError error)
{
    if (PeerTable::isStranger(info)) {
        // Whatever a stranger does wrong ends only its own pending record.
        closeConnection(info->getConnId());
        return;
    }
    emitPeerError(info->getClientId(), info->getSerial(), error);
}

void ConnectionAbstract::emitPeerError(int clientId, quint64 serial, ConnectionError error)
{
    emitSafely([this, clientId, serial, error] {
        // reportingSerial names the failing record while its slots run; the outer value is kept so
        // that nested reports restore it, and it is touched again only if the link still exists.
        const quint64 outer = reportingSerial;
        reportingSerial = serial;
        const QPointer<ConnectionAbstract> self(this);
        Q_EMIT errorOccured(clientId, error);
        if (self)
            reportingSerial = outer;
    });
}

void ConnectionAbstract::reportLostPeer(ConnectionInfo *info)
{
    // A stranger's loss raises no signal.
    if (PeerTable::isStranger(info))
        return;
    const int clientId = info->getClientId();
    // A peer that was disconnecting counts as closed, one still in StateNone or StateNew as
    // NotFound, and any other as ConnectionLost.
    switch (info->getState()) {
    case StateDisconnecting:
        emitSafely([this, clientId] { Q_EMIT connectionClosed(clientId); });
        break;
    case StateNone:
    case StateNew:
        emitPeerError(clientId, info->getSerial(), NotFound);
        break;
    default:
        emitPeerError(clientId, info->getSerial(), ConnectionLost);
        break;
    }
}

void ConnectionAbstract::announceServer(int clientId, ServerData *entry)
{
    // With no receiver connected the entry is deleted here; otherwise the pointer is handed to the
    // signal.
    if (isSignalConnected(QMetaMethod::fromSignal(&ConnectionInterface::changedCNewServer)))
        Q_EMIT changedCNewServer(clientId, entry);
    else
        delete entry;
}

// --- timers ---

void ConnectionAbstract::dropFailedProbe(int connId)
{
    // The record is closed before the dispatcher hears of the failure.
    closeConnection(connId);
    if (dispatcher)
        dispatcher->probeFailed(connId);
}

void ConnectionAbstract::resendMessage(int connId)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // Idle does nothing and Retransmit sends the last message again; only GiveUp goes on to drop
    // the probe or report the peer as lost.
    switch (info->getChannel().expire()) {
    case ReliableChannel::Expiry::Idle:
        return;
    case ReliableChannel::Expiry::Retransmit:
        retransmit(connId, info->getLastMessage());
        return;
    case ReliableChannel::Expiry::GiveUp:
        break;
    }
    if (table.isProbe(connId)) {
        dropFailedProbe(connId);
        return;
    }
    // The owner may delete the link in its slot, or reset it.
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    reportPeerError(info, ConnectionLost);
    // A stranger's record is already closed by reportPeerError, so closeIfCurrent then finds
    // nothing to close.
    if (self)
        closeIfCurrent(record, connId);
}

void ConnectionAbstract::processTimeout(int connId)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    if (table.isProbe(connId)) {
        dropFailedProbe(connId);
        return;
    }
    // The owner may delete the link in its slot, or reset it.
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    // Established and in-game peers report a timeout, a disconnecting peer counts as closed, and
    // any other state is closed without a signal.
    switch (info->getState()) {
    case StateEstablished:
    case StateInGame:
        reportPeerError(info, TimedOut);
        break;
    case StateDisconnecting:
        if (!PeerTable::isStranger(info)) {
            const int clientId = info->getClientId();
            Q_EMIT connectionClosed(clientId);
        }
        break;
    default:
        break;
    }
    if (self)
        closeIfCurrent(record, connId);
}

void ConnectionAbstract::updatePings()
{
    QList<int> clientIds;
    QList<int> pings;
    for (ConnectionInfo *info : table.establishedPeers()) {
        clientIds.append(info->getClientId());
        pings.append(info->getPing());
        const int state = info->getState();
        // Established and in-game peers hold unansweredPing until they answer, and all others hold
        // -1; the values sent are those from before this reset.
        info->setPing(state == StateEstablished || state == StateInGame ? unansweredPing : -1);
    }
    sendPinglist(false, clientIds, pings);
}

// --- disconnecting and closing ---

void ConnectionAbstract::disconnectClient(int clientId, bool immediately)
{
    if (clientId >= 0) {
        const int connId = connIdOfClient(clientId);
        ConnectionInfo *info = findConnection(connId);
        // An unknown client, or one already disconnecting, is left alone.
        if (!info || info->getState() == StateDisconnecting)
            return;
        // A record in StateNone keeps that state while it is closed.
        if (info->getState() != StateNone)
            info->setState(StateDisconnecting);
        sendDisconnectNotice(false, info->getClientId());
        closeConnection(connId);
        return;
    }
    // A negative clientId addresses every peer; immediately closes them all at once, and otherwise
    // they are asked to disconnect first.
    if (immediately) {
        closeAllConnections();
        return;
    }
    for (const auto *peers :
         {&table.establishedPeers(), &table.pendingPeers(), &table.probePeers()}) {
        for (ConnectionInfo *info : *peers) {
            if (info->getState() != StateNone)
                info->setState(StateDisconnecting);
        }
    }
    // forceDisconnect ends whatever is still open when the timer fires.
    forcedDisconnectTimer.start(timing.forcedDisconnect);
    sendDisconnectRequest(false);
}

void ConnectionAbstract::forceDisconnect()
{
    // Called before its time (a test, a tool), the timer must not fire again.
    forcedDisconnectTimer.stop();
    const QPointer<ConnectionAbstract> self(this); // the owner may delete the link in its slot
    // The mark holds the table's reset count and last serial, so that only records from before the
    // signal are closed and any the receiver opens survive.
    const LinkMark before = mark();
    Q_EMIT connectionClosed(-1);
    if (self)
        closeAllSince(before);
}

void ConnectionAbstract::closeIfCurrent(const QPointer<ConnectionInfo> &record, int connId)
{
    // The record must still exist and still be the one mapped to this id.
    if (record && findConnection(connId) == record.data())
        closeConnection(connId);
}

void ConnectionAbstract::closeAllSince(const LinkMark &before)
{
    if (table.resets() != before.resets)
        return; // the receiver closed everything itself
    if (table.lastSerial() == before.lastSerial) {
        // No record was added since the mark, so everything may close, and the table is reset as
        // well.
        closeAllConnections();
        return;
    }
    QList<int> old;
    for (const auto *peers :
         {&table.establishedPeers(), &table.pendingPeers(), &table.probePeers()}) {
        for (const ConnectionInfo *info : *peers) {
            // Records with a serial up to the mark existed before it.
            if (info->getSerial() <= before.lastSerial)
                old.append(info->getConnId());
        }
    }
    // The ids are collected first because closing changes the lists being walked.
    for (int id : std::as_const(old))
        closeConnection(id);
}

void ConnectionAbstract::closeConnection(int connId)
{
    bool wasEstablished = false;
    // take removes the record from whichever list holds it and reports whether it was established.
    ConnectionInfo *info = table.take(connId, &wasEstablished);
    if (!info)
        return;
    // Only established peers were counted in playerCount.
    if (wasEstablished)
        playerCount -= info->getPlayerCount();
    // The record goes at the next turn of the event loop; until then its
    // timers must not reach a later record that gets the same id.
    info->getTimeoutTimer()->stop();
    info->getResendTimer()->stop();
    // With its signals cut, a pending resend or timeout of the dying record cannot reach this
    // link.
    QObject::disconnect(info, nullptr, this, nullptr);
    info->deleteLater();
}

void ConnectionAbstract::closeAllConnections()
{
    forcedDisconnectTimer.stop();
    // The lists are copied because each close removes an entry from them.
    const QList<int> established = table.establishedIds();
    const QList<int> pending = table.pendingIds();
    const QList<int> probes = table.probeIds();
    for (int id : established)
        closeConnection(id);
    for (int id : pending)
        closeConnection(id);
    for (int id : probes)
        closeConnection(id);
    // Reset after closing: each close takes its peer's players off the count.
    table.restart();
    playerCount = 0;
    hasHost = false;
    hostConnId = -1;
    // With ownPlayerCount at -1, processConnected sends no hello.
    ownPlayerCount = -1;
}

// --- incoming ---

void ConnectionAbstract::processConnected(int connId)
{
    // A link without player data (master server, probes) says no hello.
    if (ownPlayerCount != -1)
        sendHello(true, connId, ownClientId, ownPlayerCount, serverId, password);
}

void ConnectionAbstract::processContent(int id, ConnectionMessage message)
{
    // Any message from a pending peer marks it as having spoken, before filtering.
    if (ConnectionInfo *peer = table.pending(id))
        peer->markSpoken();
    // A tag that this side never receives is dropped before it can count,
    // refresh or change anything.
    const MessageTag tag = Tags::fromText(message.getType());
    if (!dispatcher || !dispatcher->receives(tag))
        return;
    // Only established peers restart their activity timeout when content arrives.
    if (peerTimeouts) {
        if (ConnectionInfo *peer = table.established(id))
            peer->getTimeoutTimer()->start(timeout);
    }
    // A numbered message that fails the sequence check is neither dispatched nor looked up.
    if (message.getNumber() >= 0 && !checkSequence(id, message.getNumber()))
        return;

    // The sender is looked up as established, then pending, then probe; content from an id in none
    // of these lists is dropped.
    Sender sender;
    sender.info = table.established(id);
    sender.established = sender.info != nullptr;
    if (!sender.info)
        sender.info = table.pending(id);
    if (!sender.info) {
        sender.info = table.probe(id);
        sender.probe = sender.info != nullptr;
    }
    if (sender.info)
        dispatcher->dispatch(sender, tag, message.getData());
}

// --- the master exchange ---

void ConnectionAbstract::requestServerInfo(const QHostAddress &address, int port)
{
    // Without a dispatcher the request does nothing.
    if (dispatcher)
        dispatcher->requestServerInfo(address, port);
}

void ConnectionAbstract::probeNextServer()
{
    // Without a dispatcher no server is probed.
    if (dispatcher)
        dispatcher->probeNextServer();
}
