#include "network/ConnectionAbstract.h"

#include "network/SocketAbstract.h"

#include <QPointer>
#include <algorithm>
#include <limits>

ConnectionAbstract::ConnectionAbstract(const QString &serverName, int maxPlayers, bool singleplayer,
                                       bool ranked, int pingInterval, bool peerTimeouts,
                                       int serverId, bool usePassword, const QString &password,
                                       int timeout, LinkRole role, QObject *parent)
    : ConnectionInterface(serverName, maxPlayers, singleplayer, ranked, pingInterval, peerTimeouts,
                          serverId, usePassword, password, timeout, parent),
      role(role)
{
    forcedDisconnectTimer.setSingleShot(true);
    connect(&pingTimer, &QTimer::timeout, this, &ConnectionAbstract::updatePings);
    connect(&forcedDisconnectTimer, &QTimer::timeout, this, &ConnectionAbstract::forceDisconnect);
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

// --- tables ---

ConnectionInfo *ConnectionAbstract::registerConnection(int connId)
{
    auto *info = new ConnectionInfo(connId, this);
    info->setSerial(++lastSerial);
    pendingTable.insert(connId, info);
    connect(info, &ConnectionInfo::gotResend, this, &ConnectionAbstract::resendMessage);
    connect(info, &ConnectionInfo::gotTimeout, this, &ConnectionAbstract::processTimeout);
    return info;
}

ConnectionInfo *ConnectionAbstract::findConnection(int connId) const
{
    if (ConnectionInfo *info = establishedTable.value(connId))
        return info;
    if (ConnectionInfo *info = pendingTable.value(connId))
        return info;
    return probeTable.value(connId);
}

int ConnectionAbstract::connIdOfClient(int clientId) const
{
    for (auto it = establishedTable.cbegin(); it != establishedTable.cend(); ++it) {
        if (it.value()->getClientId() == clientId)
            return it.key();
    }
    return -1;
}

void ConnectionAbstract::datagramHelloArrived(int clientId)
{
    if (ConnectionInfo *info = establishedTable.value(connIdOfClient(clientId))) {
        if (!peerTimeouts)
            info->getTimeoutTimer()->stop();
    }
}

quint64 ConnectionAbstract::serialOfClient(int clientId) const
{
    const ConnectionInfo *info = establishedTable.value(connIdOfClient(clientId));
    return info ? info->getSerial() : 0;
}

int ConnectionAbstract::playersOfClient(int clientId, const QHostAddress &address) const
{
    const QHostAddress wanted = normalizedAddress(address);
    for (const ConnectionInfo *info : establishedTable) {
        if (info->getClientId() == clientId && normalizedAddress(peerAddress(info)) == wanted)
            return info->getPlayerCount();
    }
    return -1;
}

void ConnectionAbstract::establish(ConnectionInfo *info)
{
    const int connId = info->getConnId();
    if (pendingTable.value(connId) != info)
        return;
    pendingTable.remove(connId);
    establishedTable.insert(connId, info);
    info->setState(StateEstablished);
}

bool ConnectionAbstract::isSilent(const ConnectionInfo *info)
{
    if (info->hasSpoken())
        return false;
    const SocketAbstract *socket = info->getSocket();
    return !socket || socket->bytesReceived() == 0;
}

const QString &ConnectionAbstract::sourceOf(ConnectionInfo *info)
{
    if (info->getSource().isEmpty())
        info->setSource(sourceKey(peerAddress(info)));
    return info->getSource();
}

ConnectionInfo *ConnectionAbstract::strangerToEvict(const QString &source, int except)
{
    // Serials, not ids, tell the age: ids may have wrapped.
    ConnectionInfo *oldest = nullptr;
    ConnectionInfo *oldestSilent = nullptr;
    for (ConnectionInfo *info : std::as_const(pendingTable)) {
        if (info->isOutgoing() || info->getConnId() == except)
            continue;
        if (!source.isEmpty() && sourceOf(info) != source)
            continue;
        if (!oldest || info->getSerial() < oldest->getSerial())
            oldest = info;
        if (isSilent(info) && (!oldestSilent || info->getSerial() < oldestSilent->getSerial()))
            oldestSilent = info;
    }
    return oldestSilent ? oldestSilent : oldest;
}

void ConnectionAbstract::limitPendingPeers(const QHostAddress &address, int except)
{
    // Too few for either bound: the usual case costs nothing.
    if (pendingTable.size() < std::min(maxPendingPerSource, maxPendingPeers))
        return;
    const QString source = sourceKey(address);
    int strangers = 0;
    int ofSource = 0;
    for (ConnectionInfo *info : std::as_const(pendingTable)) {
        if (info->isOutgoing() || info->getConnId() == except)
            continue;
        ++strangers;
        if (sourceOf(info) == source)
            ++ofSource;
    }
    for (; ofSource >= maxPendingPerSource; --ofSource, --strangers) {
        ConnectionInfo *victim = strangerToEvict(source, except);
        if (!victim)
            break;
        discardConnection(victim->getConnId());
    }
    for (; strangers >= maxPendingPeers; --strangers) {
        ConnectionInfo *victim = strangerToEvict(QString(), except);
        if (!victim)
            break;
        discardConnection(victim->getConnId());
    }
}

bool ConnectionAbstract::evictOneStranger()
{
    ConnectionInfo *victim = strangerToEvict(QString(), -1);
    if (!victim)
        return false;
    discardConnection(victim->getConnId());
    return true;
}

int ConnectionAbstract::allocateConnId()
{
    for (;;) {
        const int id = std::max(0, nextConnId);
        nextConnId = id == std::numeric_limits<int>::max() ? 0 : id + 1;
        if (!findConnection(id))
            return id;
    }
}

// --- sending ---

void ConnectionAbstract::sendContent(int connId, bool numbered, const QString &type,
                                     const QString &content)
{
    if (connId < 0)
        return;
    ++sendDepth;
    transmitMessage(connId, numbered, type, content);
    --sendDepth;
}

void ConnectionAbstract::sendToAll(bool numbered, const QString &type, const QString &content)
{
    ++sendDepth;
    // A failed write may close a peer on the way: walk a copy of the ids.
    const QList<int> ids = establishedTable.keys();
    for (int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (!info)
            continue;
        info->getPingClock().restart();
        transmitMessage(id, numbered, type, content);
    }
    --sendDepth;
}

void ConnectionAbstract::sendToEstablished(bool numbered, const QString &type,
                                           const QString &content,
                                           std::initializer_list<int> states)
{
    if (states.size() == 0) {
        sendToAll(numbered, type, content);
        return;
    }
    const QList<int> ids = establishedTable.keys();
    for (int id : ids) {
        ConnectionInfo *info = establishedTable.value(id);
        if (info && std::find(states.begin(), states.end(), info->getState()) != states.end())
            sendContent(id, numbered, type, content);
    }
}

void ConnectionAbstract::storeAndSend(int connId, const QString &type, const QString &content)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    info->setLastMessage(ConnectionMessage(type, content, -1));
    info->getResendTimer()->start(timing.resendInterval);
    sendContent(connId, false, type, content);
}

void ConnectionAbstract::reportPacketLoss()
{
    const QList<int> ids = establishedTable.keys();
    for (int id : ids) {
        if (ConnectionInfo *info = establishedTable.value(id))
            sendResendRequest(false, id, info->getReceiveSequence());
    }
}

// --- numbering ---

bool ConnectionAbstract::checkSequence(int connId, int number)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return false;
    if (number < 0)
        return true;
    const qint64 expected = qint64(info->getReceiveSequence()) + 1;
    if (number == expected) {
        info->incReceiveSequence();
        return true;
    }
    if (number < expected)
        return false;
    if (number - expected >= ConnectionInfo::maxSentMessages) {
        reportPeerError(info, PacketLoss);
        return false;
    }
    // A gap the peer can still fill: ask for everything after the last
    // message counted; this one comes again with the resend.
    sendResendRequest(false, connId, info->getReceiveSequence());
    return false;
}

void ConnectionAbstract::serveResendRequest(int connId, int number)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    const qint64 missing = qint64(info->getSendSequence()) - number;
    if (missing <= 0)
        return;
    const QList<ConnectionMessage> sent = info->getSentMessages();
    if (missing > ConnectionInfo::maxSentMessages || missing > sent.size()) {
        reportPeerError(info, PacketLoss);
        return;
    }
    for (qsizetype i = sent.size() - missing; i < sent.size(); ++i) {
        if (findConnection(connId) != info)
            return;
        retransmit(connId, sent.at(i));
    }
}

// --- errors ---

bool ConnectionAbstract::isStranger(const ConnectionInfo *info)
{
    return !info->isOutgoing() && info->getClientId() < 0;
}

void ConnectionAbstract::emitSafely(std::function<void()> signal)
{
    if (sendDepth > 0)
        QMetaObject::invokeMethod(this, std::move(signal), Qt::QueuedConnection);
    else
        signal();
}

void ConnectionAbstract::reportPeerError(ConnectionInfo *info, ConnectionError error)
{
    if (isStranger(info)) {
        // Whatever a stranger does wrong ends only its own pending record.
        closeConnection(info->getConnId());
        return;
    }
    emitPeerError(info->getClientId(), info->getSerial(), error);
}

void ConnectionAbstract::emitPeerError(int clientId, quint64 serial, ConnectionError error)
{
    emitSafely([this, clientId, serial, error] {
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
    if (isStranger(info))
        return;
    const int clientId = info->getClientId();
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

// --- timers ---

void ConnectionAbstract::resendMessage(int connId)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // Nothing stored: nothing to repeat.
    if (Tags::fromText(info->getLastMessage().getType()) == MessageTag::Undefined) {
        info->getResendTimer()->stop();
        return;
    }
    if (info->getResendCount() > maxResends) {
        if (probeTable.contains(connId)) {
            closeConnection(connId);
            probeAddresses.remove(connId);
            probeNextServer();
        } else {
            // The owner may delete the link in its slot, or reset it.
            const QPointer<ConnectionAbstract> self(this);
            const QPointer<ConnectionInfo> record(info);
            reportPeerError(info, ConnectionLost);
            if (self)
                closeIfCurrent(record, connId);
        }
        return;
    }
    info->incResendCount();
    retransmit(connId, info->getLastMessage());
}

void ConnectionAbstract::processTimeout(int connId)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    if (probeTable.contains(connId)) {
        closeConnection(connId);
        probeAddresses.remove(connId);
        probeNextServer();
        return;
    }
    // The owner may delete the link in its slot, or reset it.
    const QPointer<ConnectionAbstract> self(this);
    const QPointer<ConnectionInfo> record(info);
    switch (info->getState()) {
    case StateEstablished:
    case StateInGame:
        reportPeerError(info, TimedOut);
        break;
    case StateDisconnecting:
        if (!isStranger(info)) {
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
    for (ConnectionInfo *info : std::as_const(establishedTable)) {
        clientIds.append(info->getClientId());
        pings.append(info->getPing());
        const int state = info->getState();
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
        if (!info || info->getState() == StateDisconnecting)
            return;
        if (info->getState() != StateNone)
            info->setState(StateDisconnecting);
        sendDisconnectNotice(false, info->getClientId());
        closeConnection(connId);
        return;
    }
    if (immediately) {
        closeAllConnections();
        return;
    }
    for (const auto *table : {&establishedTable, &pendingTable, &probeTable}) {
        for (ConnectionInfo *info : *table) {
            if (info->getState() != StateNone)
                info->setState(StateDisconnecting);
        }
    }
    forcedDisconnectTimer.start(timing.forcedDisconnect);
    sendDisconnectRequest(false);
}

void ConnectionAbstract::forceDisconnect()
{
    const QPointer<ConnectionAbstract> self(this); // the owner may delete the link in its slot
    const LinkMark before = mark();
    Q_EMIT connectionClosed(-1);
    if (self)
        closeAllSince(before);
}

void ConnectionAbstract::closeIfCurrent(const QPointer<ConnectionInfo> &record, int connId)
{
    if (record && findConnection(connId) == record.data())
        closeConnection(connId);
}

void ConnectionAbstract::closeAllSince(const LinkMark &before)
{
    if (resetCount != before.resets)
        return; // the receiver closed everything itself
    if (lastSerial == before.lastSerial) {
        closeAllConnections();
        return;
    }
    QList<int> old;
    for (const auto *table : {&establishedTable, &pendingTable, &probeTable}) {
        for (const ConnectionInfo *info : *table) {
            if (info->getSerial() <= before.lastSerial)
                old.append(info->getConnId());
        }
    }
    for (int id : std::as_const(old))
        closeConnection(id);
}

void ConnectionAbstract::closeConnection(int connId)
{
    ConnectionInfo *info = nullptr;
    if ((info = establishedTable.take(connId))) {
        playerCount -= info->getPlayerCount();
    } else if (!(info = pendingTable.take(connId)) && !(info = probeTable.take(connId))) {
        return;
    }
    // The record goes at the next turn of the event loop; until then its
    // timers must not reach a later record that gets the same id.
    info->getTimeoutTimer()->stop();
    info->getResendTimer()->stop();
    QObject::disconnect(info, nullptr, this, nullptr);
    info->deleteLater();
}

void ConnectionAbstract::closeAllConnections()
{
    ++resetCount;
    forcedDisconnectTimer.stop();
    const QList<int> established = establishedTable.keys();
    const QList<int> pending = pendingTable.keys();
    const QList<int> probes = probeTable.keys();
    for (int id : established)
        closeConnection(id);
    for (int id : pending)
        closeConnection(id);
    for (int id : probes)
        closeConnection(id);
    // Reset after closing: each close takes its peer's players off the count.
    nextConnId = 0;
    playerCount = 0;
    hasHost = false;
    hostConnId = -1;
    ownPlayerCount = -1;
}

ConnectionMessage ConnectionAbstract::outgoingMessage(ConnectionInfo *info, bool numbered,
                                                      const QString &type, const QString &content)
{
    if (!numbered)
        return ConnectionMessage(type, content, -1);
    const ConnectionMessage message(type, content, info->incSendSequence());
    info->addSentMessage(message);
    return message;
}
