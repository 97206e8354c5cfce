#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The contents of the game and lobby messages: one plain writer and one reader
// per message kind. A content is a list of fields joined by single spaces.
//
// Writers trust their caller. Readers trust nothing: every field is checked
// (count, number form, range) and a content that fails any check gives no
// value at all, so nothing malformed reaches a signal, an index or a divisor.
// Numbers must be plain decimal ("-" and digits, within int range).
namespace MessageContent {

// Longest player name a server keeps; longer names are cut.
constexpr int maxPlayerNameLength = 16;
// Longest chat text a reader passes on; longer texts are cut.
constexpr int maxChatLength = 200;
// A server hands out client ids 0 to clientIdCount - 1.
constexpr int clientIdCount = 4;
constexpr int localPlayerCount = 2;
constexpr int playerlistEntries = 4;
// Ten cumulative press counters: five actions for each local player.
constexpr int inputCounterCount = 10;
// A snapshot carries the current and the next block of at most four players.
constexpr int maxSnapshotBlocks = 8;
constexpr int lowestColor = -1;
constexpr int highestColor = 5;
// The player list sends an automatic colour as the colour minus 10.
constexpr int automaticColorOffset = 10;
constexpr int highestStatus = 6;
// Refusals that a hello answer may carry in place of a client id.
constexpr int answerServerFull = -1;
constexpr int answerWrongServer = -2;
constexpr int answerWrongPassword = -3;

// Spaces and control characters become '_', and the name is cut to
// maxPlayerNameLength characters, so a name always travels as one field.
QString cleanPlayerName(const QString &name);
// Cuts a text to at most maxLength characters without splitting a surrogate pair.
QString boundText(const QString &text, int maxLength);
// Compares two passwords in time that does not depend on where they differ.
bool passwordsEqual(const QString &a, const QString &b);

// Splits at every space, keeping empty parts.
QStringList splitFields(const QString &content);
// A plain decimal number within [min, max]; nothing for anything else.
std::optional<int> readNumber(const QString &field, int min, int max);
// 12, 24, 36 or 48 columns.
bool isFieldWidth(int fieldsizeX);
// A snapshot field: fieldsizeX * 25 / 2 bytes, each holding two cells 1 to 7.
bool isSnapshotField(const QByteArray &field, int fieldsizeX);

struct Hello
{
    int clientId = -1;
    int playerCount = 1;
    int serverId = -1;
    QString password;
};
QString writeHello(const Hello &hello);
std::optional<Hello> readHello(const QString &content);

struct HelloAnswer
{
    int value = answerServerFull; // a client id, or a refusal below 0
    bool host = false;
};
QString writeHelloAnswer(const HelloAnswer &answer);
std::optional<HelloAnswer> readHelloAnswer(const QString &content);

// CPLR: the two local players of one client.
struct Players
{
    QStringList names;
    QList<int> colors;
    QList<int> status;
};
QString writePlayers(const Players &players);
std::optional<Players> readPlayers(const QString &content);

// SPLR: the four player slots of the server.
struct Playerlist
{
    QList<int> clientIds;
    QStringList names;
    QList<int> colors;
    QList<int> status;
};
QString writePlayerlist(const Playerlist &list);
std::optional<Playerlist> readPlayerlist(const QString &content);

// CMSG (player = local player number) and SMSG (player = slot, or a negative
// notice id).
struct Chat
{
    int player = 0;
    QString message;
};
QString writeChat(const Chat &chat);
std::optional<Chat> readClientChat(const QString &content);
std::optional<Chat> readServerChat(const QString &content);

struct Pinglist
{
    QList<int> clientIds;
    QList<int> pings;
};
QString writePinglist(const Pinglist &list);
std::optional<Pinglist> readPinglist(const QString &content);

struct GameStart
{
    int clientId = -1;
    int fieldsizeX = 12;
    int countDown = 0;
};
QString writeGameStart(const GameStart &start);
std::optional<GameStart> readGameStart(const QString &content);

// A block as the snapshot and the new-block message carry it.
struct Block
{
    int id = 0;
    int color = -1;
    int kind = -1;
    int x = 0;
    int y = 0;
    int rotation = 0;
};
QString writeBlock(const Block &block);
// SBLC: kind -1 is the ground block.
std::optional<Block> readNewBlock(const QString &content);

struct GameState
{
    int fieldsizeX = 12;
    bool paused = false;
    int score = 0;
    QString playtime;
    QByteArray field;
    QList<Block> blocks;
};
QString writeGameState(const GameState &state);
std::optional<GameState> readGameState(const QString &content);

std::optional<QList<int>> readInput(const QString &content);
QString writeInput(const QList<int> &input);

struct Movement
{
    int blockId = 0;
    int x = 0;
    int y = 0;
    int rotation = 0;
};
// The movement part of SMVE and the whole of SMRG.
QString writeMovements(const QList<Movement> &movements);
std::optional<QList<Movement>> readMergeBlocks(const QString &content);

// SMVE: the movements, then the receiving client's two active block ids.
struct MoveBlocks
{
    QList<Movement> movements;
    int firstActive = -1;
    int secondActive = -1;
};
QString writeMoveBlocks(const QString &movementPart, int firstActive, int secondActive);
std::optional<MoveBlocks> readMoveBlocks(const QString &content);

struct Pause
{
    int clientId = -1;
    int countDown = -1;
};
QString writePause(const Pause &pause);
std::optional<Pause> readPause(const QString &content);

struct GameOver
{
    int score = 0;
    int lines = 0;
    QString playtime;
};
QString writeGameOver(const GameOver &over);
// The play time is "hh:mm:ss" (hours two digits or more, up to six; minutes and
// seconds below 60), the only form a highscore line may hold.
std::optional<GameOver> readGameOver(const QString &content);
bool isPlayTime(const QString &text);
// A play time's milliseconds (whole seconds, every hour counted); nothing for
// a text that is not one.
std::optional<qint64> readPlayTime(const QString &text);
// Milliseconds as a play time: the hours keep counting past 23, with two
// digits at least; below a second and below zero count as nothing.
QString writePlayTime(qint64 millis);

// One client id as the only field: CKCK, SKCK, SDSC, SSHD and SRST. With
// allowNone, -1 is accepted too.
QString writeClientId(int clientId);
std::optional<int> readClientId(const QString &content, bool allowNone);

// BRES: the requester's sequence counter.
QString writeResendRequest(int number);
std::optional<int> readResendRequest(const QString &content);

} // namespace MessageContent
