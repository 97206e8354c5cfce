#pragma once

// The one game client of the test suite, made of the project's own links as
// the game program opens them: a TCP link to the server and, once its hello
// is answered, a UDP link (to the server's port, or a relay's) whose hello
// repeats the client id it got. It says who its local players are, sends
// their input counters and chat, and leaves; it records what tests look at:
// the player lists, chat, kicks, leavings, the start countdown, restarts and
// the links' errors and closes. Tests, the loss soak and the tools hook
// further signals of its two links themselves. What it says is its
// ClientSession's.

#include "ClientSession.h"

#include "network/ConnectionSocketAbstract.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>

namespace support {

struct PlayerList
{
    QList<int> ids;
    QStringList names;
    QList<int> colors;
    QList<int> status;
};

class TestClient : public QObject, public ClientSession
{
public:
    TestClient();

    // Opens the TCP link to tcpPort; once it is answered, the UDP link to
    // udpPort (0: the same port). Returns at once.
    void open(int tcpPort, int udpPort = 0, int players = 1,
              const QString &typedPassword = QString(), int ownServerId = -1);
    // Opens both links and waits: true when both hellos were answered.
    bool join(int serverPort, int players = 1, const QString &typedPassword = QString(),
              int ownServerId = -1);
    bool isJoined() const { return tcpUp && udpUp; }

    // A player message for one local player; the absent second one goes
    // with an empty name, an automatic colour and status 0.
    void announce(const QString &name, int status, int color = -1);
    // Two local players (splitscreen).
    void announce(const QStringList &names, const QList<int> &colors, const QList<int> &status);
    // The ten input counters, five per local player, unnumbered on UDP.
    void sendInput(const QList<int> &counters);
    void chat(int playerNr, const QString &text);
    // Asks the server to let both links go.
    void leave();

    bool waitForList(const std::function<bool(const PlayerList &)> &accept, int timeoutMs = 5000);

    ConnectionSocketTcp tcp;
    ConnectionSocketUdp udp;
    int port = 0;
    QHostAddress serverAddress{QHostAddress::LocalHost};
    int udpPort = 0; // where the UDP link goes (a relay's port); 0: the server's
    bool host = false;
    bool tcpUp = false;
    bool udpUp = false;
    QList<PlayerList> lists;
    QList<QPair<int, QString>> chats;
    QList<int> kicks;
    QList<int> udpKicks;
    QList<int> left;
    QList<int> countdowns;
    QList<int> restarts;
    QList<int> errors;
    bool closed = false; // a link was let go (the server's doing, or after leave())
};

} // namespace support
