// A game client's link to its server: the link says hello, the forged server
// answers it (client id 0, host; unless the settings leave that to the
// script), then the script runs (see DispatchFuzz.h; every message comes from
// the server, the target letter is ignored). The receivers own the blocks
// and movements the signals carry and delete them. With the reactive setting
// the owner closes the link from inside the signals that report its end.
//
// Checks: besides checkTables, every value a signal hands over lies within
// the promised ranges; before its hello is answered the link sends only its
// hello and resend requests; no server-side signal is raised.

#include "DispatchFuzz.h"

namespace MC = MessageContent;
using Session = support::ClientSession;
using namespace fuzz;

namespace {

bool allWithin(const QList<int> &values, int low, int high)
{
    for (const int value : values) {
        if (value < low || value > high)
            return false;
    }
    return true;
}

class ClientHarness
{
public:
    // Builds the link in the game-client role with the settings' peer timeouts, then calls watch()
    // at once so the write check and every signal check are in place before the hello is sent.
    explicit ClientHarness(const Settings &settings) : settings(settings)
    {
        link = new FuzzFakeLink(QString(), 4, false, false, settings.peerTimeouts, -1, false,
                                QString(), LinkRole::GameClient);
        watch();
    }

    // Tears down in a set order: cutting every connection to context first keeps signals raised
    // while the link is deleted away from lambdas that capture this; removing events posted to
    // context drops queued calls; only then is the link deleted and settle() run.
    ~ClientHarness()
    {
        QObject::disconnect(link, nullptr, &context, nullptr);
        QCoreApplication::removePostedEvents(&context);
        delete link;
        settle();
    }

    ClientHarness(const ClientHarness &) = delete;
    ClientHarness &operator=(const ClientHarness &) = delete;

    // Opens the one stream to forged peer 0 and remembers its conn id and record. It marks the
    // stream connected, and then either delivers the fixed hello answer or leaves the answer to
    // the script. The tables are checked once before the first script line.
    void connectToServer()
    {
        support::ClientSession session;
        // The two-player setting makes this client announce 2 local players instead of 1.
        session.playerCount = settings.twoPlayers ? 2 : 1;
        session.serverId = hostServerId;
        session.password = settings.usePassword ? linkPassword : QString();
        serverConnId = session.openStream(*link, peerAddress(0), peerPort(0));
        // The record is kept as a QPointer, so liveServer() notices when the link deletes it even
        // if the same conn id is handed out again.
        serverRecord = link->findConnection(serverConnId);
        link->processConnected(serverConnId);
        if (!settings.noFixedAnswer)
            deliver(ConnectionMessage(QStringLiteral("SHI"), MC::writeHelloAnswer({0, true}), -1));
        checkTables(link, false);
    }

    // Each script line is an action byte, a target byte that this client ignores, and its
    // arguments from index 2 on. Shorter lines do nothing, and unknown action bytes only rerun the
    // table check.
    void step(const QByteArray &line)
    {
        if (line.size() < 2)
            return;
        const QByteArray rest = line.mid(2);
        // Once the server's record is gone, every connection-level action gets -1, so nothing
        // lands on a record that merely reuses the old id.
        const int connId = liveServer() ? serverConnId : -1;
        switch (line.at(0)) {
        case 'm':
            if (const auto message = messageOfLine(rest))
                deliver(*message);
            break;
        case 'T':
            link->expireTimeout(connId);
            break;
        case 'R':
            link->expireResend(connId);
            break;
        case 'E':
            link->processSocketError(connId, QAbstractSocket::RemoteHostClosedError);
            break;
        case 'F':
            link->expireForcedDisconnect();
            break;
        case 'L':
            link->reportPacketLoss();
            break;
        case 'K':
            link->closeConnection(connId);
            break;
        case 'W':
            // 'W' toggles: remove() returns true when the id was already failing, so a second 'W'
            // makes writes succeed again.
            if (!link->wire.failing.remove(connId))
                link->wire.failing.insert(connId);
            break;
        case 'D':
            // The first argument byte is mapped through idOf() to a client id, and a second byte
            // of '!' sets the other flag of disconnectClient.
            link->disconnectClient(idOf(byteAt(rest, 0)), byteAt(rest, 1) == '!');
            break;
        case 'O':
            ownerOperation(rest);
            break;
        case 'Q':
            settle();
            break;
        default:
            break;
        }
        // The tables are checked after every step, including ignored ones, so a broken invariant
        // is caught at the line that caused it.
        checkTables(link, false);
    }

    void finish()
    {
        settle();
        checkTables(link, false);
    }

private:
    // The server's record while it lives (ids start again at 0 after a close).
    bool liveServer() const
    {
        // The record must be the very object seen at connect time; a closed-and-reopened id gives
        // a different or null record and makes this false.
        return serverRecord && link->findConnection(serverConnId) == serverRecord;
    }

    void deliver(const ConnectionMessage &message)
    {
        // Messages scripted after the server connection closed are dropped rather than sent to an
        // id that no longer means the server.
        if (!liveServer())
            return;
        link->processMessage(serverConnId, peerAddress(0), peerPort(0), message);
    }

    // Argument layout: byte 0 picks the request, byte 1 equal to '1' sends it numbered, and byte 2
    // is a client id; for 'b' the chat text is everything from byte 3. For example, "b1" followed
    // by any id byte and "hi" sends "hi" numbered.
    void ownerOperation(const QByteArray &rest)
    {
        const bool numbered = byteAt(rest, 1) == '1';
        const int clientId = idOf(byteAt(rest, 2));
        switch (byteAt(rest, 0)) {
        case 'a':
            Session::announce(*link, {QStringLiteral("ann"), QStringLiteral("b b")}, {2, -1},
                              {0, 1}, numbered);
            break;
        case 'b':
            // Masking with 1 keeps the local player index at 0 or 1.
            Session::chat(*link, clientId & 1, QString::fromUtf8(rest.mid(3)), numbered);
            break;
        case 'c':
            link->sendStartRequest(numbered);
            break;
        case 'd':
            Session::sendInput(*link, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, numbered);
            break;
        case 'e':
            link->sendPauseRequest(numbered);
            break;
        case 'f':
            link->sendRestartRequest(numbered);
            break;
        case 'g':
            link->sendKickRequest(numbered, clientId);
            break;
        case 'h':
            link->sendPingAnswer(numbered);
            break;
        default:
            break;
        }
    }

    // Only the reactive setting closes the whole link (-1), and it does so while still inside the
    // signal that reported the end, so the link must cope with being closed reentrantly.
    void closeOnEnd()
    {
        if (settings.reactive)
            link->disconnectClient(-1, true);
    }

    void watch()
    {
        // Writes on an established connection are not restricted; before that, only the hello
        // ("CHI") and resend requests ("BRES") may leave the client.
        link->wire.onWrite = [this](int connId, const ConnectionMessage &message) {
            if (link->isEstablished(connId))
                return;
            const QString type = message.getType();
            FUZZ_CHECK(type == QLatin1String("CHI") || type == QLatin1String("BRES"));
        };

        QObject::connect(link, &ConnectionInterface::changedCPlayerlist, &context,
                         [](const QList<int> &ids, const QStringList &names,
                            const QList<int> &colors, const QList<int> &status) {
                             // Every list in a player list signal must have exactly
                             // playerlistEntries items, and each id must be -1 or a valid client
                             // id.
                             FUZZ_CHECK(ids.size() == MC::playerlistEntries &&
                                        names.size() == MC::playerlistEntries &&
                                        colors.size() == MC::playerlistEntries &&
                                        status.size() == MC::playerlistEntries);
                             FUZZ_CHECK(allWithin(ids, -1, MC::clientIdCount - 1));
                         });
        QObject::connect(link, &ConnectionInterface::changedCPinglist, &context,
                         [](const QList<int> &ids, const QList<int> &pings) {
                             FUZZ_CHECK(ids.size() == pings.size());
                             FUZZ_CHECK(allWithin(ids, -1, MC::clientIdCount - 1));
                         });
        QObject::connect(link, &ConnectionInterface::changedCMessage, &context,
                         [](int player, const QString &text) {
                             // Chat senders may be -2 or -1 as well as any valid client id, and
                             // the text must fit maxChatLength.
                             FUZZ_CHECK(player >= -2 && player < MC::clientIdCount);
                             FUZZ_CHECK(text.size() <= MC::maxChatLength);
                         });
        QObject::connect(link, &ConnectionInterface::changedCGameStart, &context,
                         [this](int clientId, int fieldsizeX, int countDown) {
                             FUZZ_CHECK(clientId >= -1 && clientId < MC::clientIdCount);
                             FUZZ_CHECK(MC::isFieldWidth(fieldsizeX));
                             FUZZ_CHECK(countDown >= 0 && countDown <= 3);
                             // A game start may only be reported while the server's record is
                             // still alive and already in the in-game state.
                             FUZZ_CHECK(serverRecord && serverRecord->getState() == StateInGame);
                         });
        QObject::connect(link, &ConnectionInterface::changedCGameState, &context,
                         [](int fieldsizeX, bool, int, const QString &, const QByteArray &field,
                            const QList<GameBlock *> &blocks) {
                             FUZZ_CHECK(MC::isSnapshotField(field, fieldsizeX));
                             FUZZ_CHECK(blocks.size() <= MC::maxSnapshotBlocks);
                             // The link's objects: read, never freed here.
                             for (const GameBlock *block : blocks) {
                                 // Each block must be non-null and have a parent, which shows that
                                 // the link, not this receiver, owns it.
                                 FUZZ_CHECK(block && block->parent());
                                 FUZZ_CHECK(block->kind >= 0 && block->kind <= 6);
                                 FUZZ_CHECK(block->rotation >= 0 && block->rotation <= 3);
                             }
                         });
        QObject::connect(link, &ConnectionInterface::changedCNewBlock, &context,
                         [](int, int color, int kind, int, int, int rotation) {
                             FUZZ_CHECK(color >= MC::lowestColor && color <= MC::highestColor);
                             FUZZ_CHECK(kind >= -1 && kind <= 6);
                             FUZZ_CHECK(rotation >= 0 && rotation <= 3);
                         });
        // One lambda checks movement lists for both the move and the merge signals: every movement
        // must be non-null, have a parent, and have a rotation from 0 to 3.
        const auto takeMovements = [](const QList<GameMovement *> &movements) {
            for (const GameMovement *movement : movements) {
                FUZZ_CHECK(movement && movement->parent());
                FUZZ_CHECK(movement->getRotation() >= 0 && movement->getRotation() <= 3);
            }
        };
        QObject::connect(
            link, &ConnectionInterface::changedCMoveBlocks, &context,
            [takeMovements](const QList<GameMovement *> &movements, const QList<int> &activeIds) {
                // A move signal always carries exactly two active ids.
                FUZZ_CHECK(activeIds.size() == 2);
                takeMovements(movements);
            });
        QObject::connect(link, &ConnectionInterface::changedCMergeBlocks, &context, takeMovements);
        QObject::connect(link, &ConnectionInterface::changedCPause, &context,
                         [](int clientId, int countDown) {
                             FUZZ_CHECK(clientId >= -1 && clientId < MC::clientIdCount);
                             FUZZ_CHECK(countDown >= -1 && countDown <= 3);
                         });
        QObject::connect(link, &ConnectionInterface::changedCGameOver, &context,
                         [](int, int lines, const QString &) { FUZZ_CHECK(lines >= 0); });
        QObject::connect(
            link, &ConnectionInterface::changedCGameRestart, &context,
            [](int clientId) { FUZZ_CHECK(clientId >= -1 && clientId < MC::clientIdCount); });
        QObject::connect(
            link, &ConnectionInterface::changedCPlayerDisconnect, &context,
            [](int clientId) { FUZZ_CHECK(clientId >= 0 && clientId < MC::clientIdCount); });
        QObject::connect(link, &ConnectionInterface::changedCPlayerKick, &context,
                         [this](int clientId) {
                             FUZZ_CHECK(clientId >= 0 && clientId < MC::clientIdCount);
                             // Only a kick naming this client's own id ends the session; kicks of
                             // other players pass after the range check.
                             if (serverRecord && clientId == serverRecord->getClientId())
                                 closeOnEnd();
                         });
        QObject::connect(link, &ConnectionInterface::serverShutdown, &context,
                         [this](int) { closeOnEnd(); });
        QObject::connect(link, &ConnectionInterface::connectionClosed, &context,
                         [this](int) { closeOnEnd(); });
        QObject::connect(link, &ConnectionInterface::errorOccured, &context,
                         [this](int, ConnectionInterface::ConnectionError) { closeOnEnd(); });

        // A client link acts on no player or master message.
        tripwire.watch(link, [](const QByteArray &name) {
            // The predicate names the signals that must never fire here: any name starting with
            // changedS or masterserver, and changedCNewServer.
            return name.startsWith("changedS") || name.startsWith("masterserver") ||
                   name == "changedCNewServer";
        });
    }

    Settings settings;
    FuzzFakeLink *link = nullptr;
    int serverConnId = -1;
    QPointer<ConnectionInfo> serverRecord;
    // Every connection uses context as its receiver, so a single disconnect() or
    // removePostedEvents() call in the destructor reaches all of them.
    QObject context;
    Tripwire tripwire;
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
    ClientHarness harness(Settings(lines.value(0)));
    harness.connectToServer();
    for (qsizetype i = 1; i < lines.size(); ++i)
        harness.step(lines.at(i));
    harness.finish();
    return 0;
}
