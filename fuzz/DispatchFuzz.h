#pragma once

// The script of the link targets and the checks that hold on every link.
//
// Script (see FuzzSupport.h): the first line holds settings (bits of its
// first byte, the player limit in its second). Every further line is
//   <step><target><rest>
// where target picks a forged peer: 'a'..'h' peers 0-7 of the first link,
// 'A'..'H' peers 0-7 of the second link (if the target has one). Peers
// 0-6 have addresses 127.0.0.10-13 (so some share an address); peer 7 is
// peer 0 again as an IPv4-mapped IPv6 address. Steps:
//   m  message from the peer, rest = "TAG HEAD BODY"
//   P  updatePings (server links)
//   T  the peer's timeout timer expires    R  its resend timer expires
//   F  the forced-disconnect timer expires (each only when running)
//   E  processSocketError  L  reportPacketLoss
//   K  closeConnection     W  toggle failing writes to the peer
//   D  disconnectClient(rest[0] - '1', immediately when rest[1] == '!')
//   O  an owner operation, rest = <operation letter><numbered '1'><client id digit + 1>
//   Q  one turn of the event loop (queued calls, deferred deletes)
//   S  (server) rest[0] % 80 strangers that never finish their hello

#include "FuzzLinks.h"

#include "ClientSession.h"
#include "network/MasterProtocol.h"
#include "network/MessageContent.h"

#include <QMetaMethod>
#include <QPointer>

#include <functional>

namespace fuzz {

constexpr int peerCount = 8;
constexpr int hostServerId = 777;
inline const QString linkPassword = QStringLiteral("pw");

struct Settings
{
    bool reactive = false;
    bool peerTimeouts = false;
    bool usePassword = false;
    bool hostHelloFirst = false;
    bool singleplayer = false;
    bool twoPlayers = false;
    bool noFixedAnswer = false; // client: the script answers the hello
    int maxPlayers = 4;

    explicit Settings(const QByteArray &line)
    {
        const auto bits = uint8_t(byteAt(line, 0));
        reactive = bits & 1;
        peerTimeouts = bits & 2;
        usePassword = bits & 4;
        hostHelloFirst = bits & 8;
        singleplayer = bits & 16;
        twoPlayers = bits & 32;
        noFixedAnswer = bits & 64;
        maxPlayers = line.size() > 1 ? uint8_t(line.at(1)) % 6 + 1 : 4;
    }
};

inline QHostAddress peerAddress(int peer)
{
    if (peer == 7)
        return QHostAddress(QStringLiteral("::ffff:127.0.0.10"));
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + peer % 4));
}

inline int peerPort(int peer)
{
    return peer == 7 ? 40000 : 40000 + peer;
}

struct Target
{
    int peer = 0;
    bool second = false;
};

inline Target targetOf(char c)
{
    return {(uint8_t(c) - 1) & 7, !(uint8_t(c) & 0x20)};
}

// A digit as an id: '0' is -1, '1' is 0 and so on.
inline int idOf(char c)
{
    return qBound(-1, int(uint8_t(c)) - '1', 7);
}

// The peers of a link that keeps one record per peer, as the socket links do:
// a peer that speaks again after its record closed comes as a new connection.
class FakePeers
{
public:
    int connId(FuzzFakeLink *link, int peer) const
    {
        const Entry &entry = entries[peer];
        if (entry.info && link->findConnection(entry.connId) == entry.info)
            return entry.connId;
        return -1;
    }

    int connectIncoming(FuzzFakeLink *link, int peer)
    {
        int id = connId(link, peer);
        if (id < 0) {
            id = link->addIncoming(peerAddress(peer), peerPort(peer));
            remember(link, peer, id);
        }
        return id;
    }

    void remember(FuzzFakeLink *link, int peer, int id)
    {
        entries[peer] = {id, link->findConnection(id)};
    }

private:
    struct Entry
    {
        int connId = -1;
        QPointer<ConnectionInfo> info;
    };
    Entry entries[peerCount];
};

inline int udpConnId(FuzzUdpLink *link, int peer)
{
    return link->findPeer(peerAddress(peer), peerPort(peer));
}

// Checks that hold on every link after every step.
template <typename Link> void checkTables(const Link *link, bool serverRole)
{
    const QList<ConnectionInfo *> established = link->establishedRecords();
    int players = 0;
    QList<int> clientIds;
    for (const ConnectionInfo *info : established) {
        players += info->getPlayerCount();
        FUZZ_CHECK(info->getState() >= StateEstablished);
        if (serverRole) {
            // A server's peers get their ids from its hello answers, each once.
            FUZZ_CHECK(info->getClientId() >= 0 &&
                       info->getClientId() < MessageContent::clientIdCount);
            FUZZ_CHECK(!clientIds.contains(info->getClientId()));
            clientIds.append(info->getClientId());
        }
    }
    FUZZ_CHECK(link->getPlayerCount() == players);
    FUZZ_CHECK(players >= 0 && players <= qMax(0, link->maxPlayerCount()));

    int strangers = 0;
    for (const ConnectionInfo *info : link->pendingRecords()) {
        if (!info->isOutgoing())
            ++strangers;
    }
    FUZZ_CHECK(strangers <= ConnectionAbstract::maxPendingPeers);
}

// Aborts when a link raises a signal that it must never raise.
class Tripwire : public QObject
{
    Q_OBJECT

public:
    void watch(ConnectionInterface *link, const std::function<bool(const QByteArray &)> &forbidden)
    {
        const QMetaObject &meta = ConnectionInterface::staticMetaObject;
        const QMetaMethod trip = metaObject()->method(metaObject()->indexOfSlot("trip()"));
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal && forbidden(method.name()))
                connect(link, method, this, trip);
        }
    }

public Q_SLOTS:
    void trip()
    {
        const QMetaMethod signal = sender()->metaObject()->method(senderSignalIndex());
        std::fprintf(stderr, "forbidden signal: %s\n", signal.methodSignature().constData());
        std::abort();
    }
};

// Game objects for the owner operations; the link only reads them.
struct OwnerBlocks
{
    OwnerBlocks()
    {
        for (int i = 0; i < 4; ++i)
            blocks.append(new GameBlock(i + 1, i % 6, i % 7, 50 * i, 100 * i, i % 4, 24));
    }
    ~OwnerBlocks() { qDeleteAll(blocks); }
    OwnerBlocks(const OwnerBlocks &) = delete;
    OwnerBlocks &operator=(const OwnerBlocks &) = delete;

    QList<GameBlock *> blocks;
};

// Replaces the last field of a server information with its right signature.
inline ConnectionMessage signedInfo(const ConnectionMessage &message)
{
    QStringList fields = message.getData().split(QLatin1Char(' '));
    const qsizetype n = fields.size();
    if (message.getType() != QLatin1String("SIN") || n < 8)
        return message;
    const QString version = fields.at(0) + QLatin1Char(' ') + fields.at(1);
    const QString name = fields.mid(6, n - 7).join(QLatin1Char(' '));
    fields[n - 1] = MasterProtocol::signature(version + fields.at(2) + fields.at(3) + fields.at(4) +
                                                  fields.at(5) + name,
                                              MasterProtocol::defaultSigningSuffix());
    return ConnectionMessage(message.getType(), fields.join(QLatin1Char(' ')), message.getNumber());
}

inline QByteArray snapshotField(int fieldsizeX)
{
    return QByteArray(fieldsizeX * 25 / 2, char(0x17));
}

} // namespace fuzz
