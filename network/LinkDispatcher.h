#pragma once

#include "network/ConnectionMessage.h"

#include <memory>

class ConnectionAbstract;
class QHostAddress;
class ConnectionInfo;

// What a link is for. Each role has a dispatcher of its own that acts only on
// the tags the role receives: a game server's link on the client tags
// (C...), a game client's link on the server tags (S...), a master or probe
// link on the master tags and SIN; BRES on the two game roles. Everything
// else is dropped before it can count, refresh or change anything: a player
// cannot speak as a server.
enum class LinkRole
{
    GameServer,
    GameClient,
    Master,
};

// Where the sender of a message was found.
struct Sender
{
    ConnectionInfo *info = nullptr;
    bool established = false; // in the established table
    bool probe = false;       // in the probe table
};

// Acts on the messages of one role, after the link has refreshed the peer's
// timeout, checked its number and found it. Raises the link's signals and
// uses its operations, with the parts of its role; keeps no peers of its own.
// The transports put their role's dispatcher into the link (roleDispatcher).
class LinkDispatcher
{
public:
    explicit LinkDispatcher(ConnectionAbstract &link) : link(link) {}
    virtual ~LinkDispatcher() = default;
    LinkDispatcher(const LinkDispatcher &) = delete;
    LinkDispatcher &operator=(const LinkDispatcher &) = delete;

    virtual bool receives(MessageTag tag) const = 0;
    virtual void dispatch(const Sender &sender, MessageTag tag, const QString &content) = 0;

    // The master role's probes (MasterDispatch); the other roles have none.
    virtual void requestServerInfo(const QHostAddress &, int) {}
    virtual void probeNextServer() {}
    // A probe of the list failed and has been closed.
    virtual void probeFailed(int) {}

protected:
    ConnectionAbstract &link;
};

// The dispatcher of a role, with the parts that role needs: GameServerDispatch
// (and its ServerInfoResponder), GameClientDispatch, MasterDispatch (and its
// MasterBrowser).
std::unique_ptr<LinkDispatcher> roleDispatcher(LinkRole role, ConnectionAbstract &link);
