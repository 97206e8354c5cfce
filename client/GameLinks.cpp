/*
 * Drives the two links to one server through their hellos. open stores the server's data and
 * clears the link state, then starts only the TCP hello. established records each answer once and
 * sends the UDP hello with the client id from the TCP answer. Closing resets the flags; leaving
 * only asks the links to go.
 */
#include "client/GameLinks.h"

#include "network/ConnectionInterface.h"

GameLinks::GameLinks(ConnectionInterface *tcp, ConnectionInterface *udp)
    : tcpLink(tcp), udpLink(udp)
{}

void GameLinks::open(const QHostAddress &address, int port, int playerCount, int serverId,
                     const QString &password)
{
    this->address = address;
    this->port = port;
    this->playerCount = playerCount;
    this->serverId = serverId;
    this->password = password;
    // Cleared so that a second open starts as if no link was up.
    tcpEstablished = udpEstablished = false;
    tcpClientId = -1;
    tcpAuthed = false;
    // -1: the TCP hello carries no client id yet.
    tcpLink->connectToServer(address, port, playerCount, serverId, password, -1);
}

GameLinks::Step GameLinks::established(const QObject *link, int clientId, bool isAuthed)
{
    // Once both links are up, later reports change nothing.
    if (tcpEstablished && udpEstablished)
        return Step::Ignored;
    if (link == tcpLink && !tcpEstablished) {
        tcpEstablished = true;
        tcpClientId = clientId;
        tcpAuthed = isAuthed;
        // When UDP answered already, no second UDP hello is sent and the result is BothUp.
        if (!udpEstablished) {
            udpLink->connectToServer(address, port, playerCount, serverId, password, clientId);
            return Step::TcpUp;
        }
    } else if (link == udpLink && !udpEstablished) {
        udpEstablished = true;
    } else {
        return Step::Ignored;
    }
    return tcpEstablished && udpEstablished ? Step::BothUp : Step::UdpUp;
}

void GameLinks::closeAtOnce()
{
    tcpLink->disconnectClient(-1, true);
    udpLink->disconnectClient(-1, true);
    tcpEstablished = udpEstablished = false;
}

void GameLinks::leave()
{
    tcpLink->disconnectClient(-1, false);
    udpLink->disconnectClient(-1, false);
}
