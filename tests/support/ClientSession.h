#pragma once

// What a game client says on its way into a game and while it plays, over
// whatever links carry it: the hello on the stream link (no client id yet),
// the hello on the datagram link that repeats the client id the first one
// got, its local players, their input counters, chat and leaving. The
// suite's TestClient says it through real links on loopback; the link fuzz
// targets say it through socketless links, or forge it as the messages a
// client's peers would send. Core headers only, so that those targets can
// use it without Qt Test.

#include "network/ConnectionInterface.h"
#include "network/MessageContent.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace support {

struct ClientSession
{
    int playerCount = 1;
    // The hosting client's own server id; -1 for a guest.
    int serverId = -1;
    // As the links carry it (see carried()).
    QString password;
    // Given by the answer to the stream link's hello.
    int clientId = -1;

    // A password as the game program hands it to its links: 'P' before what
    // the player typed, so that an empty one still says that it is there.
    static QString carried(const QString &typed) { return QLatin1Char('P') + typed; }

    MessageContent::Hello streamHello() const { return {-1, playerCount, serverId, password}; }
    MessageContent::Hello datagramHello() const
    {
        return {clientId, playerCount, serverId, password};
    }

    // Open the links, each saying its hello; the connection id, as the
    // link's connectToServer gives it.
    int openStream(ConnectionInterface &link, const QHostAddress &address, int port) const
    {
        return link.connectToServer(address, port, playerCount, serverId, password, -1);
    }
    int openDatagram(ConnectionInterface &link, const QHostAddress &address, int port) const
    {
        return link.connectToServer(address, port, playerCount, serverId, password, clientId);
    }

    // The two local players (the second with an empty name when absent).
    static void announce(ConnectionInterface &stream, const QStringList &names,
                         const QList<int> &colors, const QList<int> &status, bool numbered = true)
    {
        stream.sendPlayers(numbered, names, colors, status);
    }
    // One local player: the absent second goes with an automatic colour and
    // status 0.
    static void announce(ConnectionInterface &stream, const QString &name, int status,
                         int color = -1)
    {
        announce(stream, {name, QString()}, {color, -1}, {status, 0});
    }
    // The ten input counters, five per local player; unnumbered on the
    // datagram link in a game.
    static void sendInput(ConnectionInterface &datagram, const QList<int> &counters,
                          bool numbered = false)
    {
        datagram.sendInput(numbered, counters);
    }
    static void chat(ConnectionInterface &link, int playerNr, const QString &text,
                     bool numbered = true)
    {
        link.sendChatMessage(numbered, playerNr, text);
    }
    // Asks the server to let the link go.
    static void leave(ConnectionInterface &link) { link.disconnectClient(-1, false); }
};

} // namespace support
