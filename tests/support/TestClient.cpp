/*
 * Builds the suite's client from two ConnectionSocket links and records what arrives on them.
 * open() stores the target ports and options and opens only the TCP stream. When the TCP hello is
 * answered, its handler stores the client id and host flag, then opens the UDP link to udpPort or,
 * when that is 0, to the TCP port. join() waits until both links are up or any error occurs.
 * Sending goes through ClientSession on the matching link: announcements on TCP, input and chat on
 * UDP, and leaving on both.
 */
#include "TestClient.h"

#include "Waiting.h"

namespace support {

// Both links take the client peer timeout from a default Timing; they differ only in the sixth
// constructor argument, false for TCP and true for UDP.
TestClient::TestClient()
    : tcp(QString(), 4, false, false, 0, false, -1, false, QString(), Timing().clientPeerTimeout,
          LinkRole::GameClient, this),
      udp(QString(), 4, false, false, 0, true, -1, false, QString(), Timing().clientPeerTimeout,
          LinkRole::GameClient, this)
{
    // The UDP link is opened only here, because its hello carries the id that the TCP link
    // returned.
    connect(&tcp, &ConnectionInterface::connectionEstablished, this, [this](int id, bool authed) {
        clientId = id;
        host = authed;
        tcpUp = true;
        openDatagram(udp, serverAddress, udpPort > 0 ? udpPort : port);
    });
    connect(&udp, &ConnectionInterface::connectionEstablished, this,
            [this](int, bool) { udpUp = true; });
    // Every player list is appended, so lists.last() is the current one.
    connect(&tcp, &ConnectionInterface::changedCPlayerlist, this,
            [this](QList<int> ids, QStringList names, QList<int> colors, QList<int> status) {
                lists.append({ids, names, colors, status});
            });
    // Chat is recorded from UDP and kicks from each link separately; leavings, countdowns and
    // restarts come from TCP only.
    connect(&udp, &ConnectionInterface::changedCMessage, this,
            [this](int playerId, QString message) {
                chats.append({playerId, message});
            });
    connect(&tcp, &ConnectionInterface::changedCPlayerKick, this,
            [this](int id) { kicks.append(id); });
    connect(&udp, &ConnectionInterface::changedCPlayerKick, this,
            [this](int id) { udpKicks.append(id); });
    connect(&tcp, &ConnectionInterface::changedCPlayerDisconnect, this,
            [this](int id) { left.append(id); });
    connect(&tcp, &ConnectionInterface::changedCGameStart, this,
            [this](int, int, int countDown) { countdowns.append(countDown); });
    connect(&tcp, &ConnectionInterface::changedCGameRestart, this,
            [this](int id) { restarts.append(id); });
    // Errors and closes from either link go into shared records, so these alone do not show which
    // link failed.
    for (ConnectionInterface *link :
         {static_cast<ConnectionInterface *>(&tcp), static_cast<ConnectionInterface *>(&udp)}) {
        connect(
            link, &ConnectionInterface::errorOccured, this,
            [this](int, ConnectionInterface::ConnectionError error) { errors.append(int(error)); });
        connect(link, &ConnectionInterface::connectionClosed, this, [this] { closed = true; });
    }
}

void TestClient::open(int tcpPort, int udpTarget, int players, const QString &typedPassword,
                      int ownServerId)
{
    port = tcpPort;
    udpPort = udpTarget;
    playerCount = players;
    serverId = ownServerId;
    password = carried(typedPassword);
    // Only TCP opens here; UDP follows from the connectionEstablished handler.
    openStream(tcp, serverAddress, port);
}

bool TestClient::join(int serverPort, int players, const QString &typedPassword, int ownServerId)
{
    // Passes on the stored udpPort, so a relay port set beforehand still applies.
    open(serverPort, udpPort, players, typedPassword, ownServerId);
    // The wait stops early on any recorded error, and errors is not cleared here, so an earlier
    // error ends it at once. The final isJoined() turns an error or a timeout into false.
    return waitUntil([this] { return isJoined() || !errors.isEmpty(); }) && isJoined();
}

void TestClient::announce(const QString &name, int status, int color)
{
    ClientSession::announce(tcp, name, status, color);
}

void TestClient::announce(const QStringList &names, const QList<int> &colors,
                          const QList<int> &status)
{
    ClientSession::announce(tcp, names, colors, status);
}

void TestClient::sendInput(const QList<int> &counters)
{
    ClientSession::sendInput(udp, counters);
}

void TestClient::chat(int playerNr, const QString &text)
{
    ClientSession::chat(udp, playerNr, text);
}

// Both links are asked to leave; closed is set when either link is let go.
void TestClient::leave()
{
    ClientSession::leave(tcp);
    ClientSession::leave(udp);
}

// Only the newest list is tested on each poll, so a list that matched but was already replaced
// does not count.
bool TestClient::waitForList(const std::function<bool(const PlayerList &)> &accept, int timeoutMs)
{
    return waitUntil([&] { return !lists.isEmpty() && accept(lists.last()); }, timeoutMs);
}

} // namespace support
