#ifndef BRIKWERK_CLIENT_GAMELINKS_H
#define BRIKWERK_CLIENT_GAMELINKS_H

#include <QHostAddress>
#include <QString>

class ConnectionInterface;
class QObject;

// The TCP and the UDP link to one game server and their hello sequence: the
// TCP hello first; once it is answered, the UDP hello carrying the client id
// of that answer, so that the server keys both links to the same player.
class GameLinks
{
public:
    enum class Step
    {
        Ignored, // not one of the two links, or both are up already
        TcpUp,   // the TCP answer came: the UDP hello is on its way
        UdpUp,   // the UDP answer came before the TCP one
        BothUp,
    };

    GameLinks(ConnectionInterface *tcp, ConnectionInterface *udp);

    ConnectionInterface *tcp() const { return tcpLink; }
    ConnectionInterface *udp() const { return udpLink; }

    // Starts the TCP hello; remembers the server for the UDP hello.
    void open(const QHostAddress &address, int port, int playerCount, int serverId,
              const QString &password);
    // A link reported its hello answer with the client id it was given.
    Step established(const QObject *link, int clientId, bool isAuthed);
    // What the TCP answer said: the own client id, and whether this is the
    // server's host link.
    int clientId() const { return tcpClientId; }
    bool isHost() const { return tcpAuthed; }

    // A game link is up when either hello was answered.
    bool isUp() const { return tcpEstablished || udpEstablished; }
    bool isTcpEstablished() const { return tcpEstablished; }
    bool isUdpEstablished() const { return udpEstablished; }

    // Closes both links at once (no connectionClosed follows).
    void closeAtOnce();
    // Asks the server to let this client go; each link closes by itself.
    void leave();

private:
    ConnectionInterface *tcpLink;
    ConnectionInterface *udpLink;
    QHostAddress address;
    int port = 0;
    int playerCount = 1;
    int serverId = -1;
    QString password;
    bool tcpEstablished = false;
    bool udpEstablished = false;
    int tcpClientId = -1;
    bool tcpAuthed = false;
};

#endif
