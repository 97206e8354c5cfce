#pragma once

// The game client's logic (the Client, without a window) on three socketless
// links that the script feeds, for the client targets.
//
// Script (see FuzzSupport.h): a first line of settings, then one step per
// line, <step><target><rest>, where the target names a peer of the Client:
//   t  the game server on the TCP link     u  the game server on the UDP link
//   m  the master server                   s  the latest single probe (a join)
//   0-9  an open probe of the master server's list (counted modulo)
// each the record that the Client opened last for it. Steps:
//   M  message from the peer, rest = "TAG HEAD BODY" (when the settings ask
//      for it, made right where a fuzzer can hardly hit: the signature of a
//      SIN content, the field of a snapshot)
//   O  the peer's socket connected (the hello goes out)
//   T  its timeout timer expires    R  its resend timer expires (if running)
//   E  processSocketError           K  closeConnection
//   W  toggle failing writes to it  F  its link's forced-disconnect timer
//   Q  one turn of the event loop (queued calls, deferred deletes)
// Any other step is the target's own (what its GUI asks of the Client).

#include "DispatchFuzz.h"

#include "client/Client.h"
#include "client/GameLinks.h"
#include "client/HostJoin.h"
#include "client/JoinAddress.h"
#include "model/GameConstants.h"
#include "network/MessageContent.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// The Client shows its inside to a class of this name (its tests have one
// too); each fuzz program has its own.
class ClientInspector
{
public:
    static const ClientSession &session(const Client &client) { return client.session; }
    static const GameLinks &links(const Client &client) { return *client.links; }
    static const HostJoin &hostJoin(const Client &client) { return *client.hostJoin; }
    static void setSplitscreen(Client &client, bool value) { client.session.splitscreen = value; }

    // What the Client does once a join's probe was answered.
    static void connectTo(Client &client, const QHostAddress &address, int port)
    {
        client.hostJoin->serverAddress = address;
        client.hostJoin->serverPort = port;
        client.hostJoin->serverId = -1;
        client.hostJoin->connectPassword = QString();
        client.connectToServer(address, port, -1, QString());
    }
};

namespace fuzz {

inline const QHostAddress clientMasterAddress(QStringLiteral("127.0.0.1"));
constexpr int clientMasterPort = 27900;

// The folder of the Client's files: a masterserver.ini that names the
// master server by address (no name lookup), no settings.ini, and the
// highscore.dat that game overs write.
inline QString clientDirectory()
{
    static QTemporaryDir *dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir;
        FUZZ_CHECK(dir->isValid());
        QSettings ini(dir->filePath(QStringLiteral("masterserver.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Master/General/Address"), clientMasterAddress.toString());
        ini.setValue(QStringLiteral("Master/General/Port"), clientMasterPort);
        ini.sync();
        FUZZ_CHECK(ini.status() == QSettings::NoError);
    }
    return dir->path();
}

inline QString highscorePath()
{
    return QDir(clientDirectory()).filePath(highscoreFile);
}

// A text the join menu may hand over without a name lookup (the event loop
// that would answer one never runs).
inline bool joinableWithoutLookup(const QString &text)
{
    if (text == QLatin1String("USEOLDONE"))
        return true;
    const JoinAddress target = JoinAddress::parse(text);
    return target.host.isEmpty() || !target.portValid || !QHostAddress(target.host).isNull();
}

// A snapshot (SCST) with a field that fits its width: each byte two cells
// of 1-7 (others taken modulo 7), as many bytes as the width needs.
inline ConnectionMessage fittedSnapshot(const ConnectionMessage &message)
{
    QStringList fields = message.getData().split(QLatin1Char(' '));
    bool ok = false;
    const int width = fields.value(0).toInt(&ok);
    if (fields.size() < 5 || !ok || !MessageContent::isFieldWidth(width))
        return message;
    const QByteArray field = fields.at(4).toLatin1();
    const auto cell = [](int value) { return value >= 1 && value <= 7 ? value : value % 7 + 1; };
    QByteArray cells(width * fieldRows / 2, '\0');
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const auto byte = uint8_t(i < field.size() ? field.at(i) : 0x77);
        cells[i] = char(cell(byte >> 4) << 4 | cell(byte & 0x0f));
    }
    fields[4] = QString::fromLatin1(cells);
    return ConnectionMessage(message.getType(), fields.join(QLatin1Char(' ')), message.getNumber());
}

// What a fuzzer can hardly hit, made right: the signature of server
// information, the field of a snapshot.
inline ConnectionMessage fitted(const ConnectionMessage &message)
{
    if (message.getType() == QLatin1String("SCST"))
        return fittedSnapshot(message);
    return signedInfo(message);
}

// One of the Client's links: it remembers the last game server connection
// and the last single probe the Client opened on it.
class ClientLink : public FuzzFakeLink
{
public:
    ClientLink(LinkRole role, bool peerTimeouts)
        : FuzzFakeLink(QString(), 4, false, false, peerTimeouts, -1, false, QString(), role)
    {}

    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override
    {
        const int id =
            FuzzFakeLink::connectToServer(address, port, playerCount, serverId, password, clientId);
        server = {id, findConnection(id)};
        ++serverConnects;
        return id;
    }

    void requestServerInfo(const QHostAddress &address, int port) override
    {
        const int id = getNextConnId();
        FuzzFakeLink::requestServerInfo(address, port);
        single = {id, findConnection(id)};
    }

    int serverConnId() const { return live(server); }
    int serverConnectCount() const { return serverConnects; }
    int singleConnId() const { return live(single); }
    // The master server's record: the latest one that is no probe.
    int masterConnId() const
    {
        int id = -1;
        for (const ConnectionInfo *info : establishedRecords() + pendingRecords()) {
            if (!info->isServerProbe())
                id = qMax(id, info->getConnId());
        }
        return id;
    }
    int listProbeConnId(int index) const
    {
        const QList<int> ids = probeIds();
        return ids.isEmpty() ? -1 : ids.at(index % ids.size());
    }

private:
    struct Opened
    {
        int connId = -1;
        QPointer<ConnectionInfo> info;
    };
    // Ids start again at 0 after a reset: a record counts while it is filed.
    int live(const Opened &opened) const
    {
        return opened.info && findConnection(opened.connId) == opened.info ? opened.connId : -1;
    }

    Opened server;
    Opened single;
    int serverConnects = 0;
};

// A Client on three ClientLinks in the shared folder; the steps of the
// links. The target connects the Client's signals to its checks.
class ClientHarness
{
public:
    // repair: messages of the script are made right (see fitted()).
    explicit ClientHarness(bool repair) : repair(repair)
    {
        QFile::remove(highscorePath());
        ClientEnvironment env;
        env.directory = clientDirectory();
        env.linkFactory = [this](ClientEnvironment::LinkKind kind, QObject *parent) {
            using Kind = ClientEnvironment::LinkKind;
            ClientLink *link = nullptr;
            switch (kind) {
            case Kind::GameTcp:
                link = tcp = new ClientLink(LinkRole::GameClient, false);
                break;
            case Kind::GameUdp:
                link = udp = new ClientLink(LinkRole::GameClient, true);
                break;
            case Kind::Master:
                link = master = new ClientLink(LinkRole::Master, false);
                break;
            }
            link->setParent(parent);
            return link;
        };
        env.quit = [this](int code) {
            // Only the player ends the program, never a peer.
            FUZZ_CHECK(endRequested);
            FUZZ_CHECK(code == 0);
            ++quits;
        };
        env.now = [] { return QDateTime(QDate(2024, 5, 17), QTime(21, 4, 9)); };
        client = new Client(env);
        FUZZ_CHECK(tcp && udp && master);
        watchWires();
    }

    ~ClientHarness()
    {
        QObject::disconnect(client, nullptr, &context, nullptr);
        QCoreApplication::removePostedEvents(&context);
        delete client;
        settle();
        QFile::remove(highscorePath());
    }

    ClientHarness(const ClientHarness &) = delete;
    ClientHarness &operator=(const ClientHarness &) = delete;

    const ClientSession &session() const { return ClientInspector::session(*client); }
    const HostJoin &hostJoin() const { return ClientInspector::hostJoin(*client); }

    // The link steps; false for a step that is not one of them.
    bool linkStep(const QByteArray &line)
    {
        const char target = byteAt(line, 1);
        ClientLink *link = linkOf(target);
        const int connId = connIdOf(target);
        switch (byteAt(line, 0)) {
        case 'M':
            if (connId >= 0) {
                if (auto message = messageOfLine(line.mid(2))) {
                    if (repair)
                        message = fitted(*message);
                    link->processMessage(connId, peerAddress(0), peerPort(0), *message);
                }
            }
            return true;
        case 'O':
            if (connId >= 0)
                link->processConnected(connId);
            return true;
        case 'T':
            link->expireTimeout(connId);
            return true;
        case 'R':
            link->expireResend(connId);
            return true;
        case 'E':
            if (connId >= 0)
                link->processSocketError(connId, QAbstractSocket::RemoteHostClosedError);
            return true;
        case 'K':
            if (connId >= 0)
                link->closeConnection(connId);
            return true;
        case 'W':
            if (connId >= 0 && !link->wire.failing.remove(connId))
                link->wire.failing.insert(connId);
            return true;
        case 'F':
            link->expireForcedDisconnect();
            return true;
        case 'Q':
            settle();
            return true;
        default:
            return false;
        }
    }

    // The Client asked to end the program (the quit hook may follow).
    void endProgram()
    {
        endRequested = true;
        client->endProgramm();
    }

    Client *client = nullptr;
    ClientLink *tcp = nullptr;
    ClientLink *udp = nullptr;
    ClientLink *master = nullptr;
    QObject context;
    int quits = 0;

private:
    ClientLink *linkOf(char target) const
    {
        if (target == 't')
            return tcp;
        if (target == 'u')
            return udp;
        return master;
    }

    int connIdOf(char target) const
    {
        switch (target) {
        case 't':
            return tcp->serverConnId();
        case 'u':
            return udp->serverConnId();
        case 'm':
            return master->masterConnId();
        case 's':
            return master->singleConnId();
        default:
            if (target >= '0' && target <= '9')
                return master->listProbeConnId(target - '0');
            return -1;
        }
    }

    void watchWires()
    {
        // A game client says only a client's messages, and only master
        // requests and probes to the master server and the servers it lists.
        tcp->wire.onWrite = udp->wire.onWrite = [](int, const ConnectionMessage &message) {
            static const QStringList allowed = {
                QStringLiteral("CHI"),  QStringLiteral("CPLR"), QStringLiteral("CMSG"),
                QStringLiteral("CSRT"), QStringLiteral("CINP"), QStringLiteral("CPSE"),
                QStringLiteral("CRST"), QStringLiteral("CKCK"), QStringLiteral("CDSC"),
                QStringLiteral("CPNG"), QStringLiteral("BRES"),
            };
            FUZZ_CHECK(allowed.contains(message.getType()));
        };
        master->wire.onWrite = [](int, const ConnectionMessage &message) {
            static const QStringList allowed = {
                QStringLiteral("CLS"), QStringLiteral("CTS"), QStringLiteral("SON"),
                QStringLiteral("SOF"), QStringLiteral("CIN"), QStringLiteral("BRES"),
            };
            FUZZ_CHECK(allowed.contains(message.getType()));
        };
        // The game links act on no player or master message, the master link
        // on no game message.
        gameTrip.watch(tcp, isServerSideSignal);
        gameTrip.watch(udp, isServerSideSignal);
        masterTrip.watch(master, [](const QByteArray &name) {
            return (name.startsWith("changed") && name != "changedCNewServer") ||
                   name == "connectionEstablished" || name == "serverShutdown";
        });
    }

    static bool isServerSideSignal(const QByteArray &name)
    {
        return name.startsWith("changedS") || name.startsWith("masterserver") ||
               name == "changedCNewServer";
    }

    bool repair;
    bool endRequested = false;
    Tripwire gameTrip;
    Tripwire masterTrip;
};

// What the Client tells the GUI of a master server is one of its results.
inline void checkMasterResults(Client *client, QObject *context)
{
    QObject::connect(client, &Client::resultMasterserver, context, [](MasterserverResult result) {
        FUZZ_CHECK(int(result) >= int(MasterserverResult::NoServers) &&
                   int(result) <= int(MasterserverResult::NoMasterserver));
    });
}

// A script through a target: its first line the settings, every further
// line a step, until a step says the program has ended.
template <class Target>
void runScript(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = scriptLines(data, size);
    Target target(lines.value(0));
    target.start();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!target.step(lines.at(i)))
            break;
    }
    target.finish();
}

} // namespace fuzz
