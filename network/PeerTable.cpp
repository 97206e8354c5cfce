/*
 * Keeps the link's peer records in three hashes keyed by connection id (pending, established and
 * probe) and moves each record between them. addPending files a record with a fresh serial,
 * establish or makeProbe moves it out of pending, and take removes it from whichever table holds
 * it. Connection ids come from a wrapping counter that skips ids still filed, and the eviction
 * choice among incoming pending peers is made by serial.
 */
#include "network/PeerTable.h"

#include "network/SocketAbstract.h"

#include <algorithm>
#include <limits>

ConnectionInfo *PeerTable::find(int connId) const
{
    if (ConnectionInfo *info = establishedTable.value(connId))
        return info;
    if (ConnectionInfo *info = pendingTable.value(connId))
        return info;
    return probeTable.value(connId);
}

// Only established records are scanned. If two of them share a client id, which one is found
// depends on the hash order.
int PeerTable::connIdOfClient(int clientId) const
{
    for (auto it = establishedTable.cbegin(); it != establishedTable.cend(); ++it) {
        if (it.value()->getClientId() == clientId)
            return it.key();
    }
    return -1;
}

quint64 PeerTable::serialOfClient(int clientId) const
{
    // When no peer carries the client id, the lookup uses -1, an id that allocateConnId never
    // hands out.
    const ConnectionInfo *info = establishedTable.value(connIdOfClient(clientId));
    return info ? info->getSerial() : 0;
}

QList<int> PeerTable::masterLinks() const
{
    QList<int> ids;
    for (auto it = pendingTable.cbegin(); it != pendingTable.cend(); ++it) {
        if (it.value()->getState() == StateEstablished)
            ids.append(it.key());
    }
    return ids;
}

void PeerTable::addPending(ConnectionInfo *info)
{
    // The increment comes first, so the first serial is 1 and 0 is left to mean "none".
    info->setSerial(++serials);
    pendingTable.insert(info->getConnId(), info);
}

bool PeerTable::establish(ConnectionInfo *info)
{
    const int connId = info->getConnId();
    // The pointer is compared, not just the id, so another record filed under the same id is left
    // in place and false is returned.
    if (pendingTable.value(connId) != info)
        return false;
    pendingTable.remove(connId);
    establishedTable.insert(connId, info);
    info->setState(StateEstablished);
    return true;
}

bool PeerTable::makeProbe(ConnectionInfo *info)
{
    const int connId = info->getConnId();
    if (pendingTable.value(connId) != info)
        return false;
    pendingTable.remove(connId);
    probeTable.insert(connId, info);
    return true;
}

ConnectionInfo *PeerTable::take(int connId, bool *wasEstablished)
{
    ConnectionInfo *info = establishedTable.take(connId);
    // This reports the established table only; it is set before the other tables are searched.
    if (wasEstablished)
        *wasEstablished = info != nullptr;
    if (!info)
        info = pendingTable.take(connId);
    if (!info)
        info = probeTable.take(connId);
    return info;
}

int PeerTable::allocateConnId()
{
    for (;;) {
        // A negative value set through setNextConnId is raised to 0. At INT_MAX that id is tried
        // and the counter goes back to 0.
        const int id = std::max(0, nextConnId);
        nextConnId = id == std::numeric_limits<int>::max() ? 0 : id + 1;
        if (!find(id))
            return id;
    }
}

void PeerTable::restart()
{
    // Only the counter and the id start change here; serials keep rising, so later records still
    // differ from earlier ones.
    ++resetCount;
    nextConnId = 0;
}

bool PeerTable::isStranger(const ConnectionInfo *info)
{
    return !info->isOutgoing() && info->getClientId() < 0;
}

bool PeerTable::isSilent(const ConnectionInfo *info)
{
    if (info->hasSpoken())
        return false;
    const SocketAbstract *socket = info->getSocket();
    // A record with no socket counts as silent too.
    return !socket || socket->bytesReceived() == 0;
}

int PeerTable::strangerCount(const QString &source, int except) const
{
    int count = 0;
    // Every incoming pending record counts, whatever its client id; an empty source matches all
    // sources.
    for (const ConnectionInfo *info : pendingTable) {
        if (!info->isOutgoing() && info->getConnId() != except &&
            (source.isEmpty() || info->getSource() == source))
            ++count;
    }
    return count;
}

ConnectionInfo *PeerTable::strangerToEvict(const QString &source, int except) const
{
    // Serials, not ids, tell the age: ids may have wrapped.
    ConnectionInfo *oldest = nullptr;
    ConnectionInfo *oldestSilent = nullptr;
    for (ConnectionInfo *info : pendingTable) {
        if (info->isOutgoing() || info->getConnId() == except)
            continue;
        if (!source.isEmpty() && info->getSource() != source)
            continue;
        if (!oldest || info->getSerial() < oldest->getSerial())
            oldest = info;
        if (isSilent(info) && (!oldestSilent || info->getSerial() < oldestSilent->getSerial()))
            oldestSilent = info;
    }
    // A silent peer is chosen before any that has spoken, even a younger one.
    return oldestSilent ? oldestSilent : oldest;
}
