// Every content reader on the input (as UTF-8), the client's and the server's
// where they differ.
//
// Checks: whatever a reader accepts lies within the ranges it promises, and
// writing it with the matching writer and reading that again gives the same
// value. The small helpers keep their promises too (names, text bounds,
// number parsing, password comparison).

#include "FuzzSupport.h"

#include "network/MessageContent.h"

#include <climits>

namespace MC = MessageContent;

namespace {

// Field-by-field equality for each value a reader returns. `roundTrip` picks the overload by the
// reader's result type to compare the value read a second time with the first.
bool same(const MC::Hello &a, const MC::Hello &b)
{
    return a.clientId == b.clientId && a.playerCount == b.playerCount && a.serverId == b.serverId &&
           a.password == b.password;
}
bool same(const MC::HelloAnswer &a, const MC::HelloAnswer &b)
{
    return a.value == b.value && a.host == b.host;
}
bool same(const MC::Players &a, const MC::Players &b)
{
    return a.names == b.names && a.colors == b.colors && a.status == b.status;
}
bool same(const MC::Playerlist &a, const MC::Playerlist &b)
{
    return a.clientIds == b.clientIds && a.names == b.names && a.colors == b.colors &&
           a.status == b.status;
}
bool same(const MC::Chat &a, const MC::Chat &b)
{
    return a.player == b.player && a.message == b.message;
}
bool same(const MC::Pinglist &a, const MC::Pinglist &b)
{
    return a.clientIds == b.clientIds && a.pings == b.pings;
}
bool same(const MC::GameStart &a, const MC::GameStart &b)
{
    return a.clientId == b.clientId && a.fieldsizeX == b.fieldsizeX && a.countDown == b.countDown;
}
bool same(const MC::Block &a, const MC::Block &b)
{
    return a.id == b.id && a.color == b.color && a.kind == b.kind && a.x == b.x && a.y == b.y &&
           a.rotation == b.rotation;
}
bool same(const MC::Movement &a, const MC::Movement &b)
{
    return a.blockId == b.blockId && a.x == b.x && a.y == b.y && a.rotation == b.rotation;
}
// Checks the sizes first, then compares element by element through the `same` overloads, so lists
// of message structs need no `operator==` of their own.
template <typename T> bool sameLists(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i), b.at(i)))
            return false;
    }
    return true;
}
// These exist for readers whose result is a plain int or an int list (`readClientId`,
// `readResendRequest`, `readInput`), so that `roundTrip` can call `same` on every result.
bool same(int a, int b)
{
    return a == b;
}
bool same(const QList<int> &a, const QList<int> &b)
{
    return a == b;
}
// `readMergeBlocks` returns a bare movement list, so it needs its own overload next to the one for
// `MoveBlocks`.
bool same(const QList<MC::Movement> &a, const QList<MC::Movement> &b)
{
    return sameLists(a, b);
}
// `field` is compared as a whole, while the snapshot's blocks go through `sameLists` because they
// are structs.
bool same(const MC::GameState &a, const MC::GameState &b)
{
    return a.fieldsizeX == b.fieldsizeX && a.paused == b.paused && a.score == b.score &&
           a.playtime == b.playtime && a.field == b.field && sameLists(a.blocks, b.blocks);
}
bool same(const MC::MoveBlocks &a, const MC::MoveBlocks &b)
{
    return sameLists(a.movements, b.movements) && a.firstActive == b.firstActive &&
           a.secondActive == b.secondActive;
}
bool same(const MC::Pause &a, const MC::Pause &b)
{
    return a.clientId == b.clientId && a.countDown == b.countDown;
}
bool same(const MC::GameOver &a, const MC::GameOver &b)
{
    return a.score == b.score && a.lines == b.lines && a.playtime == b.playtime;
}

// Both ends are inclusive: `within(3, 0, 3)` is true and `within(-1, 0, 3)` is false.
bool within(int value, int low, int high)
{
    return value >= low && value <= high;
}

// An empty list counts as within any range.
bool allWithin(const QList<int> &values, int low, int high)
{
    for (const int value : values) {
        if (!within(value, low, high))
            return false;
    }
    return true;
}

// A name as the readers hand it on: one field of at most 16 characters.
bool isCleanName(const QString &name)
{
    // `toUcs4` counts code points, not UTF-16 units, so 16 characters outside the BMP (32 units)
    // still pass. Cleaning a clean name must leave it unchanged.
    return name.toUcs4().size() <= MC::maxPlayerNameLength && !name.contains(QLatin1Char(' ')) &&
           MC::cleanPlayerName(name) == name;
}

bool allClean(const QStringList &names)
{
    for (const QString &name : names) {
        if (!isCleanName(name))
            return false;
    }
    return true;
}

// Only a new block may be the ground block, with kind -1. Snapshot blocks must have a kind from 0
// to 6. Ids and positions may be any int.
bool validBlock(const MC::Block &block, bool allowGround)
{
    return within(block.color, MC::lowestColor, MC::highestColor) &&
           within(block.kind, allowGround ? -1 : 0, 6) && within(block.rotation, 0, 3);
}

// Only the rotation is bounded. Block ids and coordinates are not checked.
bool validMovements(const QList<MC::Movement> &movements)
{
    for (const MC::Movement &movement : movements) {
        if (!within(movement.rotation, 0, 3))
            return false;
    }
    return true;
}

// Reads, checks the value, writes it and reads it again.
template <typename Read, typename Write, typename Valid>
void roundTrip(const QString &text, Read read, Write write, Valid valid)
{
    // A reader may refuse the text; that is not a failure, so the function just returns.
    const auto value = read(text);
    if (!value)
        return;
    // The range check runs before writing, so a value outside the promised range is reported even
    // if it would round-trip.
    FUZZ_CHECK(valid(*value));
    // Whatever a reader accepted must be written in a form that the same reader accepts again and
    // reads as an equal value.
    const auto again = read(write(*value));
    FUZZ_CHECK(again);
    FUZZ_CHECK(same(*again, *value));
}

void helpers(const QString &text)
{
    // Cleaning arbitrary text must always give a name that `isCleanName` accepts.
    const QString name = MC::cleanPlayerName(text);
    FUZZ_CHECK(isCleanName(name));

    // The limits include 0 and the chat maximum. The result must be a prefix of the text no longer
    // than the limit. It may end in a high surrogate only when that is the whole text. For
    // example, with "a" followed by an emoji (3 units) and a limit of 2, "a" is fine but "a" plus
    // the high surrogate fails.
    for (const int limit : {0, 1, 16, MC::maxChatLength}) {
        const QString bounded = MC::boundText(text, limit);
        FUZZ_CHECK(bounded.size() <= limit && text.startsWith(bounded));
        FUZZ_CHECK(bounded.isEmpty() || !bounded.back().isHighSurrogate() ||
                   bounded.size() == text.size());
    }

    // `half` is a prefix of the text. `passwordsEqual` must agree with a plain comparison of the
    // UTF-8 bytes, which is true for empty text.
    const QString half = text.left(text.size() / 2);
    FUZZ_CHECK(MC::passwordsEqual(text, text));
    FUZZ_CHECK(MC::passwordsEqual(text, half) == (text.toUtf8() == half.toUtf8()));

    // These ranges cover the full int range, ranges that start below zero and a single allowed
    // value.
    const struct
    {
        int low;
        int high;
    } ranges[] = {{INT_MIN, INT_MAX}, {0, 3}, {-1, 3}, {-3, 5}, {1, 1}};
    for (const auto &range : ranges) {
        // An accepted number must lie within its range, and its decimal form must read back to the
        // same number.
        if (const auto number = MC::readNumber(text, range.low, range.high)) {
            FUZZ_CHECK(within(*number, range.low, range.high));
            const auto again = MC::readNumber(QString::number(*number), range.low, range.high);
            FUZZ_CHECK(again && *again == *number);
        }
    }
}

} // namespace

// This target needs only the application object, not the client's directory.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Invalid UTF-8 becomes replacement characters, so every reader and helper below sees the same
    // decoded text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    helpers(text);

    // A hello may carry -1 as its client id. The player count runs from 1 to the number of local
    // players.
    roundTrip(text, MC::readHello, MC::writeHello, [](const MC::Hello &v) {
        return within(v.clientId, -1, MC::clientIdCount - 1) &&
               within(v.playerCount, 1, MC::localPlayerCount);
    });
    roundTrip(text, MC::readHelloAnswer, MC::writeHelloAnswer, [](const MC::HelloAnswer &v) {
        return within(v.value, MC::answerWrongPassword, MC::clientIdCount - 1);
    });
    // Each list holds exactly one entry per local player. A status of -1 marks a missing second
    // local player.
    roundTrip(text, MC::readPlayers, MC::writePlayers, [](const MC::Players &v) {
        return v.names.size() == MC::localPlayerCount && allClean(v.names) &&
               v.colors.size() == MC::localPlayerCount &&
               allWithin(v.colors, MC::lowestColor, MC::highestColor) &&
               // -1: a client without a second local player
               v.status.size() == MC::localPlayerCount &&
               allWithin(v.status, -1, MC::highestStatus);
    });
    // Here the status must not be -1. Colors may go down to `-automaticColorOffset`, below the
    // range that `Players` allows.
    roundTrip(text, MC::readPlayerlist, MC::writePlayerlist, [](const MC::Playerlist &v) {
        return v.clientIds.size() == MC::playerlistEntries &&
               allWithin(v.clientIds, -1, MC::clientIdCount - 1) && allClean(v.names) &&
               v.names.size() == MC::playerlistEntries &&
               v.colors.size() == MC::playerlistEntries &&
               allWithin(v.colors, -MC::automaticColorOffset, MC::highestColor) &&
               v.status.size() == MC::playerlistEntries &&
               allWithin(v.status, 0, MC::highestStatus);
    });
    // Both chat readers use the same writer but promise different sender ranges. The client's
    // reader allows only a local player index, while the server's also allows -2 and -1.
    roundTrip(text, MC::readClientChat, MC::writeChat, [](const MC::Chat &v) {
        return within(v.player, 0, MC::localPlayerCount - 1) &&
               v.message.size() <= MC::maxChatLength;
    });
    roundTrip(text, MC::readServerChat, MC::writeChat, [](const MC::Chat &v) {
        return within(v.player, -2, MC::clientIdCount - 1) && v.message.size() <= MC::maxChatLength;
    });
    // Pings may be -1. The only other rule is that ids and pings come in equal numbers.
    roundTrip(text, MC::readPinglist, MC::writePinglist, [](const MC::Pinglist &v) {
        return v.clientIds.size() == v.pings.size() &&
               allWithin(v.clientIds, -1, MC::clientIdCount - 1) && allWithin(v.pings, -1, INT_MAX);
    });
    roundTrip(text, MC::readGameStart, MC::writeGameStart, [](const MC::GameStart &v) {
        return within(v.clientId, -1, MC::clientIdCount - 1) && MC::isFieldWidth(v.fieldsizeX) &&
               within(v.countDown, 0, 3);
    });
    roundTrip(text, MC::readNewBlock, MC::writeBlock,
              [](const MC::Block &v) { return validBlock(v, true); });
    roundTrip(text, MC::readGameState, MC::writeGameState, [](const MC::GameState &v) {
        bool blocksValid = v.blocks.size() <= MC::maxSnapshotBlocks;
        for (const MC::Block &block : v.blocks)
            blocksValid = blocksValid && validBlock(block, false);
        return blocksValid && MC::isSnapshotField(v.field, v.fieldsizeX) &&
               !v.playtime.contains(QLatin1Char(' '));
    });
    // An input is a fixed number of counters, and none of them may be negative.
    roundTrip(text, MC::readInput, MC::writeInput, [](const QList<int> &v) {
        return v.size() == MC::inputCounterCount && allWithin(v, 0, INT_MAX);
    });
    roundTrip(text, MC::readMergeBlocks, MC::writeMovements, validMovements);
    // `writeMoveBlocks` takes the movements already written plus the two active ids, so a lambda
    // joins the two writers.
    roundTrip(
        text, MC::readMoveBlocks,
        [](const MC::MoveBlocks &v) {
            return MC::writeMoveBlocks(MC::writeMovements(v.movements), v.firstActive,
                                       v.secondActive);
        },
        [](const MC::MoveBlocks &v) { return validMovements(v.movements); });
    roundTrip(text, MC::readPause, MC::writePause, [](const MC::Pause &v) {
        return within(v.clientId, -1, MC::clientIdCount - 1) && within(v.countDown, -1, 3);
    });
    roundTrip(text, MC::readGameOver, MC::writeGameOver, [](const MC::GameOver &v) {
        return v.lines >= 0 && !v.playtime.contains(QLatin1Char(' '));
    });
    // The client id reader runs both ways. `allowNone` widens the lower bound from 0 to -1.
    for (const bool allowNone : {false, true}) {
        roundTrip(
            text, [allowNone](const QString &t) { return MC::readClientId(t, allowNone); },
            MC::writeClientId,
            [allowNone](int v) { return within(v, allowNone ? -1 : 0, MC::clientIdCount - 1); });
    }
    // Any int is a valid resend request; only the round trip is checked.
    roundTrip(text, MC::readResendRequest, MC::writeResendRequest, [](int) { return true; });
    return 0;
}
