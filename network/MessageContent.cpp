/*
 * Writes and reads the space-separated contents of the game's messages. Each writer joins a
 * struct's fields with single spaces. Each reader splits with empty parts kept and usually checks
 * the field count first. It then walks the fields with a Fields cursor that bounds numbers and
 * remembers the first failure, so it tests good() once and returns nothing if any field was bad or
 * missing. Player names are cleaned so that each stays a single field and the counts hold.
 */
#include "network/MessageContent.h"

#include "model/GameConstants.h"

#include <algorithm>
#include <limits>

namespace MessageContent {

namespace {

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int lowestKind = 0;
constexpr int highestKind = blockKindCount - 1;
// readBlock admits this kind only when allowGround is set, which readNewBlock does and
// readGameState doesn't.
constexpr int groundKind = -1;
constexpr int highestRotation = rotationCount - 1;
// The start and resume countdowns count 3, 2, 1, 0; -1 means paused.
constexpr int countDownStart = 3;
constexpr int blockFields = 6;
constexpr int movementFields = 4;
constexpr int snapshotHeadFields = 5;

const QLatin1Char space(' ');

QString truth(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// Only the exact text T is true; any other field, even "t", reads as false, so a letter field
// fails only when it is missing.
bool readTruth(const QString &field)
{
    return field == QLatin1String("T");
}

bool isColor(int color)
{
    return color >= lowestColor && color <= highestColor;
}

// The player list's colour: a colour, or an automatic one as colour - 10.
bool isListColor(int color)
{
    return isColor(color) ||
           (color >= -automaticColorOffset && color <= highestColor - automaticColorOffset);
}

// A reader's cursor over the fields; the first failed read sticks.
class Fields
{
public:
    // Keeps a reference to the list, which must outlive the cursor; each reader builds it over a
    // local list held for the whole read.
    explicit Fields(const QStringList &fields) : fields(fields) {}

    int number(int min = intMin, int max = intMax)
    {
        // Past the end or after a failure, reads give 0 and mark the cursor failed, so callers can
        // keep reading and test good() once at the end.
        if (!ok || index >= fields.size()) {
            ok = false;
            return 0;
        }
        // The index advances even past a bad field, which keeps later reads aligned.
        const std::optional<int> value = readNumber(fields.at(index++), min, max);
        if (!value)
            ok = false;
        return value.value_or(0);
    }

    QString text()
    {
        if (!ok || index >= fields.size()) {
            ok = false;
            return {};
        }
        return fields.at(index++);
    }

    bool good() const { return ok; }

private:
    const QStringList &fields;
    qsizetype index = 0;
    bool ok = true;
};

QString number(int value)
{
    return QString::number(value);
}

std::optional<Block> readBlock(Fields &in, bool allowGround)
{
    Block block;
    block.id = in.number();
    block.color = in.number(lowestColor, highestColor);
    // The kind runs from groundKind when allowed, otherwise from 0, up to blockKindCount - 1.
    block.kind = in.number(allowGround ? groundKind : lowestKind, highestKind);
    block.x = in.number();
    block.y = in.number();
    block.rotation = in.number(0, highestRotation);
    if (!in.good())
        return std::nullopt;
    return block;
}

std::optional<Movement> readMovement(Fields &in)
{
    Movement movement;
    movement.blockId = in.number();
    movement.x = in.number();
    movement.y = in.number();
    movement.rotation = in.number(0, highestRotation);
    if (!in.good())
        return std::nullopt;
    return movement;
}

std::optional<Chat> readChat(const QString &content, int lowestPlayer, int highestPlayer)
{
    // The first space ends the player number and the rest, spaces included, is the message: "1 hi
    // there" gives player 1 and "hi there". A content with no space is refused, so an empty
    // message must still be "1 ".
    const qsizetype separator = content.indexOf(space);
    if (separator < 0)
        return std::nullopt;
    const std::optional<int> player =
        readNumber(content.left(separator), lowestPlayer, highestPlayer);
    if (!player)
        return std::nullopt;
    // The message is cut to maxChatLength UTF-16 units without leaving half a surrogate pair.
    return Chat{*player, boundText(content.mid(separator + 1), maxChatLength)};
}

} // namespace

QString cleanPlayerName(const QString &name)
{
    // Works on code points, so the length cap counts characters, not UTF-16 units, and never
    // splits a pair.
    QList<uint> codePoints = name.toUcs4();
    if (codePoints.size() > maxPlayerNameLength)
        codePoints.resize(maxPlayerNameLength);
    for (uint &codePoint : codePoints) {
        const auto c = char32_t(codePoint);
        // Blanks and unprintable characters become underscores, so a name stays one
        // space-separated field: "Ann Lee" becomes "Ann_Lee".
        if (QChar::isSpace(c) || !QChar::isPrint(c))
            codePoint = '_';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                             codePoints.size());
}

QString boundText(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    // With maxLength 5 and a high surrogate as the fifth unit, four units are kept so that no lone
    // half remains.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

bool passwordsEqual(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Every byte of the longer text is compared and a length difference alone sets a bit, so the
    // loop runs the same number of times wherever the texts first differ.
    const qsizetype length = qMax(x.size(), y.size());
    unsigned difference = x.size() == y.size() ? 0U : 1U;
    for (qsizetype i = 0; i < length; ++i) {
        const auto p = static_cast<unsigned char>(i < x.size() ? x.at(i) : 0);
        const auto q = static_cast<unsigned char>(i < y.size() ? y.at(i) : 0);
        difference |= unsigned(p ^ q);
    }
    return difference == 0;
}

QStringList splitFields(const QString &content)
{
    // Empty parts are kept, so doubled or leading spaces show up as empty fields, which numbers
    // reject and readMoveBlocks relies on.
    return content.split(space, Qt::KeepEmptyParts);
}

std::optional<int> readNumber(const QString &field, int min, int max)
{
    // Sign and ten digits at most: anything longer is out of range anyway.
    if (field.isEmpty() || field.size() > 11)
        return std::nullopt;
    // One leading minus, then digits only: "-", "+5", " 5" and "5.0" all fail. The value is read
    // as 64-bit, so out-of-range ten-digit numbers are compared with the bounds rather than
    // wrapped.
    const qsizetype first = field.at(0) == QLatin1Char('-') ? 1 : 0;
    if (first == field.size())
        return std::nullopt;
    for (qsizetype i = first; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = field.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return int(value);
}

bool isFieldWidth(int fieldsizeX)
{
    // A width must be positive, at most maxFieldsizeX, and a whole number of columnsPerPlayer
    // columns.
    return fieldsizeX > 0 && fieldsizeX <= maxFieldsizeX && fieldsizeX % columnsPerPlayer == 0;
}

bool isSnapshotField(const QByteArray &field, int fieldsizeX)
{
    // Each byte holds two 4-bit values, so fieldsizeX × fieldRows values take half as many bytes.
    // Every value must lie in 1 to 7, which keeps each byte in ASCII and never NUL.
    if (!isFieldWidth(fieldsizeX) || field.size() != fieldsizeX * fieldRows / 2)
        return false;
    for (const char byte : field) {
        const int high = (static_cast<unsigned char>(byte) >> 4) & 0xf;
        const int low = static_cast<unsigned char>(byte) & 0xf;
        if (high < 1 || high > 7 || low < 1 || low > 7)
            return false;
    }
    return true;
}

QString writeHello(const Hello &hello)
{
    // The password comes last so that it may hold spaces; an empty one leaves a trailing space,
    // which gives readHello its fourth, empty field.
    return number(hello.clientId) + space + number(hello.playerCount) + space +
           number(hello.serverId) + space + hello.password;
}

std::optional<Hello> readHello(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() < 4)
        return std::nullopt;
    Fields in(fields);
    Hello hello;
    hello.clientId = in.number(-1, clientIdCount - 1);
    hello.playerCount = in.number(1, localPlayerCount);
    hello.serverId = in.number();
    if (!in.good())
        return std::nullopt;
    // The password is the rest of the content, spaces and all.
    hello.password = fields.mid(3).join(space);
    return hello;
}

QString writeHelloAnswer(const HelloAnswer &answer)
{
    return number(answer.value) + space + truth(answer.host);
}

std::optional<HelloAnswer> readHelloAnswer(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() != 2)
        return std::nullopt;
    Fields in(fields);
    HelloAnswer answer;
    // Exactly two fields are accepted: a value from answerWrongPassword up to the highest client
    // id, then the host letter.
    answer.value = in.number(answerWrongPassword, clientIdCount - 1);
    answer.host = readTruth(in.text());
    if (!in.good())
        return std::nullopt;
    return answer;
}

QString writePlayers(const Players &players)
{
    QStringList fields;
    for (int i = 0; i < localPlayerCount; ++i) {
        // Missing entries get an empty name, automaticColor and status 0, so the content always
        // has localPlayerCount × 3 fields.
        fields << cleanPlayerName(players.names.value(i))
               << number(players.colors.value(i, automaticColor))
               << number(players.status.value(i, 0));
    }
    return fields.join(space);
}

std::optional<Players> readPlayers(const QString &content)
{
    const QStringList fields = splitFields(content);
    // Exactly three fields per local player; each name is cleaned again on reading.
    if (fields.size() != localPlayerCount * 3)
        return std::nullopt;
    Fields in(fields);
    Players players;
    for (int i = 0; i < localPlayerCount; ++i) {
        players.names << cleanPlayerName(in.text());
        players.colors << in.number(lowestColor, highestColor);
        // A client without a second local player sends status -1 for it.
        players.status << in.number(-1, highestStatus);
    }
    if (!in.good())
        return std::nullopt;
    return players;
}

QString writePlayerlist(const Playerlist &list)
{
    QStringList fields;
    for (int i = 0; i < playerlistEntries; ++i) {
        // Each of the playerlistEntries slots writes four fields; an empty slot is id -1, an empty
        // name, automaticColor and status 0.
        fields << number(list.clientIds.value(i, -1)) << cleanPlayerName(list.names.value(i))
               << number(list.colors.value(i, automaticColor)) << number(list.status.value(i, 0));
    }
    return fields.join(space);
}

std::optional<Playerlist> readPlayerlist(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() != playerlistEntries * 4)
        return std::nullopt;
    Fields in(fields);
    Playerlist list;
    for (int i = 0; i < playerlistEntries; ++i) {
        list.clientIds << in.number(-1, clientIdCount - 1);
        list.names << cleanPlayerName(in.text());
        // Read unbounded, then checked against both the plain and the automatic colour ranges.
        const int color = in.number();
        if (!isListColor(color))
            return std::nullopt;
        list.colors << color;
        list.status << in.number(0, highestStatus);
    }
    if (!in.good())
        return std::nullopt;
    return list;
}

QString writeChat(const Chat &chat)
{
    return number(chat.player) + space + chat.message;
}

std::optional<Chat> readClientChat(const QString &content)
{
    return readChat(content, 0, localPlayerCount - 1);
}

std::optional<Chat> readServerChat(const QString &content)
{
    // -1 and -2 are the server's own notices.
    return readChat(content, -2, clientIdCount - 1);
}

QString writePinglist(const Pinglist &list)
{
    QStringList fields;
    // Pairs are written up to the shorter list, so an unmatched id or ping is left out.
    const qsizetype count = qMin(list.clientIds.size(), list.pings.size());
    for (qsizetype i = 0; i < count; ++i)
        fields << number(list.clientIds.at(i)) << number(list.pings.at(i));
    return fields.join(space);
}

std::optional<Pinglist> readPinglist(const QString &content)
{
    // An empty content splits into one empty field and so reads as an empty list.
    const QStringList fields = splitFields(content);
    Pinglist list;
    // A list without a single pair still answers the ping.
    if (fields.size() < 2)
        return list;
    if (fields.size() % 2 != 0)
        return std::nullopt;
    Fields in(fields);
    for (qsizetype k = 0; k < fields.size() / 2; ++k) {
        list.clientIds << in.number(-1, clientIdCount - 1);
        list.pings << in.number(-1);
    }
    if (!in.good())
        return std::nullopt;
    return list;
}

QString writeGameStart(const GameStart &start)
{
    return number(start.clientId) + space + number(start.fieldsizeX) + space +
           number(start.countDown);
}

std::optional<GameStart> readGameStart(const QString &content)
{
    const QStringList fields = splitFields(content);
    // Exactly a client id, a width and a countdown of 0 to 3; the width must also pass
    // isFieldWidth.
    if (fields.size() != 3)
        return std::nullopt;
    Fields in(fields);
    GameStart start;
    start.clientId = in.number(-1, clientIdCount - 1);
    start.fieldsizeX = in.number();
    start.countDown = in.number(0, countDownStart);
    if (!in.good() || !isFieldWidth(start.fieldsizeX))
        return std::nullopt;
    return start;
}

QString writeBlock(const Block &block)
{
    return number(block.id) + space + number(block.color) + space + number(block.kind) + space +
           number(block.x) + space + number(block.y) + space + number(block.rotation);
}

std::optional<Block> readNewBlock(const QString &content)
{
    const QStringList fields = splitFields(content);
    // Exactly one block of six fields; only here may its kind be groundKind.
    if (fields.size() != blockFields)
        return std::nullopt;
    Fields in(fields);
    return readBlock(in, true);
}

QString writeGameState(const GameState &state)
{
    QByteArray field = state.field;
    // Only the bytes before the first NUL are sent, so a NUL-padded buffer ends the text there.
    const qsizetype zero = field.indexOf('\0');
    if (zero >= 0)
        field.truncate(zero);
    QString content = number(state.fieldsizeX) + space + truth(state.paused) + space +
                      number(state.score) + space + state.playtime + space +
                      QString::fromUtf8(field);
    for (const Block &block : state.blocks)
        content += space + writeBlock(block);
    return content;
}

std::optional<GameState> readGameState(const QString &content)
{
    const QStringList fields = splitFields(content);
    // Five head fields, then six per block: 17 fields give two blocks, 16 fail the remainder test,
    // and more than maxSnapshotBlocks blocks fail as well.
    const qsizetype blockCount = (fields.size() - snapshotHeadFields) / blockFields;
    if (fields.size() < snapshotHeadFields ||
        (fields.size() - snapshotHeadFields) % blockFields != 0 || blockCount > maxSnapshotBlocks)
        return std::nullopt;
    Fields in(fields);
    GameState state;
    state.fieldsizeX = in.number();
    state.paused = readTruth(in.text());
    state.score = in.number();
    state.playtime = in.text();
    // The field travels as text and is turned back into bytes before isSnapshotField checks its
    // size and values against the width just read.
    state.field = in.text().toUtf8();
    if (!in.good() || !isSnapshotField(state.field, state.fieldsizeX))
        return std::nullopt;
    for (qsizetype b = 0; b < blockCount; ++b) {
        const std::optional<Block> block = readBlock(in, false);
        if (!block)
            return std::nullopt;
        state.blocks << *block;
    }
    return state;
}

std::optional<QList<int>> readInput(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() != inputCounterCount)
        return std::nullopt;
    Fields in(fields);
    QList<int> input;
    // Each of the inputCounterCount counters must be 0 or more.
    for (int i = 0; i < inputCounterCount; ++i)
        input << in.number(0);
    if (!in.good())
        return std::nullopt;
    return input;
}

QString writeInput(const QList<int> &input)
{
    QStringList fields;
    for (const int counter : input)
        fields << number(counter);
    return fields.join(space);
}

QString writeMovements(const QList<Movement> &movements)
{
    QStringList fields;
    for (const Movement &movement : movements) {
        fields << number(movement.blockId) << number(movement.x) << number(movement.y)
               << number(movement.rotation);
    }
    return fields.join(space);
}

std::optional<QList<Movement>> readMergeBlocks(const QString &content)
{
    QList<Movement> movements;
    // An empty content is an empty list; splitting it would give one empty field, which is no
    // multiple of four.
    if (content.isEmpty())
        return movements;
    const QStringList fields = splitFields(content);
    if (fields.size() % movementFields != 0)
        return std::nullopt;
    Fields in(fields);
    for (qsizetype m = 0; m < fields.size() / movementFields; ++m) {
        const std::optional<Movement> movement = readMovement(in);
        if (!movement)
            return std::nullopt;
        movements << *movement;
    }
    return movements;
}

QString writeMoveBlocks(const QString &movementPart, int firstActive, int secondActive)
{
    // An empty movementPart leaves a leading space, which readMoveBlocks reads as no movements.
    return movementPart + space + number(firstActive) + space + number(secondActive);
}

std::optional<MoveBlocks> readMoveBlocks(const QString &content)
{
    QStringList fields = splitFields(content);
    if (fields.size() < 3)
        return std::nullopt;
    // Without movements the content starts with a space: an empty field 0.
    const bool noMovements = fields.first().isEmpty();
    if (noMovements) {
        // With no movements only the two active ids may follow: " 3 -1" gives the fields "", "3",
        // "-1", and dropping the empty one leaves 3 and -1.
        if (fields.size() != 3)
            return std::nullopt;
        fields.removeFirst();
    } else if ((fields.size() - 2) % movementFields != 0) {
        return std::nullopt;
    }
    Fields in(fields);
    MoveBlocks moves;
    for (qsizetype m = 0; m < (fields.size() - 2) / movementFields; ++m) {
        const std::optional<Movement> movement = readMovement(in);
        if (!movement)
            return std::nullopt;
        moves.movements << *movement;
    }
    moves.firstActive = in.number();
    moves.secondActive = in.number();
    if (!in.good())
        return std::nullopt;
    return moves;
}

QString writePause(const Pause &pause)
{
    return number(pause.clientId) + space + number(pause.countDown);
}

std::optional<Pause> readPause(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() != 2)
        return std::nullopt;
    Fields in(fields);
    Pause pause;
    pause.clientId = in.number(-1, clientIdCount - 1);
    pause.countDown = in.number(-1, countDownStart);
    if (!in.good())
        return std::nullopt;
    return pause;
}

QString writeGameOver(const GameOver &over)
{
    return number(over.score) + space + number(over.lines) + space + over.playtime;
}

std::optional<GameOver> readGameOver(const QString &content)
{
    const QStringList fields = splitFields(content);
    if (fields.size() != 3)
        return std::nullopt;
    Fields in(fields);
    GameOver over;
    over.score = in.number();
    over.lines = in.number(0);
    over.playtime = in.text();
    // The play time must pass isPlayTime, and lines must be 0 or more.
    if (!in.good() || !isPlayTime(over.playtime))
        return std::nullopt;
    return over;
}

bool isPlayTime(const QString &text)
{
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The hours take all but the last six characters and must be two to six digits: "12:34:56"
    // gives hours 2, with colons at 2 and 5. A text under eight characters fails before any
    // character is read.
    const qsizetype hours = text.size() - 6;
    if (hours < 2 || hours > 6 || text.at(hours) != QLatin1Char(':') ||
        text.at(hours + 3) != QLatin1Char(':'))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i != hours && i != hours + 3 && !digit(text.at(i)))
            return false;
    }
    // Minutes and seconds must be under 60, tested on their tens digit: "00:60:00" fails.
    return text.at(hours + 1) < QLatin1Char('6') && text.at(hours + 4) < QLatin1Char('6');
}

std::optional<qint64> readPlayTime(const QString &text)
{
    if (!isPlayTime(text))
        return std::nullopt;
    // At most six digits of hours: far inside qint64.
    const qsizetype hours = text.size() - 6;
    // "01:02:03" gives 3600 + 120 + 3 = 3723 seconds, returned as 3723000 milliseconds.
    const qint64 seconds = text.left(hours).toLongLong() * 3600 +
                           text.mid(hours + 1, 2).toInt() * 60 + text.mid(hours + 4, 2).toInt();
    return seconds * 1000;
}

QString writePlayTime(qint64 millis)
{
    // Negative times are written as zero and leftover milliseconds are dropped: 3723999 gives
    // "01:02:03"; hours take at least two digits, and more when needed.
    const qint64 seconds = std::max<qint64>(0, millis) / 1000;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

QString writeClientId(int clientId)
{
    return number(clientId);
}

std::optional<int> readClientId(const QString &content, bool allowNone)
{
    // allowNone admits -1 besides the client ids.
    return readNumber(content, allowNone ? -1 : 0, clientIdCount - 1);
}

QString writeResendRequest(int number)
{
    return QString::number(number);
}

std::optional<int> readResendRequest(const QString &content)
{
    // Any int the field holds is accepted.
    return readNumber(content, intMin, intMax);
}

} // namespace MessageContent
