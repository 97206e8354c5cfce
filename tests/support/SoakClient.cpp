/*
 * Implements the scripted soak client. It wraps a TestClient, watches game signals on both its TCP
 * and UDP links, and feeds the UDP block and movement messages into its FieldPicture. TCP
 * countdown and game-over messages drive the script state, while the UDP ones reset and start the
 * picture. For a player, each newly falling block goes to plan(), which adds a random number of
 * sideways presses to the cumulative input counters and later one drop; sendInput() sends those
 * counters on every input-timer tick. After game over on TCP, a tail timer keeps asking for
 * resends until game over arrives on UDP.
 */
#include "SoakClient.h"

#include "model/GameBlock.h"
#include "model/GameConstants.h"
#include "model/GameMovement.h"
#include "model/GamePlayer.h"

namespace {

// In ticks: the input goes out every tick; a press is taken every third tick
// at most, so one column a sideways step.
constexpr int sidewaysStepTicks = 3;
// Extra ticks after the sideways steps before the drop is pressed.
constexpr int dropSlackTicks = 2;
// Largest number of columns a block is moved; plan() draws 0 up to this many.
constexpr int maxSideways = 3;
// Ticks between resend requests while the UDP game over is missing; at the default 20 ms tick this
// is 200 ms.
constexpr int tailRequestTicks = 10;

} // namespace

// The picture's callback counts each resend it wants and asks the UDP link for it.
SoakClient::SoakClient(Role role, const QString &name, quint32 seed, int tickMs, QObject *parent)
    : QObject(parent), picture([this] {
          ++counts.packetLossReports;
          client.udp.reportPacketLoss();
      }),
      role(role), name(name), tick(tickMs), random(seed)
{
    connect(&client.tcp, &ConnectionInterface::changedCPlayerlist, this,
            [this](QList<int> ids, QStringList, QList<int>, QList<int>) {
                // The slot is this client's index in the player list, or -1 when its id is not
                // listed. The new-block handler uses it to find this player's parking position.
                slot = int(ids.indexOf(client.clientId));
            });
    hookGame(&client.tcp, false);
    hookGame(&client.udp, true);

    // A precise timer keeps the input close to each server tick.
    inputTimer.setTimerType(Qt::PreciseTimer);
    connect(&inputTimer, &QTimer::timeout, this, &SoakClient::sendInput);
    tailTimer.setInterval(tailRequestTicks * tick);
    connect(&tailTimer, &QTimer::timeout, this, &SoakClient::requestTail);
}

SoakClient::~SoakClient()
{
    inputTimer.stop();
    tailTimer.stop();
}

void SoakClient::hookGame(ConnectionInterface *link, bool udpLink)
{
    // Game start and game over: TCP drives the script, UDP the picture.
    connect(link, &ConnectionInterface::changedCGameStart, this,
            [this, udpLink](int, int fieldsizeX, int countDown) {
                // On UDP, a countdown of 3 starts a fresh picture and forgets the block ids of the
                // previous game; 0 marks the start of play in the picture.
                if (udpLink) {
                    if (countDown == 3) {
                        picture.reset(fieldsizeX);
                        handledBlock = -1;
                        nextBlock = -1;
                        lastOnField = -1;
                        firstBlock = -1;
                    } else if (countDown == 0) {
                        picture.markStart();
                    }
                    return;
                }
                // On TCP, a countdown of 3 counts a start and clears the previous game's flags and
                // cumulative input counters.
                if (countDown == 3) {
                    ++starts;
                    playing = false;
                    overTcp = false;
                    overUdp = false;
                    counters.fill(0);
                } else if (countDown == 0) {
                    playing = true;
                    // The first blocks came with the countdown.
                    const int first = picture.lastActiveIds().value(0, -1);
                    plan(first >= 0 ? first : firstBlock);
                }
            });
    connect(link, &ConnectionInterface::changedCGameOver, this, [this, udpLink](int, int, QString) {
        // Game over on UDP means the numbered messages have all arrived, so tail requests stop.
        if (udpLink) {
            overUdp = true;
            tailTimer.stop();
            return;
        }
        overTcp = true;
        playing = false;
        // Fresh counters for the next game; the server forgets its own at the start.
        counters.fill(0);
        // Lets requestTail count this game's lost end only once.
        endAsked = false;
        // Only a player asks for the tail, and only while UDP has not yet seen game over.
        if (!overUdp && role == Role::Player)
            tailTimer.start();
    });
    connect(link, &ConnectionInterface::changedCGameState, this,
            [this, udpLink](int fieldsizeX, bool, int, QString, QByteArray field,
                            QList<GameBlock *> blocks) {
                // Each link's snapshot field is kept separately so tests can compare them; only
                // the UDP snapshot builds the picture.
                if (!udpLink) {
                    fieldTcp = field;
                    return;
                }
                fieldUdp = field;
                snapshotUdp = true;
                picture.loadSnapshot(fieldsizeX, field, blocks);
            });
    connect(link, &ConnectionInterface::changedCMoveBlocks, this,
            [this, udpLink](QList<GameMovement *> movements, QList<int> active) {
                if (udpLink) {
                    // Movement lists reach the picture from UDP only; TCP copies are ignored.
                    ++counts.movementLists;
                    picture.moveBlocks(movements, active);
                }
                // The first active id is treated as this player's falling block; plan() ignores it
                // unless it is newer than the last block handled.
                if (udpLink && playing && !active.isEmpty())
                    plan(active.first());
            });
    connect(link, &ConnectionInterface::changedCMergeBlocks, this,
            [this, udpLink](QList<GameMovement *> movements) {
                if (udpLink)
                    picture.mergeBlocks(movements);
            });
    if (!udpLink)
        return;
    connect(link, &ConnectionInterface::changedCNewBlock, this,
            [this](int id, int color, int kind, int x, int y, int rotation) {
                // This player's waiting block is parked at parkedBlockStep times (slot + 1) on
                // both axes, e.g. one step for slot 0 and two for slot 1. An unlisted slot of -1
                // never matches.
                const int park = parkedBlockStep * (slot + 1);
                if (slot >= 0 && x == park && y == park) {
                    // A new waiting block: the one before it is now falling.
                    if (nextBlock < 0)
                        firstBlock = lastOnField; // announced just before it
                    // While playing, the previous waiting block, or for the first one the start
                    // block, is now falling and gets planned.
                    if (playing)
                        plan(nextBlock < 0 ? firstBlock : nextBlock);
                    nextBlock = id;
                } else if (x > parkedBlockStep && y > parkedBlockStep) {
                    lastOnField = id;
                }
                // Every new block, parked or not, enters the picture with its current field width.
                picture.addBlock(
                    new GameBlock(id, color, kind, x, y, rotation, picture.getFieldsizeX()));
            });
}

void SoakClient::join(quint16 tcpPort, quint16 udpTarget)
{
    // Only a player sends input. The timer starts before the links are up, and sendInput() skips
    // until UDP is up.
    client.open(tcpPort, udpTarget);
    if (role == Role::Player)
        inputTimer.start(tick);
}

void SoakClient::announce(int status)
{
    client.announce(name, status);
}

void SoakClient::leave()
{
    // Setting left stops sendInput and requestTail from sending anything afterwards.
    left = true;
    inputTimer.stop();
    tailTimer.stop();
    client.leave();
}

void SoakClient::plan(int blockId)
{
    // Ids only grow: a late movement list names an older block.
    if (role != Role::Player || blockId <= handledBlock)
        return;
    // The block is marked before the drop timer fires, so the drop can tell whether a newer block
    // has replaced it.
    handledBlock = blockId;
    ++counts.blocksPlanned;
    // The step count (0 to 3) and the direction come from the seeded generator, so a given seed
    // repeats the same script.
    const int steps = int(random.bounded(maxSideways + 1));
    const bool right = random.bounded(2) == 1;
    // The counters are cumulative press counts, so adding steps asks the server for that many more
    // moves.
    counters[right ? GamePlayer::InputMoveRight : GamePlayer::InputMoveLeft] += steps;
    sendInput();
    // The drop waits for the sideways presses to be taken; for example, 2 steps at a 20 ms tick
    // wait (2*3+2)*20 = 160 ms.
    QTimer::singleShot((steps * sidewaysStepTicks + dropSlackTicks) * tick, this, [this, blockId] {
        // The drop is skipped if a newer block was planned meanwhile or play has ended.
        if (handledBlock != blockId || !playing)
            return;
        ++counters[GamePlayer::InputDropToGround];
        sendInput();
    });
}

// Called by the input timer every tick, and at once after each change in plan().
void SoakClient::sendInput()
{
    // Sent all the time, also between games: the counters are cumulative, so
    // a lost datagram costs nothing, and the server's peer timeout stays fed.
    if (client.udpUp && !left && role == Role::Player)
        client.sendInput(counters);
}

// Driven by tailTimer, which starts after game over on TCP.
void SoakClient::requestTail()
{
    // The end of a game's numbered messages may be lost with nothing numbered
    // behind it to show the gap; ask for it until it is in.
    if (overUdp || left) {
        tailTimer.stop();
        return;
    }
    // lostEnds counts games, while tailRequests counts each request.
    if (!endAsked) {
        endAsked = true;
        ++counts.lostEnds;
    }
    ++counts.tailRequests;
    // Makes the same resend request that the picture's gap detection makes.
    client.udp.reportPacketLoss();
}

// Builds one line of client state for failure messages; link errors appear as their numeric codes.
QString SoakClient::describe() const
{
    QStringList errors;
    for (int error : client.errors)
        errors << QString::number(error);
    // Each multi-argument arg() call fills the next placeholders in order.
    return QStringLiteral("%1 (id %2, slot %3): tcp %4, udp %5, starts %6, playing %7, "
                          "over tcp %8 udp %9, blocks planned %10 (last %11, waiting %12), "
                          "movement lists %13, link errors [%14]%15%16")
        .arg(name)
        .arg(client.clientId)
        .arg(slot)
        .arg(client.tcpUp ? "up" : "down", client.udpUp ? "up" : "down")
        .arg(starts)
        .arg(playing ? "yes" : "no", overTcp ? "yes" : "no", overUdp ? "yes" : "no")
        .arg(counts.blocksPlanned)
        .arg(handledBlock)
        .arg(nextBlock)
        .arg(counts.movementLists)
        .arg(errors.join(QLatin1Char(',')), client.closed ? QStringLiteral(", closed") : QString(),
             left ? QStringLiteral(", left") : QString());
}
