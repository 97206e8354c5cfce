// A game server's two links as the server sets them up: the stream link (one
// record per player connection) and the datagram link, whose hellos may only
// claim a client id that the stream link gave to the same IP address. Forged
// peers say hello first (three players on each link), then the script runs
// (see DispatchFuzz.h; targets 'a'..'h' the stream link, 'A'..'H' the
// datagram link). With the reactive setting an owner answers the signals the
// way the server does, from inside the signal.
//
// Checks: besides checkTables, every signal about a player names the client
// id of the peer that sent the message (and a host-only request comes from
// the host); a peer without a hello answer is only ever sent hello answers,
// resend requests and server information; no client-side signal is raised.

#include "DispatchFuzz.h"

namespace MC = MessageContent;
using namespace fuzz;

namespace {

class ServerHarness
{
public:
    // Both links share the player limit, singleplayer flag, host server id and password, so a
    // peer's hello is judged the same way on each. Each link then has its watchers attached before
    // any peer speaks.
    explicit ServerHarness(const Settings &settings) : settings(settings)
    {
        stream = new FuzzFakeLink(QStringLiteral("fuzz"), settings.maxPlayers,
                                  settings.singleplayer, false, settings.peerTimeouts, hostServerId,
                                  settings.usePassword, linkPassword, LinkRole::GameServer);
        datagram = new FuzzUdpLink(QStringLiteral("fuzz"), settings.maxPlayers,
                                   settings.singleplayer, false, true, hostServerId,
                                   settings.usePassword, linkPassword, LinkRole::GameServer);
        FuzzFakeLink *tcp = stream;
        // A datagram hello passes only if the stream link reports players for that client id at
        // that address. The lambda holds a raw pointer to the stream link, which is why the
        // destructor deletes the datagram link first.
        datagram->setClientIdCheck([tcp](int clientId, const QHostAddress &address) {
            return tcp->playersOfClient(clientId, address);
        });
        stream->setHostHelloFirst(settings.hostHelloFirst);
        datagram->setHostHelloFirst(settings.hostHelloFirst);
        watch(stream);
        watch(datagram);
    }

    ~ServerHarness()
    {
        // Nothing that the links left queued reaches the owner once they are gone.
        QObject::disconnect(stream, nullptr, &context, nullptr);
        QObject::disconnect(datagram, nullptr, &context, nullptr);
        // Dropping events posted to context matters here because the error handler is queued;
        // without this, a queued call could run after the links are deleted.
        QCoreApplication::removePostedEvents(&context);
        delete datagram;
        delete stream;
        settle();
    }

    ServerHarness(const ServerHarness &) = delete;
    ServerHarness &operator=(const ServerHarness &) = delete;

    // Each forged client says what a game client says: its hello on the
    // stream link, then on the datagram link with the client id it got.
    void sayHellos()
    {
        // Peer 0 sends the host server id and becomes the host. Peers 1 and 2 send 0, and peer 1
        // announces two players when twoPlayers is set.
        support::ClientSession sessions[3];
        for (int peer = 0; peer < 3; ++peer) {
            support::ClientSession &session = sessions[peer];
            session.playerCount = settings.twoPlayers && peer == 1 ? 2 : 1;
            session.serverId = peer == 0 ? hostServerId : 0;
            session.password = settings.usePassword ? linkPassword : QString();
            deliver({peer, false}, hello(session.streamHello()));
        }
        // Datagram hellos are sent only after all three stream hellos, so each peer reuses the
        // client id the stream link actually gave it. A peer whose stream record is missing falls
        // back to its peer index.
        for (int peer = 0; peer < 3; ++peer) {
            const ConnectionInfo *info = stream->findConnection(peers.connId(stream, peer));
            sessions[peer].clientId = info ? info->getClientId() : peer;
            deliver({peer, true}, hello(sessions[peer].datagramHello()));
        }
        checkAll();
    }

    void step(const QByteArray &line)
    {
        if (line.size() < 2)
            return;
        // Byte 1 chooses the peer and the link, 'a'..'h' for the stream link and 'A'..'H' for the
        // datagram link; arguments start at byte 2.
        const Target target = targetOf(line.at(1));
        const QByteArray rest = line.mid(2);
        ConnectionAbstract *link = linkOf(target);
        const int connId = connIdOf(target);
        switch (line.at(0)) {
        case 'm':
            if (const auto message = messageOfLine(rest))
                deliver(target, *message);
            break;
        case 'P':
            link->updatePings();
            break;
        case 'T':
            // The expire calls go to the concrete fake types because they are not part of
            // ConnectionAbstract, so each branch picks its link explicitly.
            if (target.second)
                datagram->expireTimeout(connId);
            else
                stream->expireTimeout(connId);
            break;
        case 'R':
            if (target.second)
                datagram->expireResend(connId);
            else
                stream->expireResend(connId);
            break;
        case 'E':
            link->processSocketError(connId, QAbstractSocket::RemoteHostClosedError);
            break;
        case 'F':
            if (target.second)
                datagram->expireForcedDisconnect();
            else
                stream->expireForcedDisconnect();
            break;
        case 'L':
            link->reportPacketLoss();
            break;
        case 'K':
            link->closeConnection(connId);
            break;
        case 'W': {
            QSet<int> &failing = target.second ? datagram->wire.failing : stream->wire.failing;
            // Toggles the failing state for this peer's conn id on the chosen link; a repeated 'W'
            // restores writes.
            if (!failing.remove(connId))
                failing.insert(connId);
            break;
        }
        case 'D':
            link->disconnectClient(idOf(byteAt(rest, 0)), byteAt(rest, 1) == '!');
            break;
        case 'O':
            ownerOperation(link, connId, rest);
            break;
        case 'S':
            flood(target, uint8_t(byteAt(rest, 0)) % 80);
            break;
        case 'Q':
            settle();
            break;
        default:
            break;
        }
        checkAll();
    }

    void finish()
    {
        settle();
        checkAll();
    }

private:
    static ConnectionMessage hello(const MC::Hello &content)
    {
        // Wraps hello content in an unnumbered (-1) "CHI" message.
        return ConnectionMessage(QStringLiteral("CHI"), MC::writeHello(content), -1);
    }

    ConnectionAbstract *linkOf(Target target) const
    {
        return target.second ? static_cast<ConnectionAbstract *>(datagram) : stream;
    }

    int connIdOf(Target target) const
    {
        // Datagram conn ids come from udpConnId() and stream ids from the fake peer table; either
        // may name no record after the peer is gone.
        return target.second ? udpConnId(datagram, target.peer) : peers.connId(stream, target.peer);
    }

    // Records which peer and link are delivering, so signal handlers raised synchronously inside
    // processMessage can look up the sender. Clearing currentLink afterwards makes signals raised
    // outside a delivery have no sender.
    void deliver(Target target, const ConnectionMessage &message)
    {
        current = target;
        currentLink = linkOf(target);
        if (target.second) {
            datagram->processMessage(0, peerAddress(target.peer), peerPort(target.peer), message);
        } else {
            // A stream message first gets an incoming connection for the peer from
            // connectIncoming(); datagrams always arrive on conn id 0 and are told apart only by
            // address and port.
            const int connId = peers.connectIncoming(stream, target.peer);
            stream->processMessage(connId, peerAddress(target.peer), peerPort(target.peer),
                                   message);
        }
        currentLink = nullptr;
    }

    // Strangers from addresses of their own that never finish their hello.
    void flood(Target target, int count)
    {
        // The body "x" is not a valid hello, so none of these strangers ever becomes established,
        // and the write check limits what they may be sent.
        const ConnectionMessage junk(QStringLiteral("CHI"), QStringLiteral("x"), -1);
        for (int i = 0; i < count; ++i) {
            const QHostAddress address(QStringLiteral("127.0.1.%1").arg(i));
            const int port = 50000 + i;
            if (target.second) {
                datagram->processMessage(0, address, port, junk);
            } else {
                const int connId = stream->addIncoming(address, port);
                stream->processMessage(connId, address, port, junk);
            }
        }
    }

    // The record of the peer whose message is being processed on this link.
    ConnectionInfo *sender(const ConnectionAbstract *link) const
    {
        // Null when the signal comes from a link other than the delivering one, or when no
        // delivery is under way.
        if (link != currentLink)
            return nullptr;
        return linkOf(current)->findConnection(connIdOf(current));
    }

    // The client id must be in range. On the delivering link the sender's record must exist and
    // carry that id; a signal with no sender record is accepted only from the other link or
    // outside a delivery.
    void checkSender(const ConnectionAbstract *link, int clientId)
    {
        FUZZ_CHECK(clientId >= 0 && clientId < MC::clientIdCount);
        if (const ConnectionInfo *info = sender(link))
            FUZZ_CHECK(info->getClientId() == clientId);
        else
            FUZZ_CHECK(link != currentLink);
    }

    // Adds that the sending record is the link's host connection, for requests only the host may
    // make.
    void checkFromHost(const ConnectionAbstract *link, int clientId)
    {
        checkSender(link, clientId);
        if (const ConnectionInfo *info = sender(link))
            FUZZ_CHECK(info->getConnId() ==
                       static_cast<const ConnectionAbstract *>(link)->getHostConnId());
    }

    template <typename Link> void watch(Link *link)
    {
        // Before a connection is established, the link may only write hello answers, resend
        // requests and server information to it.
        const auto allowedToStrangers = [link](int connId, const ConnectionMessage &message) {
            if (link->isEstablished(connId))
                return;
            const QString type = message.getType();
            FUZZ_CHECK(type == QLatin1String("SHI") || type == QLatin1String("BRES") ||
                       type == QLatin1String("SIN"));
        };
        link->wire.onWrite = allowedToStrangers;

        QObject::connect(link, &ConnectionInterface::changedSPlayers, &context,
                         [this, link](int clientId, const QStringList &names,
                                      const QList<int> &colors, const QList<int> &status) {
                             checkSender(link, clientId);
                             FUZZ_CHECK(names.size() == MC::localPlayerCount &&
                                        colors.size() == MC::localPlayerCount &&
                                        status.size() == MC::localPlayerCount);
                         });
        QObject::connect(link, &ConnectionInterface::changedSMessage, &context,
                         [this, link](int clientId, int playerNr, const QString &text) {
                             checkSender(link, clientId);
                             FUZZ_CHECK(playerNr >= 0 && playerNr < MC::localPlayerCount);
                             FUZZ_CHECK(text.size() <= MC::maxChatLength);
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerStart, &context,
                         [this, link](int clientId) {
                             checkFromHost(link, clientId);
                             // In reactive mode a start is answered at once on both links,
                             // numbered, with width 24 and a countdown of 3, while still inside
                             // the signal.
                             if (settings.reactive) {
                                 stream->sendGameStart(true, clientId, 24, 3);
                                 datagram->sendGameStart(true, clientId, 24, 3);
                             }
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerRestart, &context,
                         [this, link](int clientId) {
                             checkFromHost(link, clientId);
                             if (settings.reactive) {
                                 stream->sendGameRestart(true, -1);
                                 datagram->sendGameRestart(true, -1);
                             }
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerInput, &context,
                         [this, link](int clientId, const QList<int> &input) {
                             checkSender(link, clientId);
                             FUZZ_CHECK(input.size() == MC::inputCounterCount);
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerPause, &context,
                         [this, link](int clientId) {
                             checkSender(link, clientId);
                             if (settings.reactive)
                                 stream->sendGamePause(true, clientId, -1);
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerDisconnect, &context,
                         [this, link](int clientId) {
                             checkSender(link, clientId);
                             if (settings.reactive)
                                 disconnectPlayer(clientId);
                         });
        QObject::connect(link, &ConnectionInterface::changedSPlayerKick, &context,
                         [this, link](int connId, int kicked) {
                             FUZZ_CHECK(kicked >= 0 && kicked < MC::clientIdCount);
                             // When the sender is known, the kick's connId must be the sender's
                             // own and the host's connection.
                             if (const ConnectionInfo *info = sender(link)) {
                                 FUZZ_CHECK(info->getConnId() == connId);
                                 FUZZ_CHECK(connId == link->getHostConnId());
                             }
                             // A reactive kick announces the kicked id on both links before
                             // removing that player from both.
                             if (settings.reactive) {
                                 stream->sendKickNotice(true, kicked);
                                 datagram->sendKickNotice(true, kicked);
                                 disconnectPlayer(kicked);
                             }
                         });
        // The server hears of errors through a queued connection.
        QObject::connect(
            link, &ConnectionInterface::errorOccured, &context,
            [this](int clientId, ConnectionInterface::ConnectionError) {
                // Negative client ids, which name no player, are not disconnected.
                if (settings.reactive && clientId >= 0)
                    disconnectPlayer(clientId);
            },
            Qt::QueuedConnection);
        QObject::connect(link, &ConnectionInterface::serverShutdown, &context, [this](int) {
            if (settings.reactive) {
                stream->disconnectClient(-1, true);
                datagram->disconnectClient(-1, true);
            }
        });

        // A server link acts on no server or master message.
        tripwire.watch(link, [](const QByteArray &name) {
            // The predicate names the signals that must never fire on a server link: any name
            // starting with changedC or masterserver, and connectionEstablished.
            return name.startsWith("changedC") || name.startsWith("masterserver") ||
                   name == "connectionEstablished";
        });
    }

    // Removes the player from both links, since a client holds the same id on each.
    void disconnectPlayer(int clientId)
    {
        stream->disconnectClient(clientId, false);
        datagram->disconnectClient(clientId, false);
    }

    void ownerOperation(ConnectionAbstract *link, int connId, const QByteArray &rest)
    {
        const bool numbered = byteAt(rest, 1) == '1';
        const int clientId = idOf(byteAt(rest, 2));
        switch (byteAt(rest, 0)) {
        case 'a':
            // Field width follows the id: client id 0 gives 24 and client id 1 gives 36.
            link->sendGameStart(numbered, clientId, 12 * (clientId + 2), 3);
            break;
        case 'b':
            link->sendGameRestart(numbered, clientId);
            break;
        case 'c':
            link->sendGameOver(numbered, 1234, 7, QStringLiteral("00:03:10"));
            break;
        case 'd':
            link->relayChatMessage(numbered, clientId, QString::fromUtf8(rest.mid(3)));
            break;
        case 'e':
            // The four lists have lengths 4, 2, 2 and 3 and contain -1 and -10, so the sender must
            // cope with lists that do not line up.
            link->sendPlayerlist(numbered, {0, 1, -1, 3},
                                 {QStringLiteral("ann"), QStringLiteral("bob")}, {1, -10},
                                 {0, 1, 2});
            break;
        case 'f':
            link->sendKickNotice(numbered, clientId);
            break;
        case 'g':
            link->sendGameState(numbered, clientId, 24, false, 50, QStringLiteral("00:01:00"),
                                snapshotField(24), blocks.blocks);
            break;
        case 'h':
            link->sendMoveBlocks(numbered, blocks.blocks, {1, 2, 3, 4, 5});
            break;
        case 'i':
            // QList::value() returns nullptr when the masked index (0 to 3) is past the end, so a
            // null block can reach sendNewBlock.
            link->sendNewBlock(numbered, blocks.blocks.value(clientId & 3));
            break;
        case 'j':
            link->sendMergeBlocks(numbered, blocks.blocks);
            break;
        case 'k':
            link->sendGamePause(numbered, clientId, 2);
            break;
        case 'l':
            // The server information is addressed to the target peer's conn id, which may be -1 or
            // stale.
            link->sendServerInfo(numbered, connId);
            break;
        case 'm':
            link->sendPinglist(numbered, {0, 1}, {20, 999});
            break;
        default:
            break;
        }
    }

    void checkAll()
    {
        // Both links are checked after each step, because an action on one link can change the
        // other through the reactive handlers or the client id check.
        checkTables(stream, true);
        checkTables(datagram, true);
    }

    Settings settings;
    FuzzFakeLink *stream = nullptr;
    FuzzUdpLink *datagram = nullptr;
    FakePeers peers;
    // The target of the most recent delivery; it is only trusted while currentLink is set.
    Target current;
    ConnectionAbstract *currentLink = nullptr;
    QObject context;
    Tripwire tripwire;
    OwnerBlocks blocks;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = scriptLines(data, size);
    // The settings line is read before the links exist, and all hellos are said before the first
    // script line runs.
    ServerHarness harness(Settings(lines.value(0)));
    harness.sayHellos();
    for (qsizetype i = 1; i < lines.size(); ++i)
        harness.step(lines.at(i));
    harness.finish();
    return 0;
}
