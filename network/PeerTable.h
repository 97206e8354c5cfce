#pragma once

#include "network/ConnectionInfo.h"

#include <QHash>
#include <QList>

// The peers of one link in the three tables of the protocol: every new record
// is filed as pending (the links to the master server stay there, in state
// 2); a peer whose hello exchange is done is established; the probes of a
// master server's list have a table of their own. Hands out connection ids
// and serials, and knows which stranger (a peer that came to us and has no
// client id yet) to let go first. It indexes the records; the link owns them.
class PeerTable
{
public:
    // Looked up in the established, then the pending, then the probe table.
    ConnectionInfo *find(int connId) const;
    ConnectionInfo *established(int connId) const { return establishedTable.value(connId); }
    ConnectionInfo *pending(int connId) const { return pendingTable.value(connId); }
    ConnectionInfo *probe(int connId) const { return probeTable.value(connId); }
    bool isEstablished(int connId) const { return establishedTable.contains(connId); }
    bool isPending(int connId) const { return pendingTable.contains(connId); }
    bool isProbe(int connId) const { return probeTable.contains(connId); }
    int establishedCount() const { return int(establishedTable.size()); }
    int pendingCount() const { return int(pendingTable.size()); }
    int probeCount() const { return int(probeTable.size()); }
    int size() const { return establishedCount() + pendingCount() + probeCount(); }

    // The records of each table (in the hash's order) and their ids: a copy,
    // so that a walk may close peers on its way.
    const QHash<int, ConnectionInfo *> &establishedPeers() const { return establishedTable; }
    const QHash<int, ConnectionInfo *> &pendingPeers() const { return pendingTable; }
    const QHash<int, ConnectionInfo *> &probePeers() const { return probeTable; }
    QList<int> establishedIds() const { return establishedTable.keys(); }
    QList<int> pendingIds() const { return pendingTable.keys(); }
    QList<int> probeIds() const { return probeTable.keys(); }

    // The first established peer (in table order) that carries this client
    // id: its connection id (-1 if none) and its serial (0 if none).
    int connIdOfClient(int clientId) const;
    quint64 serialOfClient(int clientId) const;
    // The links to the master server (and a single probe while it is open):
    // the pending peers in state 2.
    QList<int> masterLinks() const;

    // Files a new record as pending and gives it the next serial.
    void addPending(ConnectionInfo *info);
    // Pending to established, state 2; false when the record is not pending.
    bool establish(ConnectionInfo *info);
    // Pending to the probe table; false when the record is not pending.
    bool makeProbe(ConnectionInfo *info);
    // Takes a record out of whichever table holds it; null when none does.
    ConnectionInfo *take(int connId, bool *wasEstablished = nullptr);

    // The next free connection id: 0 .. INT_MAX, never negative; after
    // INT_MAX the count starts at 0 again and passes over the ids in use.
    int allocateConnId();
    int getNextConnId() const { return nextConnId; }
    void setNextConnId(int value) { nextConnId = value; }
    // The tables are empty again: ids start from 0, and the reset is counted.
    void restart();
    // Serials are never reused: they tell a record from a later one that got
    // the same connection id. Resets count how often the link started over.
    quint64 lastSerial() const { return serials; }
    quint64 resets() const { return resetCount; }

    // A peer that came to us and has no client id yet.
    static bool isStranger(const ConnectionInfo *info);
    // A peer that has sent nothing at all, not even part of a frame.
    static bool isSilent(const ConnectionInfo *info);
    // The pending peers that came to us (of that source, if one is given;
    // never `except`), and the one to let go first: the oldest silent one,
    // else the oldest; null if there is none.
    int strangerCount(const QString &source, int except) const;
    ConnectionInfo *strangerToEvict(const QString &source, int except) const;

private:
    QHash<int, ConnectionInfo *> establishedTable;
    QHash<int, ConnectionInfo *> pendingTable;
    QHash<int, ConnectionInfo *> probeTable;
    int nextConnId = 0;
    quint64 serials = 0;
    quint64 resetCount = 0;
};
