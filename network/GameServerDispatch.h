#pragma once

#include "network/LinkDispatcher.h"
#include "network/ServerInfoResponder.h"

// A game server's link: the client tags. Runs the server's side of the hello
// (the protocol's tests in their order, then the link's HelloRules), lets
// only the host link start, restart and kick, reads the players' messages
// into the link's signals, handles a client's leaving (the host's ends the
// server) and hands server-information requests to the responder.
class GameServerDispatch : public LinkDispatcher
{
public:
    explicit GameServerDispatch(ConnectionAbstract &link) : LinkDispatcher(link), responder(link) {}

    bool receives(MessageTag tag) const override;
    void dispatch(const Sender &sender, MessageTag tag, const QString &content) override;

private:
    // A hello from a new peer: refused with its answer and closed, or
    // admitted with a client id.
    void acceptHello(ConnectionInfo *info, const QString &content);
    // The lowest client id that no established peer holds (nor the owner,
    // for what is left of a connection that has gone); -1 when none is free.
    int freeClientId() const;
    void clientLeaving(ConnectionInfo *info);

    ServerInfoResponder responder;
};
