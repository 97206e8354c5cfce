#pragma once

// A scripted game client of the loss soak, keeping its own picture of the
// game: the suite's TestClient, with a script. A player drops every block it
// is given, after moving it sideways by a few columns drawn from its seed; a
// watcher joins a running game as a spectator and builds its picture from
// the snapshot.

#include "FieldPicture.h"
#include "TestClient.h"

#include <QRandomGenerator>
#include <QTimer>

class SoakClient : public QObject
{
public:
    enum class Role
    {
        Player,
        Watcher
    };

    struct Figures
    {
        int packetLossReports = 0; // resend requests asked for by the picture
        int tailRequests = 0;      // resend requests for a lost end of game
        int lostEnds = 0;          // games whose end on UDP had to be asked for
        int movementLists = 0;     // SMVE received
        int blocksPlanned = 0;     // blocks this player moved and dropped
    };

    // tickMs: the server's tick, which the script keeps pace with.
    SoakClient(Role role, const QString &name, quint32 seed, int tickMs = 20,
               QObject *parent = nullptr);
    ~SoakClient() override;

    // Opens the TCP link to tcpPort; once it is answered, the UDP link to
    // udpPort (a relay's or the server's own).
    void join(quint16 tcpPort, quint16 udpPort);
    bool isJoined() const { return client.isJoined(); }
    void announce(int status);
    void leave();
    bool hasLeft() const { return left; }

    // A new game's start countdown reached this client (TCP).
    int startsSeen() const { return starts; }
    // Play began (the final count on TCP).
    bool isPlaying() const { return playing; }
    // Game over on TCP and, with its numbered messages all in, on UDP.
    bool gameOverTcp() const { return overTcp; }
    bool gameOverUdp() const { return overUdp; }
    // A snapshot arrived on the UDP link.
    bool hasSnapshot() const { return snapshotUdp; }
    // Field text of the snapshot on each link (they must be the same).
    QByteArray snapshotFieldTcp() const { return fieldTcp; }
    QByteArray snapshotFieldUdp() const { return fieldUdp; }

    int getClientId() const { return client.clientId; }
    int getSlot() const { return slot; }
    const QString &getName() const { return name; }
    // Client ids listed in the last player list.
    QList<int> listedIds() const
    {
        return client.lists.isEmpty() ? QList<int>() : client.lists.last().ids;
    }
    // Their statuses, in the same order.
    QList<int> listedStatus() const
    {
        return client.lists.isEmpty() ? QList<int>() : client.lists.last().status;
    }
    const QList<int> &linkErrors() const { return client.errors; }
    // The server closed a link (it let this client go).
    bool linkClosed() const { return client.closed; }
    const Figures &figures() const { return counts; }
    // Where its script and links stand, for a failure message.
    QString describe() const;

    FieldPicture picture;

private:
    void hookGame(ConnectionInterface *link, bool udpLink);
    void plan(int blockId);
    void sendInput();
    void requestTail();

    Role role;
    QString name;
    int tick;
    QRandomGenerator random;
    support::TestClient client;
    QTimer inputTimer;
    QTimer tailTimer;
    int slot = -1;
    bool left = false;
    bool playing = false;
    bool overTcp = false;
    bool overUdp = false;
    bool snapshotUdp = false;
    bool endAsked = false;
    int starts = 0;
    QByteArray fieldTcp;
    QByteArray fieldUdp;
    QList<int> counters = QList<int>(10, 0);
    int handledBlock = -1;
    int nextBlock = -1;   // this player's waiting block
    int lastOnField = -1; // the last new block announced on the field
    int firstBlock = -1;  // this player's falling block at the start
    Figures counts;
};
