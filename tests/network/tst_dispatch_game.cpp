// The game and lobby messages from builder to signal over real links on
// loopback, and a client link facing a server that sends nonsense.

#include "DispatchSupport.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameMovement.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace dispatch_test;

namespace {

using Movements = QList<GameMovement *>;
using Blocks = QList<GameBlock *>;

// Plain copy of one movement's block id, position and rotation, kept because the GameMovement
// objects are freed after delivery; operator== compares all four fields so QCOMPARE can check
// whole lists.
struct Moved
{
    int blockId, x, y, rotation;
    bool operator==(const Moved &o) const
    {
        return blockId == o.blockId && x == o.x && y == o.y && rotation == o.rotation;
    }
};

// Copies each movement, in list order, into a Moved; an empty list gives an empty result, as the
// second move message in gameMessages shows.
QList<Moved> read(const Movements &movements)
{
    QList<Moved> moved;
    for (const GameMovement *m : movements)
        moved.append({m->getBlockId(), m->getX(), m->getY(), m->getRotation()});
    return moved;
}

// Copy of a snapshot block's fields; boxes holds only the size of the block's box list, which is 4
// for the kind-6 block used in these tests.
struct SnapshotBlock
{
    int id, color, kind, x, y, rotation, fieldsizeX;
    qsizetype boxes;
};

// Copies what the block and movement signals of a client link carry while
// they are delivered (the objects are the link's and go afterwards), and
// keeps a guard on each object.
class BlockLog : public QObject
{
public:
    // Each lambda copies its payload while the signal is being delivered, because the objects may
    // not outlive it; with this as the connection context, the connections end when the log is
    // destroyed.
    explicit BlockLog(ConnectionInterface *link)
    {
        connect(link, &ConnectionInterface::changedCMoveBlocks, this,
                [this](Movements movements, QList<int> active) {
                    // moves and actives grow together, so moves[i] and actives[i] always come from
                    // the same emission.
                    moves.append(read(movements));
                    actives.append(active);
                    guard(movements);
                });
        connect(link, &ConnectionInterface::changedCMergeBlocks, this, [this](Movements movements) {
            merges.append(read(movements));
            guard(movements);
        });
        connect(link, &ConnectionInterface::changedCGameState, this,
                [this](int, bool, int, QString, QByteArray, Blocks blocks) {
                    QList<SnapshotBlock> copied;
                    for (const GameBlock *b : blocks)
                        copied.append({b->id, b->color, b->kind, b->x, b->y, b->rotation,
                                       b->fieldsizeX, b->boxes.size()});
                    // One entry per snapshot even when its block list is empty, so states.size()
                    // counts the snapshots received.
                    states.append(copied);
                    guard(blocks);
                });
    }

    // Records a QPointer, which turns null once the QObject is destroyed, and the raw address of
    // each object; T must derive from QObject for the QPointer<QObject> to be built.
    template <typename T> void guard(const QList<T *> &objects)
    {
        for (T *object : objects) {
            guards.append(object);
            addresses.append(quintptr(object));
        }
    }

    // Each list below gains one entry per matching emission, in arrival order.
    QList<QList<Moved>> moves;
    QList<QList<int>> actives;
    QList<QList<Moved>> merges;
    QList<QList<SnapshotBlock>> states;
    // guards and addresses are appended together, so the same index names the same object in both.
    QList<QPointer<QObject>> guards;
    QList<quintptr> addresses;
};

// A game server link with a real client link as its host (id 0) and a raw
// player (id 1).
struct Table
{
    // Members are built in declaration order: the listener needs the server link to exist, and the
    // client link comes last.
    Table() : server(serverTcpLink()), listener(server.get()), client(clientTcpLink()) {}

    // The real client link connects first so it takes id 0 and, through hostServerId, the host
    // seat; the raw player then has to be answered "1 F", that is id 1 and not host. Returns false
    // if either step fails, so a test can stop with QVERIFY.
    bool seat()
    {
        QSignalSpy established(client.get(), &ConnectionInterface::connectionEstablished);
        // The third argument is the player count and the fourth the server id, as the hello fields
        // "-1 1 -1 " of the raw player show in the same order.
        client->connectToServer(loopback, listener.port(), 1, hostServerId, QString(), -1);
        // waitFor returns false on timeout, and the raw player is then never created.
        if (!waitFor([&] { return established.size() == 1; }))
            return false;
        player = std::make_unique<RawTcp>(listener.port());
        return player->hello(QStringLiteral("-1 1 -1 ")) == QLatin1String("1 F");
    }

    // Once the raw player has this chat line, everything sent before it has
    // reached every peer of the server's link.
    void settle()
    {
        // Sent after everything else on the same stream, so the marker reaching the raw player
        // means the earlier messages were written out before it.
        server->relayChatMessage(false, 3, QStringLiteral("marker"));
        player->take(QStringLiteral("SMSG"));
        // take only waits on the raw player's socket; the short wait gives the in-process client
        // link time to handle its own copy.
        QTest::qWait(10);
    }

    // Declared in the order the constructor needs them; the raw player is created only by seat.
    std::unique_ptr<ConnectionSocketTcp> server;
    Listener listener;
    std::unique_ptr<ConnectionSocketTcp> client;
    std::unique_ptr<RawTcp> player;
};

} // namespace

class TestDispatchGame : public QObject
{
    Q_OBJECT

private slots:
    void lobbyMessages()
    {
        Table table;
        QVERIFY(table.seat());
        // Server-side spies catch what the client sends, client-side spies catch what the server
        // sends.
        QSignalSpy players(table.server.get(), &ConnectionInterface::changedSPlayers);
        QSignalSpy list(table.client.get(), &ConnectionInterface::changedCPlayerlist);
        QSignalSpy chat(table.server.get(), &ConnectionInterface::changedSMessage);
        QSignalSpy relayed(table.client.get(), &ConnectionInterface::changedCMessage);

        // Two player entries, each a name and two numbers; the space in "Ann Lee" arrives as an
        // underscore, while the empty second name stays empty.
        table.client->sendPlayers(false, {QStringLiteral("Ann Lee"), QString()}, {-1, 2}, {3, 0});
        WAIT_COMPARE(players.size(), 1);
        // The first argument is the sending client's id, which is 0 for the host client link.
        QCOMPARE(players.first().at(0).toInt(), 0);
        QCOMPARE(players.first().at(1).toStringList(),
                 (QStringList{QStringLiteral("Ann_Lee"), QString()}));
        QCOMPARE(players.first().at(2).value<QList<int>>(), (QList<int>{-1, 2}));
        QCOMPARE(players.first().at(3).value<QList<int>>(), (QList<int>{3, 0}));

        // Four slots, each made of an id, a name and two numbers; an empty name leaves two spaces
        // in the wire text, so slot 3 becomes "-1  -1 0".
        table.server->sendPlayerlist(
            false, {0, 1, -1, -1},
            {QStringLiteral("Ann"), QStringLiteral("Bob"), QString(), QString()}, {-8, 4, -1, -1},
            {3, 2, 0, 0});
        QCOMPARE(table.player->content(QStringLiteral("SPLR")),
                 QStringLiteral("0 Ann -8 3 1 Bob 4 2 -1  -1 0 -1  -1 0"));
        WAIT_COMPARE(list.size(), 1);
        QCOMPARE(list.first().at(0).value<QList<int>>(), (QList<int>{0, 1, -1, -1}));
        QCOMPARE(list.first().at(1).toStringList(),
                 (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QString(), QString()}));
        QCOMPARE(list.first().at(2).value<QList<int>>(), (QList<int>{-8, 4, -1, -1}));
        QCOMPARE(list.first().at(3).value<QList<int>>(), (QList<int>{3, 2, 0, 0}));

        // Leading, trailing and doubled spaces survive, so chat text is not trimmed on its way
        // through the server.
        table.client->sendChatMessage(false, 1, QStringLiteral(" hi  there "));
        WAIT_COMPARE(chat.size(), 1);
        QCOMPARE(chat.first().at(0).toInt(), 0);
        QCOMPARE(chat.first().at(1).toInt(), 1);
        // Arguments are sender id 0, then the chat's own number 1, then the text unchanged.
        QCOMPARE(chat.first().at(2).toString(), QStringLiteral(" hi  there "));

        // A negative sender number such as -2 is relayed to the client as it is.
        table.server->relayChatMessage(false, -2, QStringLiteral("Upload failed."));
        WAIT_COMPARE(relayed.size(), 1);
        QCOMPARE(relayed.first().at(0).toInt(), -2);
        QCOMPARE(relayed.first().at(1).toString(), QStringLiteral("Upload failed."));
    }

    void gameMessages()
    {
        Table table;
        QVERIFY(table.seat());
        ConnectionSocketTcp *server = table.server.get();
        ConnectionSocketTcp *client = table.client.get();
        RawTcp &player = *table.player;
        QSignalSpy start(client, &ConnectionInterface::changedCGameStart);
        QSignalSpy newBlock(client, &ConnectionInterface::changedCNewBlock);
        // Created before any game message so that it can copy the blocks and movements while they
        // are being delivered.
        BlockLog blocks(client);
        QSignalSpy pause(client, &ConnectionInterface::changedCPause);
        QSignalSpy over(client, &ConnectionInterface::changedCGameOver);
        QSignalSpy input(server, &ConnectionInterface::changedSPlayerInput);
        QSignalSpy pauseRequest(server, &ConnectionInterface::changedSPlayerPause);

        // The raw player's text and the client's signal carry the same three numbers, 0, 24 and 3.
        server->sendGameStart(false, 0, 24, 3);
        QCOMPARE(player.content(QStringLiteral("SSRT")), QStringLiteral("0 24 3"));
        WAIT_COMPARE(start.size(), 1);
        QCOMPARE(start.first(), (QVariantList{0, 24, 3}));

        GameBlock ground(0, 0, 0, 24);
        server->sendNewBlock(false, &ground);
        WAIT_COMPARE(newBlock.size(), 1);
        QCOMPARE(newBlock.first(), (QVariantList{0, -1, -1, 0, 0, 0}));

        // Arguments are id, color, kind, x, y, rotation and field width, which is the order
        // SnapshotBlock copies them in.
        GameBlock line(1, 0, 6, 200, 1250, 1, 24);
        GameBlock square(2, 3, 0, 700, 1250, 0, 24);
        // The second list holds two entries per client id, at 2*id and 2*id+1, and each receiver
        // gets only its own pair: client 0 gets {1, -1}, while player 1 gets "2 -1" after the two
        // blocks, each written as "id x y rotation".
        server->sendMoveBlocks(false, {&line, &square}, {1, -1, 2, -1, -1, -1, -1, -1});
        QCOMPARE(player.content(QStringLiteral("SMVE")),
                 QStringLiteral("1 200 1250 1 2 700 1250 0 2 -1"));
        WAIT_COMPARE(blocks.moves.size(), 1);
        QCOMPARE(blocks.moves.first(), (QList<Moved>{{1, 200, 1250, 1}, {2, 700, 1250, 0}}));
        QCOMPARE(blocks.actives.first(), (QList<int>{1, -1}));

        // A client id without a pair in the list gets no active blocks.
        server->sendMoveBlocks(false, {}, {5, 6});
        // With no blocks the text starts with a space, followed by player 1's missing pair, sent
        // as -1 -1.
        QCOMPARE(player.content(QStringLiteral("SMVE")), QStringLiteral(" -1 -1"));
        WAIT_COMPARE(blocks.moves.size(), 2);
        QVERIFY(blocks.moves.at(1).isEmpty());
        QCOMPARE(blocks.actives.at(1), (QList<int>{5, 6}));

        // A merge carries the same four numbers per block as a move, without any active pair.
        server->sendMergeBlocks(false, {&line});
        QCOMPARE(player.content(QStringLiteral("SMRG")), QStringLiteral("1 200 1250 1"));
        WAIT_COMPARE(blocks.merges.size(), 1);
        QCOMPARE(blocks.merges.first(), (QList<Moved>{{1, 200, 1250, 1}}));

        server->sendGamePause(false, 1, -1);
        WAIT_COMPARE(pause.size(), 1);
        QCOMPARE(pause.first(), (QVariantList{1, -1}));

        const QList<int> counters{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Input and the pause request travel back to back on one stream, so once the pause request
        // has arrived the input is already there and needs no wait of its own.
        client->sendInput(false, counters);
        client->sendPauseRequest(false);
        WAIT_COMPARE(pauseRequest.size(), 1);
        QCOMPARE(input.size(), 1);
        // Input is reported with the sender's client id, 0, followed by its ten counters
        // unchanged.
        QCOMPARE(input.first().at(0).toInt(), 0);
        QCOMPARE(input.first().at(1).value<QList<int>>(), counters);

        server->sendGameOver(false, 1234, 17, QStringLiteral("00:12:04"));
        // The score numbers and the time text arrive unchanged and in the order they were given.
        QCOMPARE(player.content(QStringLiteral("SSTP")), QStringLiteral("1234 17 00:12:04"));
        WAIT_COMPARE(over.size(), 1);
        QCOMPARE(over.first(), (QVariantList{1234, 17, QStringLiteral("00:12:04")}));
        // Back in the lobby: no second game over, and in-game requests are ignored.
        server->sendGameOver(false, 1, 1, QStringLiteral("00:00:01"));
        client->sendPauseRequest(false);
        // settle makes sure the absence of a second SSTP and of a second pause request is not just
        // a late arrival.
        table.settle();
        QVERIFY(!player.has(QStringLiteral("SSTP")));
        QCOMPARE(over.size(), 1);
        QCOMPARE(pauseRequest.size(), 1);
    }

    // Two receivers read the very same objects; the link frees them once,
    // after the last receiver has returned.
    void blockObjectsBelongToTheLink()
    {
        Table table;
        QVERIFY(table.seat());
        BlockLog first(table.client.get());
        BlockLog second(table.client.get());

        // A block of id 3 on a field 12 wide; the snapshot's field is 12 * 25 / 2 = 150 bytes.
        GameBlock line(3, 2, 6, 200, 1250, 1, 12);
        table.server->sendGameState(false, 0, 12, false, 0, QStringLiteral("00:00:01"),
                                    QByteArray(12 * 25 / 2, 'w'), {&line});
        // Sent in the order state, move, merge on one stream, and both logs are connected first
        // then second, so the second log's merge arriving means every signal has reached both
        // logs.
        table.server->sendMoveBlocks(false, {&line}, {3, -1});
        table.server->sendMergeBlocks(false, {&line});
        WAIT_COMPARE(second.merges.size(), 1);

        for (const BlockLog *log : {&first, &second}) {
            QCOMPARE(log->states.size(), 1);
            QCOMPARE(log->states.first().first().id, 3);
            QCOMPARE(log->moves, (QList<QList<Moved>>{{{3, 200, 1250, 1}}}));
            QCOMPARE(log->merges, (QList<QList<Moved>>{{{3, 200, 1250, 1}}}));
            // Three objects per log: the snapshot's block, the move's movement and the merge's
            // movement.
            QCOMPARE(log->guards.size(), 3);
            // Each guard being null shows that every object was destroyed once delivery ended,
            // before the test went on.
            for (const QPointer<QObject> &object : log->guards)
                QVERIFY2(object.isNull(), "a block or movement outlived its signal");
        }
        // Equal addresses show that both receivers got the very same objects rather than a copy
        // each.
        QCOMPARE(first.addresses, second.addresses);
    }

    void snapshotAndRestart()
    {
        Table table;
        QVERIFY(table.seat());
        ConnectionSocketTcp *server = table.server.get();
        // The spy keeps the scalar arguments; the block list inside the spy's copy may point to
        // freed objects, so blocks are read only through the BlockLog.
        QSignalSpy state(table.client.get(), &ConnectionInterface::changedCGameState);
        BlockLog blocks(table.client.get());
        QSignalSpy restart(table.client.get(), &ConnectionInterface::changedCGameRestart);

        QByteArray field(12 * 25 / 2, 'w');
        // One changed byte shows that the field arrives byte for byte and is not refilled by the
        // receiver.
        field[1] = char(0x71);
        GameBlock line(3, 2, 6, 200, 1250, 1, 12);
        // Target client 0, field width 12, then the flag, number and time that the signal's
        // arguments 1 to 3 report back.
        server->sendGameState(false, 0, 12, true, 99, QStringLiteral("00:00:09"), field, {&line});
        WAIT_COMPARE(state.size(), 1);
        const QVariantList &args = state.first();
        QCOMPARE(args.at(0).toInt(), 12);
        QCOMPARE(args.at(1).toBool(), true);
        QCOMPARE(args.at(2).toInt(), 99);
        QCOMPARE(args.at(3).toString(), QStringLiteral("00:00:09"));
        QCOMPARE(args.at(4).toByteArray(), field);
        // The BlockLog saw exactly one snapshot holding exactly one block.
        QCOMPARE(blocks.states.size(), 1);
        QCOMPARE(blocks.states.first().size(), 1);
        const SnapshotBlock block = blocks.states.first().first();
        QCOMPARE(block.id, 3);
        QCOMPARE(block.color, 2);
        QCOMPARE(block.kind, 6);
        QCOMPARE(block.x, 200);
        QCOMPARE(block.y, 1250);
        QCOMPARE(block.rotation, 1);
        QCOMPARE(block.fieldsizeX, 12);
        // Four boxes for the kind-6 block.
        QCOMPARE(block.boxes, 4);

        // A snapshot reaches only its client, and only in the lobby.
        server->sendGameState(false, 0, 12, false, 5, QStringLiteral("00:00:10"), field, {});
        server->sendGameState(false, 3, 12, false, 5, QStringLiteral("00:00:10"), field, {});
        table.settle();
        QCOMPARE(state.size(), 1);
        QVERIFY(!table.player->has(QStringLiteral("SCST")));

        // The snapshot put the client in game on both ends: a restart reaches it.
        server->sendGameRestart(false, -1);
        // The restart's only argument, -1, arrives unchanged.
        WAIT_COMPARE(restart.size(), 1);
        QCOMPARE(restart.first().first().toInt(), -1);
        table.settle();
        // The raw player never got a game start or a snapshot, so it gets no restart.
        QVERIFY(!table.player->has(QStringLiteral("SRST")));
    }

    void kicksAndDisconnects()
    {
        Table table;
        QVERIFY(table.seat());
        QSignalSpy kicked(table.client.get(), &ConnectionInterface::changedCPlayerKick);
        QSignalSpy closed(table.client.get(), &ConnectionInterface::connectionClosed);

        // Kicking player 1 closes that player's connection and tells the host client, which itself
        // stays connected; the server keeps one connection, the client's.
        table.server->sendKickNotice(false, 1);
        QCOMPARE(table.player->content(QStringLiteral("SKCK")), QStringLiteral("1"));
        QVERIFY(table.player->isClosed());
        WAIT_COMPARE(kicked.size(), 1);
        QCOMPARE(kicked.first().first().toInt(), 1);
        QCOMPARE(table.client->establishedCount(), 1);
        QCOMPARE(table.server->establishedCount(), 1);

        // The server confirms the client's own leaving: the client closes.
        table.server->disconnectClient(0, false);
        WAIT_COMPARE(closed.size(), 1);
        // The closed signal names the client's own id, 0.
        QCOMPARE(closed.first().first().toInt(), 0);
        QCOMPARE(table.client->establishedCount(), 0);
    }

    void noticesNamingTheClientCloseItsLink_data()
    {
        // closes says whether the notice names the client's own id, 0, or is a shutdown, which
        // closes whatever id it carries.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("closes");

        QTest::newRow("kicked") << QStringLiteral("SKCK") << QStringLiteral("0") << true;
        QTest::newRow("another kicked") << QStringLiteral("SKCK") << QStringLiteral("1") << false;
        QTest::newRow("own leaving confirmed")
            << QStringLiteral("SDSC") << QStringLiteral("0") << true;
        QTest::newRow("another left") << QStringLiteral("SDSC") << QStringLiteral("1") << false;
        QTest::newRow("shutdown") << QStringLiteral("SSHD") << QStringLiteral("1") << true;
    }

    // The fake server answers the hello with "0 F", so the client's own id is 0.
    void noticesNamingTheClientCloseItsLink()
    {
        QFETCH(QString, tag);
        QFETCH(QString, content);
        QFETCH(bool, closes);

        // The fake server keeps its end open: only the client's own rule closes.
        FakeServer fake;
        std::unique_ptr<ConnectionSocketTcp> client(clientTcpLink());
        QSignalSpy established(client.get(), &ConnectionInterface::connectionEstablished);
        QSignalSpy kicked(client.get(), &ConnectionInterface::changedCPlayerKick);
        QSignalSpy closed(client.get(), &ConnectionInterface::connectionClosed);
        QSignalSpy left(client.get(), &ConnectionInterface::changedCPlayerDisconnect);
        QSignalSpy shutdown(client.get(), &ConnectionInterface::serverShutdown);
        client->connectToServer(loopback, fake.port(), 1, -1, QString(), -1);
        WAIT_COMPARE(fake.accepted.size(), 1);
        RawTcp server(fake.accepted.first());
        server.send(QStringLiteral("SHI"), QStringLiteral("0 F"));
        WAIT_COMPARE(established.size(), 1);

        server.send(tag, content);
        // Waiting for the sum to be 1 means exactly one of the four signals has fired.
        WAIT_COMPARE(kicked.size() + closed.size() + left.size() + shutdown.size(), 1);
        // SKCK always raises the kick signal and SSHD the shutdown signal, while SDSC raises
        // connectionClosed when it names the client's own id and the player-disconnect signal
        // otherwise.
        QSignalSpy &raised = tag == QLatin1String("SKCK")   ? kicked
                             : tag == QLatin1String("SSHD") ? shutdown
                             : closes                       ? closed
                                                            : left;
        QCOMPARE(raised.size(), 1);
        // The id is compared as text, so int 0 becomes "0" and can match the content.
        QCOMPARE(raised.first().first().toString(), content);
        QCOMPARE(client->establishedCount(), closes ? 0 : 1);
        // Only the client can have closed the socket, since the fake server keeps its end open.
        if (closes)
            QVERIFY(server.isClosed());
    }

    void hostsGoodbyeShutsDownEveryClient()
    {
        Table table;
        QVERIFY(table.seat());
        // The guest claims two players and no server id, so after host 0 and player 1 it gets id 2
        // and no host seat.
        std::unique_ptr<ConnectionSocketTcp> guest(clientTcpLink());
        QSignalSpy guestIn(guest.get(), &ConnectionInterface::connectionEstablished);
        guest->connectToServer(loopback, table.listener.port(), 2, -1, QString(), -1);
        WAIT_COMPARE(guestIn.size(), 1);
        QCOMPARE(guestIn.first(), (QVariantList{2, false}));
        QSignalSpy guestDown(guest.get(), &ConnectionInterface::serverShutdown);
        QSignalSpy hostDown(table.client.get(), &ConnectionInterface::serverShutdown);
        QSignalSpy serverDown(table.server.get(), &ConnectionInterface::serverShutdown);

        // The host client leaving takes the whole server down: the server sends SSHD with the
        // host's id 0 to every peer, and all three links end up with no connections.
        table.client->disconnectClient(-1, false);
        WAIT_COMPARE(guestDown.size(), 1);
        QCOMPARE(guestDown.first().first().toInt(), 0);
        WAIT_COMPARE(hostDown.size(), 1);
        // The server link emits its own shutdown signal, once.
        QCOMPARE(serverDown.size(), 1);
        QCOMPARE(table.player->content(QStringLiteral("SSHD")), QStringLiteral("0"));
        QCOMPARE(guest->establishedCount(), 0);
        QCOMPARE(table.client->establishedCount(), 0);
        QCOMPARE(table.server->establishedCount(), 0);
    }

    void clientWithstandsAHostileServer()
    {
        FakeServer fake;
        std::unique_ptr<ConnectionSocketTcp> client(clientTcpLink());
        QSignalSpy established(client.get(), &ConnectionInterface::connectionEstablished);
        client->connectToServer(loopback, fake.port(), 1, -1, QString(), -1);
        WAIT_COMPARE(fake.accepted.size(), 1);
        RawTcp server(fake.accepted.first());
        // The client link's hello is "-1 1 -1 " followed by an empty password, hence the trailing
        // space.
        QCOMPARE(server.content(QStringLiteral("CHI")), QStringLiteral("-1 1 -1 "));

        QSignalSpy list(client.get(), &ConnectionInterface::changedCPlayerlist);
        {
            // Every signal counted; none but the player list may come, so no
            // block or movement object is ever made here.
            SignalLog log(client.get());
            // The unknown refusal code -4 does not end the link: the following "0 F" still
            // establishes it.
            server.send(QStringLiteral("SHI"), QStringLiteral("-4 F"));
            server.send(QStringLiteral("SHI"), QStringLiteral("0 F"));
            WAIT_COMPARE(established.size(), 1);
            // Clears connectionEstablished so that only the signals raised by the messages below
            // count.
            log.clear();

            const QString field(150, QLatin1Char('w'));
            // Each entry is wrong in one field or is a tag the client does not take from a server:
            // for example, the first snapshot field has 149 of its 150 characters, the third names
            // block kind 9, and the first SPLR lacks its last number.
            const QList<QPair<QString, QString>> junk{
                {QStringLiteral("SCST"), QStringLiteral("12 F 0 00:00:00 ") + field.left(149)},
                {QStringLiteral("SCST"), QStringLiteral("0 F 0 00:00:00 ")},
                {QStringLiteral("SCST"),
                 QStringLiteral("12 F 0 00:00:00 ") + field + QStringLiteral(" 1 0 9 0 0 0")},
                {QStringLiteral("SPLR"), QStringLiteral("0 A 0 2 1 B 1 2 -1  -1 0 -1  -1")},
                {QStringLiteral("SPLR"), QStringLiteral("9 A 0 2 1 B 1 2 -1  -1 0 -1  -1 0")},
                {QStringLiteral("SSRT"), QStringLiteral("0 13 3")},
                {QStringLiteral("SSRT"), QStringLiteral("0 0 3")},
                {QStringLiteral("SPNG"), QStringLiteral("0 1 2")},
                {QStringLiteral("SMSG"), QStringLiteral("7 hi")},
                {QStringLiteral("SSHD"), QStringLiteral("9")},
                {QStringLiteral("SKCK"), QStringLiteral("-1")},
                {QStringLiteral("SDSC"), QStringLiteral("x")},
                {QStringLiteral("SDSC"), QStringLiteral("0 0")},
                {QStringLiteral("CHI"), QStringLiteral("-1 1 -1 ")},
                {QStringLiteral("CKCK"), QStringLiteral("0")},
                {QStringLiteral("CDSC"), QStringLiteral("D")},
                {QStringLiteral("MLS"), QStringLiteral("127.0.0.1:9")},
            };
            for (const auto &[tag, content] : junk)
                server.send(tag, content);
            // The one valid message, sent last on the same stream, so its signal arriving means
            // every junk message before it has been handled.
            server.send(QStringLiteral("SPLR"),
                        QStringLiteral("0 A 0 2 1 B 1 2 -1  -1 0 -1  -1 0"));
            WAIT_COMPARE(list.size(), 1);
            QCOMPARE(
                log.raised(),
                QStringList{"changedCPlayerlist(QList<int>,QStringList,QList<int>,QList<int>)"});
            QCOMPARE(client->establishedCount(), 1);
            // No probe record was opened by any of the junk.
            QCOMPARE(client->probeCount(), 0);
        }

        // Still in the lobby: a valid snapshot is taken.
        QSignalSpy state(client.get(), &ConnectionInterface::changedCGameState);
        server.send(QStringLiteral("SCST"), QStringLiteral("12 F 0 00:00:00 ") +
                                                QString(150, QLatin1Char('w')) +
                                                QStringLiteral(" 1 0 6 200 1250 1"));
        WAIT_COMPARE(state.size(), 1);

        // Nobody listens for movements now: what the link makes for them is
        // gone again (the sanitizer build would report a leak).
        QSignalSpy pause(client.get(), &ConnectionInterface::changedCPause);
        // One block plus the client's own pair 1, -1, since client 0's pair comes first.
        server.send(QStringLiteral("SMVE"), QStringLiteral("1 200 1300 1 1 -1"));
        server.send(QStringLiteral("SMRG"), QStringLiteral("1 200 1300 1"));
        server.send(QStringLiteral("SPSE"), QStringLiteral("0 -1"));
        // The pause follows the move and merge on the same stream, so its arrival means both have
        // been handled.
        WAIT_COMPARE(pause.size(), 1);
    }

    void datagramLinksNumberAndDeliver()
    {
        auto *socket = new QUdpSocket;
        QVERIFY(socket->bind(loopback, 0));
        const quint16 port = socket->localPort();
        std::unique_ptr<ConnectionUdp> server(
            new ConnectionUdp(QStringLiteral("test"), 4, false, false, 0, true, hostServerId, false,
                              QString(), 3000, socket, LinkRole::GameServer, nullptr));
        std::unique_ptr<ConnectionSocketUdp> client(
            new ConnectionSocketUdp(QString(), 4, false, false, 0, true, -1, false, QString(), 3000,
                                    LinkRole::GameClient, nullptr));
        QSignalSpy established(client.get(), &ConnectionInterface::connectionEstablished);
        QSignalSpy chat(server.get(), &ConnectionInterface::changedSMessage);
        QSignalSpy relayed(client.get(), &ConnectionInterface::changedCMessage);
        BlockLog blocks(client.get());

        client->connectToServer(loopback, port, 1, -1, QString(), -1);
        WAIT_COMPARE(established.size(), 1);
        // Id 0 and no host seat, since the client gave -1 as server id.
        QCOMPARE(established.first(), (QVariantList{0, false}));

        // The two chats must arrive in the order they were sent, "one" then "two".
        client->sendChatMessage(true, 0, QStringLiteral("one"));
        client->sendChatMessage(true, 0, QStringLiteral("two"));
        WAIT_COMPARE(chat.size(), 2);
        QCOMPARE(chat.at(0).at(2).toString(), QStringLiteral("one"));
        QCOMPARE(chat.at(1).at(2).toString(), QStringLiteral("two"));

        server->relayChatMessage(true, 0, QStringLiteral("back"));
        WAIT_COMPARE(relayed.size(), 1);

        server->sendGameStart(true, 0, 12, 3);
        GameBlock line(1, 0, 6, 200, 1250, 1, 12);
        // Client 0 gets the first pair of the list, 4 and -1.
        server->sendMoveBlocks(false, {&line}, {4, -1});
        WAIT_COMPARE(blocks.moves.size(), 1);
        QCOMPARE(blocks.moves.first(), (QList<Moved>{{1, 200, 1250, 1}}));
        QCOMPARE(blocks.actives.first(), (QList<int>{4, -1}));
    }
};

QTEST_GUILESS_MAIN(TestDispatchGame)
#include "tst_dispatch_game.moc"
