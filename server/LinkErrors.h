#pragma once

#include <QHash>

// The errors of the player links, handled a turn of the event loop after
// they are raised (a failed write inside a tick or a snapshot reports at
// once, while the tick holds the mutex that the disconnect takes). Until its
// error is handled a client id stays held; and an error is dropped when its
// client id has come to name another connection meanwhile: connections are
// told apart by the serial of their record.
class LinkErrors
{
public:
    // An error raised for this client id (-1: the link's own).
    void raise(int clientId)
    {
        if (clientId >= 0)
            ++pending[clientId];
    }
    // The error is handled now: whether it is about the connection that holds
    // the id now (reported 0: the link's own failure; current 0: nobody).
    bool settle(int clientId, quint64 reported, quint64 current)
    {
        if (clientId >= 0 && --pending[clientId] <= 0)
            pending.remove(clientId);
        return reported == 0 || current == 0 || current == reported;
    }
    // An error of this client id is raised and not yet handled.
    bool holds(int clientId) const { return pending.contains(clientId); }

private:
    QHash<int, int> pending;
};
