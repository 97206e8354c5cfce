#include "network/ConnectionAbstract.h"

#include "model/GameConstants.h"
#include "network/FrameCodec.h"
#include "network/ServerData.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTime>

// The master-server exchange (CTS/MTS, CLS/MLS, SON/MON, SOF/MOF) and the
// server probe (CIN/SIN).

namespace {

// List probes open at a time.
constexpr int maxListProbes = 3;

QString letter(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// SON and SOF: version, game port, ranked letter, time of day, signature.
QString presenceContent(int port, bool ranked, const QString &suffix)
{
    const QString portText = QString::number(port);
    const QString rankedText = letter(ranked);
    const QString time = QTime::currentTime().toString(Qt::TextDate);
    const QString signature =
        MasterProtocol::signature(applicationVersion + portText + rankedText + time, suffix);
    return QStringList{applicationVersion, portText, rankedText, time, signature}.join(
        QLatin1Char(' '));
}

QString serverInfoContent(const QString &serverName, bool ranked, int players, int maxPlayers,
                          bool usePassword, const QString &suffix)
{
    const QString name = MasterProtocol::limitServerName(serverName);
    const QString rankedText = letter(ranked);
    const QString playersText = QString::number(players);
    const QString maxText = QString::number(maxPlayers);
    const QString passwordText = letter(usePassword);
    const QString signature = MasterProtocol::signature(
        applicationVersion + rankedText + playersText + maxText + passwordText + name, suffix);
    return QStringList{applicationVersion, rankedText, playersText, maxText,
                       passwordText,       name,       signature}
        .join(QLatin1Char(' '));
}

// The size of the smallest server-information request on the wire. Used as
// the request's size for the amplification bound: padding a request earns a
// sender nothing.
qint64 minimalRequestBytes()
{
    static const qint64 size =
        FrameCodec::encode(ConnectionMessage(QStringLiteral("CIN"), QStringLiteral("I"), -1))
            .size();
    return size;
}

// Master links are the peers of the pending table in state 2: the links
// opened by connectToMasterserver (and a single probe while it is open).
QList<int> masterLinks(const QHash<int, ConnectionInfo *> &pending)
{
    QList<int> ids;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it.value()->getState() == StateEstablished)
            ids.append(it.key());
    }
    return ids;
}

} // namespace

void ConnectionAbstract::requestServerInfo(const QHostAddress &address, int port)
{
    const int connId = connectToMasterserver(address, port);
    ConnectionInfo *info = findConnection(connId);
    // A single probe takes over: the rest of a list is no longer probed and
    // the open list probes can no longer make an entry.
    serverList.clear();
    probeAddresses.clear();
    if (!info)
        return;
    probeAddresses.insert(connId, MasterProtocol::addressPortText(address, port));
    info->setServerProbe(true);
    info->getPingClock().start();
    sendServerInfoRequest(true, connId);
}

void ConnectionAbstract::sendServerOnline(bool store, int port)
{
    const QString content = presenceContent(port, ranked, signingSuffix);
    for (const int connId : masterLinks(pendingTable)) {
        if (store)
            storeAndSend(connId, QStringLiteral("SON"), content);
        else
            sendContent(connId, false, QStringLiteral("SON"), content);
    }
}

void ConnectionAbstract::sendServerOffline(bool store, int port)
{
    const QString content = presenceContent(port, ranked, signingSuffix);
    for (const int connId : masterLinks(pendingTable)) {
        if (store)
            storeAndSend(connId, QStringLiteral("SOF"), content);
        else
            sendContent(connId, false, QStringLiteral("SOF"), content);
    }
}

void ConnectionAbstract::checkMasterserver(bool store)
{
    for (const int connId : masterLinks(pendingTable)) {
        if (store)
            storeAndSend(connId, QStringLiteral("CTS"), QStringLiteral("T"));
        else
            sendContent(connId, false, QStringLiteral("CTS"), QStringLiteral("T"));
    }
}

void ConnectionAbstract::requestServerlist(bool store)
{
    for (const int connId : masterLinks(pendingTable)) {
        if (store)
            storeAndSend(connId, QStringLiteral("CLS"), QStringLiteral("L"));
        else
            sendContent(connId, false, QStringLiteral("CLS"), QStringLiteral("L"));
    }
}

void ConnectionAbstract::sendServerInfoRequest(bool store, int connId)
{
    if (!findConnection(connId))
        return;
    if (store)
        storeAndSend(connId, QStringLiteral("CIN"), QStringLiteral("I"));
    else
        sendContent(connId, false, QStringLiteral("CIN"), QStringLiteral("I"));
}

void ConnectionAbstract::sendServerInfo(bool numbered, int connId)
{
    if (!findConnection(connId))
        return;
    sendContent(
        connId, numbered, QStringLiteral("SIN"),
        serverInfoContent(serverName, ranked, playerCount, maxPlayers, usePassword, signingSuffix));
}

void ConnectionAbstract::probeNextServer()
{
    while (!serverList.isEmpty()) {
        const QString entry = serverList.takeFirst();
        QHostAddress address;
        int port = 0;
        if (!MasterProtocol::parseAddressPort(entry, &address, &port))
            continue;
        const int connId = connectToMasterserver(address, port);
        ConnectionInfo *info = pendingTable.take(connId);
        if (!info)
            continue;
        probeAddresses.insert(connId, entry);
        probeTable.insert(connId, info);
        info->getPingClock().start();
        sendServerInfoRequest(true, connId);
        if (probeTable.size() >= maxListProbes)
            return;
    }
    // A probe that fails inside a write comes here from within a send call.
    emitSafely([this] { Q_EMIT masterserverResult(-1, MasterserverResult::ListExhausted); });
}

void ConnectionAbstract::processMasterContent(ConnectionInfo *info, MessageTag tag,
                                              const QString &content, bool inProbeTable)
{
    if (!info)
        return;
    switch (tag) {
    case MessageTag::MTS:
    case MessageTag::MLS:
    case MessageTag::MON:
    case MessageTag::MOF:
        // Master answers come from master links only: a probed game server
        // must not be able to feed the client a server list of its own.
        if (inProbeTable || info->isServerProbe())
            return;
        info->getResendTimer()->stop();
        if (tag == MessageTag::MTS) {
            Q_EMIT masterserverOnline(info->getClientId());
        } else if (tag == MessageTag::MLS) {
            const int clientId = info->getClientId();
            if (content.section(QLatin1Char(' '), 0, 0).isEmpty()) {
                Q_EMIT masterserverResult(clientId, MasterserverResult::NoServers);
                return;
            }
            const QPointer<ConnectionAbstract> self(this);
            Q_EMIT masterserverResult(clientId, MasterserverResult::ServersFound);
            if (!self)
                return;
            serverList = MasterProtocol::parseServerList(content);
            // With three list probes open, those that finish take the next
            // entries: a repeated list never opens more than three at a time.
            if (probeTable.size() < maxListProbes)
                probeNextServer();
        }
        return;
    case MessageTag::CIN:
        // Probes come as strangers. Answering a player's CIN would close its
        // record without a word to the owner, which keeps the seats while the
        // link hands the client id to the next hello.
        if (establishedTable.contains(info->getConnId()))
            return;
        info->getTimeoutTimer()->stop();
        answerServerInfoRequest(info);
        return;
    case MessageTag::SIN:
        processServerInfo(info, content.split(QLatin1Char(' ')), inProbeTable);
        return;
    default:
        return;
    }
}

void ConnectionAbstract::processServerInfo(ConnectionInfo *info, const QStringList &fields,
                                           bool inProbeTable)
{
    const qsizetype n = fields.size();
    if (!info || n < 8)
        return;
    const QString version = fields.at(0) + QLatin1Char(' ') + fields.at(1);
    // Fields 6 .. n-2: the name, rejoined with the spaces it was split at.
    const QString name = fields.mid(6, n - 7).join(QLatin1Char(' '));
    const QString expected = MasterProtocol::signature(
        version + fields.at(2) + fields.at(3) + fields.at(4) + fields.at(5) + name, signingSuffix);
    if (fields.at(n - 1) != expected)
        return; // the stored CIN keeps being repeated

    info->getResendTimer()->stop();
    const int connId = info->getConnId();

    QHostAddress address;
    int port = 0;
    const QString target = probeAddresses.value(connId);
    if (MasterProtocol::parseAddressPort(target, &address, &port)) {
        const QString addressText = target.left(target.lastIndexOf(QLatin1Char(':')));
        const int ping = info->getPingClock().isValid()
                             ? int(qMin<qint64>(info->getPingClock().elapsed(), 999999))
                             : unansweredPing;
        auto *entry =
            new ServerData(version, addressText, name, port, fields.at(2) == QLatin1String("T"),
                           fields.at(5) == QLatin1String("T"), fields.at(3).toInt(),
                           fields.at(4).toInt(), ping, QString(), this);
        // Nobody to take the entry over: do not let it pile up under the link.
        if (isSignalConnected(QMetaMethod::fromSignal(&ConnectionInterface::changedCNewServer))) {
            const QPointer<ConnectionAbstract> self(this);
            Q_EMIT changedCNewServer(info->getClientId(), entry);
            if (!self)
                return;
        } else {
            delete entry;
        }
    }

    // A receiver may have closed connections and opened new ones that reuse
    // this id: close only the record that answered.
    if (findConnection(connId) == info)
        closeConnection(connId);
    if (inProbeTable)
        probeNextServer();
}

void ConnectionAbstract::answerServerInfoRequest(ConnectionInfo *info)
{
    if (!info)
        return;
    const int connId = info->getConnId();
    info->getTimeoutTimer()->stop();

    const QString content =
        serverInfoContent(serverName, ranked, playerCount, maxPlayers, usePassword, signingSuffix);
    const qint64 replyBytes =
        FrameCodec::encode(ConnectionMessage(QStringLiteral("SIN"), content, -1)).size();
    // A peer that has said hello has shown it gets our answers; everyone else
    // is held to the amplification bound.
    const qint64 requestBytes =
        establishedTable.contains(connId) ? replyBytes : minimalRequestBytes();
    if (serverInfoLimiter.allow(peerAddress(info), requestBytes, replyBytes))
        sendServerInfo(false, connId);
    closeConnection(connId);
}
