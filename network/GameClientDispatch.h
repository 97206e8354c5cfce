#pragma once

#include "network/LinkDispatcher.h"

// A game client's link: the server tags. Takes the hello answer (a refusal
// becomes the link's error, an id the established link), follows the game's
// states (start, restart, snapshot, game over), reads the server's messages
// into the link's signals with the block and movement objects they carry,
// and ends the link when the server shuts down, confirms this side's leaving
// or kicks it.
class GameClientDispatch : public LinkDispatcher
{
public:
    using LinkDispatcher::LinkDispatcher;

    bool receives(MessageTag tag) const override;
    void dispatch(const Sender &sender, MessageTag tag, const QString &content) override;

private:
    void helloAnswer(ConnectionInfo *info, const QString &content);
    void snapshot(ConnectionInfo *info, const QString &content);
    void clientLeft(ConnectionInfo *info, const QString &content);
    // Raises a signal after which the whole link closes (what is left of it).
    void closeAfter(const std::function<void()> &signal);
};
