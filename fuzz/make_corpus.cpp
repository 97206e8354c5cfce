// Writes the seed corpora of the fuzz targets: real frames and contents as
// the writers of the core produce them, scripts for the link targets
// (format in DispatchFuzz.h and fuzz_master.cpp) and the client targets
// (ClientFuzz.h), and highscore files.
//   fuzz_make_corpus <repository>/fuzz/corpus

#include "FuzzSupport.h"

#include "client/Highscore.h"
#include "model/GameConstants.h"
#include "network/MasterProtocol.h"
#include "network/MessageContent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace MC = MessageContent;

namespace {

ConnectionMessage msg(const char *tag, const QString &content, int number = -1)
{
    return ConnectionMessage(QString::fromLatin1(tag), content, number);
}

// Encodes with the core's own FrameCodec, so every frame seed has exactly the bytes the program
// would send.
QByteArray frame(const char *tag, const QString &content, int number = -1)
{
    return FrameCodec::encode(msg(tag, content, number));
}

// A script line: step, target, then a message in the script format.
QByteArray line(const char *prefix, const char *tag, const QString &content, int number = -1)
{
    // The prefix goes directly in front of the message line with no separator, so the two prefix
    // characters (step, then target) must come first.
    return QByteArray(prefix) + fuzz::lineOfMessage(msg(tag, content, number));
}

// The settings bytes form the first line, and each script line follows after a '\n'; nothing
// trails the last line. For example, settings "\x01" and lines {"Gr", "Gs"} give "\x01\nGr\nGs".
QByteArray script(const QByteArray &settings, const QList<QByteArray> &lines)
{
    QByteArray text = settings;
    for (const QByteArray &l : lines)
        text += '\n' + l;
    return text;
}

// Builds a snapshot with a field 24 columns wide and 24 * fieldRows / 2 bytes long; the field is
// filled with one byte value except at index 3, so its content is not uniform. Two blocks are
// included, one at negative coordinates.
QString gameState()
{
    MC::GameState state;
    state.fieldsizeX = 24;
    state.score = 120;
    state.playtime = QStringLiteral("00:01:30");
    state.field = QByteArray(24 * fieldRows / 2, char(0x17));
    state.field[3] = char(0x21);
    state.blocks = {{1, 0, 2, 100, 1850, 1}, {2, 1, 6, -500, -500, 0}};
    return MC::writeGameState(state);
}

// Produces a server info line the way a server answers a probe. The signature covers the six
// fields run together in order (version, ranked, players, max, password, name) with no spaces, and
// then the fields and the signature are joined with spaces. For example, serverInfo("open", 1, 4,
// false) gives "<version> F 1 4 F open <signature>".
QString serverInfo(const QString &name, int players, int maxPlayers = 4, bool usePassword = true,
                   bool ranked = false, const QString &version = applicationVersion)
{
    // Both flags are written as a single T or F.
    const QString rankedText = ranked ? QStringLiteral("T") : QStringLiteral("F");
    const QString password = usePassword ? QStringLiteral("T") : QStringLiteral("F");
    const QString playerText = QString::number(players);
    const QString maxText = QString::number(maxPlayers);
    // The name can itself contain spaces, as "a b c" does below; the signed text keeps them while
    // the other fields add none.
    const QString signature =
        MasterProtocol::signature(version + rankedText + playerText + maxText + password + name,
                                  MasterProtocol::defaultSigningSuffix());
    return QStringList{version, rankedText, playerText, maxText, password, name, signature}.join(
        QLatin1Char(' '));
}

// This hello is built once, at static initialisation, and reused as a frame, as content, and in
// the dispatch scripts.
const QString hostHello = MC::writeHello({-1, 1, 777, QString()});

// The directory is created on every call and the result of mkpath is not checked; a failure shows
// up only as a failed open. Truncate replaces a seed left by an earlier run. The function returns
// false on a short write.
bool write(const QString &directory, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(directory);
    QFile file(directory + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// Scripts of the client targets (format in ClientFuzz.h): a game server's
// messages on its TCP link ("Mt") and UDP link ("Mu"), the master server's
// ("Mm"), the probes' ("Ms", "M0"...), and the GUI's calls ("G...").
QByteArray tcp(const char *tag, const QString &content, int number = -1)
{
    return line("Mt", tag, content, number);
}

QByteArray udp(const char *tag, const QString &content, int number = -1)
{
    return line("Mu", tag, content, number);
}

// Four places: (client id, name, colour, status); the rest empty.
QString players(const QList<std::tuple<int, QString, int, int>> &entries)
{
    // Entries keep the order given, and duplicate client ids are allowed, as the split-screen
    // seeds use. The list is then padded up to MC::playerlistEntries with id -1, an empty name,
    // colour -1 and status 0; a longer list is not cut.
    MC::Playerlist list;
    for (const auto &[id, name, color, status] : entries) {
        list.clientIds << id;
        list.names << name;
        list.colors << color;
        list.status << status;
    }
    while (list.clientIds.size() < MC::playerlistEntries) {
        list.clientIds << -1;
        list.names << QString();
        list.colors << -1;
        list.status << 0;
    }
    return MC::writePlayerlist(list);
}

QString start(int clientId, int fieldsizeX, int countDown)
{
    return MC::writeGameStart({clientId, fieldsizeX, countDown});
}

QString block(int id, int color, int kind, int x, int y, int rotation)
{
    return MC::writeBlock({id, color, kind, x, y, rotation});
}

// The start countdown on both links (the server sends it on both).
QList<QByteArray> countdown(int fieldsizeX)
{
    // Counts n from 3 down to 0, giving eight lines: for each step a TCP line and then a UDP line,
    // all for client id 0.
    QList<QByteArray> lines;
    for (int n = 3; n >= 0; --n) {
        lines << tcp("SSRT", start(0, fieldsizeX, n)) << udp("SSRT", start(0, fieldsizeX, n));
    }
    return lines;
}

QList<QByteArray> clientSeeds()
{
    const QString over = MC::writeGameOver({340, 7, QStringLiteral("00:02:41")});
    const QString moves =
        MC::writeMoveBlocks(MC::writeMovements({{5, 250, 1800, 1}, {6, 850, 1750, 0}}), 5, 6);
    QList<QByteArray> seeds;

    // From the lobby through a whole game and back, with chat, pings, pause.
    QList<QByteArray> game = {
        tcp("SPLR",
            players({{0, QStringLiteral("Ann"), 1, 2}, {1, QStringLiteral("Bob"), -10, 2}})),
        udp("SPNG", MC::writePinglist({{0, 1}, {20, 45}})),
        "Gm0hello all",
        udp("SMSG", MC::writeChat({1, QStringLiteral("hi Ann")})),
        "Gr",
        tcp("SPLR",
            players({{0, QStringLiteral("Ann"), 1, 3}, {1, QStringLiteral("Bob"), -10, 3}})),
        "Gs"};
    // The countdown comes after "Gs" and before the player list that shows status 4.
    game << countdown(24);
    game << tcp("SPLR",
                players({{0, QStringLiteral("Ann"), 1, 4}, {1, QStringLiteral("Bob"), 2, 4}}))
         << udp("SBLC", block(5, 1, 3, 250, 1850, 0)) << udp("SBLC", block(6, 2, 0, 850, 1850, 1))
         << "Gi0120000001" << udp("SMVE", moves)
         << udp("SMRG", MC::writeMovements({{5, 250, 100, 1}})) << "Go"
         << tcp("SPSE", MC::writePause({0, -1})) << udp("SPSE", MC::writePause({0, -1})) << "Gc"
         << udp("SPSE", MC::writePause({0, 2})) << udp("SPSE", MC::writePause({0, 0}))
         << udp("SBLC", block(7, 1, 6, 250, 1850, 3)) << tcp("SSTP", over) << udp("SSTP", over)
         << tcp("SPLR",
                players({{0, QStringLiteral("Ann"), 1, 2}, {1, QStringLiteral("Bob"), 2, 2}}))
         << tcp("SDSC", MC::writeClientId(1)) << tcp("SSHD", MC::writeClientId(0));
    // The single settings byte differs between seeds, so each script also exercises a different
    // setting.
    seeds << script(QByteArray(1, '\x04'), game);

    // Connecting step by step, a late joiner's snapshot, a restart, a kick.
    seeds << script(
        QByteArray(1, '\x01'),
        {"GJ", "Ot", tcp("SHI", MC::writeHelloAnswer({1, false})), "Ou",
         udp("SHI", MC::writeHelloAnswer({1, false})),
         tcp("SPLR", players({{0, QStringLiteral("Host"), 0, 4}, {1, QStringLiteral("Me"), 3, 5}})),
         udp("SCST", gameState(), 1), udp("SBLC", block(9, 0, 2, 300, 1850, 2), 2), "Q",
         tcp("SRST", MC::writeClientId(0)), udp("SRST", MC::writeClientId(0)), "Gk1",
         tcp("SKCK", MC::writeClientId(1))});

    // Joining by address: the probe's answer, both hellos, leaving again.
    seeds << script(QByteArray(1, '\x03'),
                    {"Gj10.0.0.7:27403",
                     line("Ms", "SIN", serverInfo(QStringLiteral("open"), 1, 4, false)), "Ot",
                     tcp("SHI", MC::writeHelloAnswer({2, false})), "Ou",
                     udp("SHI", MC::writeHelloAnswer({2, false})),
                     tcp("SPLR", players({{0, QStringLiteral("Ann"), 1, 2},
                                          {2, QStringLiteral("P1"), -10, 2},
                                          {2, QStringLiteral("P2"), -9, 2}})),
                     "Ge", tcp("SDSC", MC::writeClientId(2)), "Q", "Gq"});

    // A password: the prompt, a wrong one, a right one; then the server full.
    seeds << script(QByteArray(1, '\x01'),
                    {"Gj10.0.0.8", line("Ms", "SIN", serverInfo(QStringLiteral("locked"), 2)),
                     "Gpwrong", line("Ms", "SIN", serverInfo(QStringLiteral("locked"), 2)), "Ot",
                     tcp("SHI", MC::writeHelloAnswer({MC::answerWrongPassword, false})), "Ga",
                     "Gpright", line("Ms", "SIN", serverInfo(QStringLiteral("locked"), 2)), "Ot",
                     tcp("SHI", MC::writeHelloAnswer({MC::answerServerFull, false})), "Rt", "Tt"});

    // Failures in the lobby and in a game: lost writes, timeouts, resends.
    QList<QByteArray> failures = {tcp("SPLR", players({{0, QStringLiteral("Ann"), 1, 2}}))};
    // This game is 12 columns wide, half the width of the first seed's game.
    failures << countdown(12);
    // The block numbers 1 and 3 leave a gap at 2, and the resend request follows it.
    failures << udp("SBLC", block(1, 0, 1, 300, 1850, 0), 1)
             << udp("SBLC", block(2, 0, 1, 300, 1850, 0), 3)
             << udp("BRES", MC::writeResendRequest(0)) << "Wu"
             << "Gm1lost"
             << "Ru"
             << "Tu"
             << "Gl"
             << "Et"
             << "Q"
             << "Ft";
    seeds << script(QByteArray(1, '\x0c'), failures);

    // Split screen: two local players reach the highscore file; the player
    // ends the program while connected.
    QList<QByteArray> split = {tcp("SPLR", players({{0, QStringLiteral("Ann"), 1, 3},
                                                    {0, QStringLiteral("Zo\u00eb"), 4, 3}}))};
    // Both local players share client id 0, which is what puts two names into one slot.
    split << countdown(12);
    split << tcp("SPLR",
                 players({{0, QStringLiteral("Ann"), 1, 4}, {0, QStringLiteral("Zo\u00eb"), 4, 4}}))
          << tcp("SSTP", MC::writeGameOver({1200, 31, QStringLiteral("00:09:58")})) << "GR"
          << "Gq" << tcp("SDSC", MC::writeClientId(0)) << udp("SDSC", MC::writeClientId(0));
    // The script ends with "Gq" followed by disconnect messages on both links.
    seeds << script(QByteArray(1, '\x0e'), split);

    // The server browser's list on the way (its own target goes deeper).
    seeds << script(QByteArray(1, '\x01'),
                    {"GS", line("Mm", "MLS", QStringLiteral("10.0.0.2:27403 10.0.0.3:27403")),
                     line("M0", "SIN", serverInfo(QStringLiteral("one"), 1)), "T1", "R0",
                     line("Mm", "MLS", QString())});
    return seeds;
}

QList<QByteArray> serverListSeeds()
{
    QList<QByteArray> seeds;
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("10.0.1.%1:%2").arg(i).arg(27400 + i);

    // A long list, every probe answering: two pages, filters, sorting.
    QList<QByteArray> browse = {line("Mm", "MLS", twelve.join(QLatin1Char(' ')))};
    for (int i = 0; i < 12; ++i) {
        // Because 7 and 12 share no factor, (i * 7) % 12 takes each of 0 to 11 exactly once, so
        // the names run "server a" to "server l" in a shuffled order (i = 1 gives h, i = 2 gives
        // c). Players follow i % 5. A password is set when i is 0, 3, 6 or 9, ranking applies to
        // even i, and the older version is used when i is 3, 7 or 11.
        browse << line("M0", "SIN",
                       serverInfo(QStringLiteral("server %1").arg(QChar(u'a' + (i * 7) % 12)),
                                  i % 5, 4, i % 3 == 0, i % 2 == 0,
                                  i % 4 == 3 ? QStringLiteral("Beta 0.91") : applicationVersion));
    }
    browse << "Gn"
           << "Gs1"
           << "Gs1"
           << "Gs3"
           << "Gb"
           << "Gs4"
           << "Gf0\x01"
           << "Gf3\x02"
           << "Gf2\x01"
           << "Gf1\x00"
           << "Gf0\x00"
           << "Gf3\x00"
           << "Gf1\x00"
           << "Gf2\x00"
           << "Gs2"
           << "Gn"
           << "Gj3";
    // Two pages need more servers than one page shows; the twelve answers above provide them.
    seeds << script(QByteArray(1, '\x05'), browse);

    // Joining from the list: the probe answers, the game connection opens;
    // a password prompt; an IPv6 server; an older version refused.
    seeds << script(
        QByteArray(1, '\x05'),
        {line("Mm", "MLS", QStringLiteral("10.0.2.1:4000 [::1]:4001 10.0.2.3:4002")),
         line("M0", "SIN", serverInfo(QStringLiteral("free"), 1, 4, false)),
         line("M0", "SIN", serverInfo(QStringLiteral("six"), 2, 4, false)),
         line("M0", "SIN",
              serverInfo(QStringLiteral("old"), 0, 4, false, false, QStringLiteral("Beta 0.91"))),
         "Gj0", line("Ms", "SIN", serverInfo(QStringLiteral("free"), 1, 4, false)), "Ot", "Gx",
         "Gj1", "Ge", "Gj1", line("Ms", "SIN", serverInfo(QStringLiteral("six"), 2, 4, false)),
         "Gl"});

    // Adding servers by address covers an IPv4 address with a port, a bracketed IPv6 address, a
    // malformed entry ("Ga bad:0") and a ranked full server of the older version.
    seeds << script(
        QByteArray(1, '\x01'),
        {"Ga10.0.3.1:5000", line("Ms", "SIN", serverInfo(QStringLiteral("pw"), 3)), "Gpsecret",
         line("Ms", "SIN", serverInfo(QStringLiteral("pw"), 3)), "Ot", "Gx", "Ga[::1]:5001",
         line("Ms", "SIN", serverInfo(QStringLiteral("v6"), 0, 2, false)), "Ga bad:0",
         "Ga10.0.3.2:5002",
         line("Ms", "SIN",
              serverInfo(QStringLiteral("x"), 4, 4, false, true, QStringLiteral("Beta 0.91")))});

    // No servers, no master answer, probes that fail or time out.
    seeds << script(
        QByteArray(1, '\x04'),
        {line("Mm", "MLS", QString()), "Gl", "Tm", "Rm", "Gl",
         line("Mm", "MLS", QStringLiteral("10.0.4.1:1 10.0.4.2:2 10.0.4.3:3 10.0.4.4:4")), "E0",
         "T1", "R2", "K0", line("M1", "SIN", serverInfo(QStringLiteral("late"), 1)),
         line("M0", "SIN", QStringLiteral("Beta 0.92 F 1 4 F unsigned 0")), "Q",
         line("Mm", "MTS", QStringLiteral("T"))});
    // The last script also feeds an info line with no valid signature and a master message after
    // "Q".
    return seeds;
}

// Highscore files as the game writes them, and some that it never would.
QList<QByteArray> highscoreSeeds()
{
    // A fixed timestamp makes every run write the same highscore bytes.
    const QDateTime when(QDate(2024, 5, 17), QTime(21, 4, 9));
    const auto entry = [&when](int score, int lines, const char *playtime,
                               const QStringList &names) {
        // Each entry is one line in the form Highscore::line writes it, encoded as UTF-8.
        return Highscore::line(when, score, lines, QString::fromLatin1(playtime), names).toUtf8();
    };
    // Six entries: two share a score of 340, player counts run from one name to four, and the last
    // entry has no names at all.
    const QByteArray file =
        entry(340, 7, "00:02:41", {QStringLiteral("Ann")}) +
        entry(1200, 31, "00:09:58", {QStringLiteral("Ann"), QStringLiteral("Zo\u00eb")}) +
        entry(340, 9, "00:03:00", {QStringLiteral("Bob")}) +
        entry(90, 2, "00:00:40", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) +
        entry(
            5000, 120, "00:30:12",
            {QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}) +
        entry(12, 0, "00:00:09", {});
    QByteArray tampered = entry(777, 7, "00:07:07", {QStringLiteral("Eve")});
    // Every "777" in the finished line becomes "999", so the line no longer matches what
    // Highscore::line produced for those values.
    tampered.replace("777", "999");
    // The third seed ends with the first half of the file cut by size, which can break off in the
    // middle of an entry. The fifth copies file before replace because replace edits in place and
    // file is const.
    return {
        "340 7 00:02:41 Ann Bob\n" + file,
        file,
        "1200 31 00:09:58 Ann Zo\xc3\xab\r\n" + tampered + file.left(file.size() / 2),
        "-5 3 00:01:00 a b c d e\n" + QByteArray(1500, 'x') + "\r\n" +
            entry(1, 1, "00:00:01", {QStringLiteral("q")}),
        QByteArray(file).replace("\r\n", "\n"),
        "2024-05-17T21:04:09 10 1 00:00:10 5 a b c d e Brikwerk Beta 0.92 0\r\n\r\n \r\n",
    };
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument is accepted; any other count prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // Pairs of a target's directory name and its seeds, written in this order by the loop at the
    // end.
    QList<QPair<QString, QList<QByteArray>>> corpora;

    // Ten frames, one for each kind of content the codec carries. Some carry a message number (3
    // and 12), and the CPSE frame has empty content.
    const QList<QByteArray> frames = {
        frame("CHI", hostHello),
        frame("SHI", MC::writeHelloAnswer({0, true})),
        frame("SPLR", MC::writePlayerlist({{0, 1, -1, -1},
                                           {QStringLiteral("ann"), QStringLiteral("bob")},
                                           {1, -10, -1, -1},
                                           {1, 0, 0, 0}})),
        frame("SCST", gameState(), 3),
        frame("CINP", MC::writeInput({0, 1, 2, 0, 0, 5, 0, 0, 0, 1}), 12),
        frame("SMVE", MC::writeMoveBlocks(MC::writeMovements({{1, 100, 200, 3}}), 1, 2)),
        frame("BRES", MC::writeResendRequest(7)),
        frame("CPSE", QString()),
        frame("SIN", serverInfo(QStringLiteral("my server"), 2)),
        frame("MLS", QStringLiteral("127.0.0.1:4000 [::1]:4001")),
    };

    corpora.append({QStringLiteral("fuzz_frame_datagram"), frames});
    // Beyond the encoded frames, the datagram target gets three handwritten frames, one of which
    // ends in a two-byte UTF-8 character.
    corpora.last().second << QByteArray("CHI 12 S007 0 1 7 ") << QByteArray("SHI 3 0 T")
                          << QByteArray("CMSG 9 Sx 0 h\xc3\xa9");

    QByteArray stream;
    // Concatenates all ten frames back to back with nothing between them, which is how a TCP link
    // delivers them.
    for (const QByteArray &f : frames)
        stream += f;
    // Every stream seed starts with a few prefix bytes built with an explicit length, so that zero
    // bytes are kept; a bare literal would stop at the first NUL. The seeds after that add leading
    // junk, truncated or malformed headers, and junk between two valid frames.
    corpora.append(
        {QStringLiteral("fuzz_frame_stream"),
         {QByteArray(1, '\0') + QByteArray(1, '\0') + stream,
          QByteArray("\x01\x01\x07", 3) + stream,
          QByteArray("\x02\x03\x05\x40", 4) + "xyzCHI 4 N a " + stream,
          QByteArray("\x00\x02", 2) + "CHI 4 S-1 SHI 0 SHI 3 N FCPSE 2 N ",
          QByteArray("\x03\x01\x02\x03\x00", 5) + frames.at(3) + "junk 12 " + frames.at(4)}});

    // Content without frames, both written by the MC writers and handwritten. The handwritten ones
    // include a doubled space, a leading space and the lowest 32-bit integer.
    corpora.append(
        {QStringLiteral("fuzz_content"),
         {hostHello.toUtf8(), QByteArray("0 T"),
          MC::writePlayers({{QStringLiteral("ann"), QStringLiteral("b\xc3\xb6b")}, {2, -1}, {0, 1}})
              .toUtf8(),
          QByteArray("0 ann 1 0 1 bob -9 1 -1  -1 0 3 dan 5 6"), QByteArray("1 hello world"),
          QByteArray("-2 server notice"), QByteArray("0 20 1 999 2 -1"), QByteArray("0 24 3"),
          QByteArray("5 2 -1 100 -50 1"), gameState().toUtf8(), QByteArray("0 1 2 3 4 5 6 7 8 9"),
          QByteArray("1 50 100 2 2 0 0 3"), QByteArray(" 4 5"), QByteArray("1 2 3 0 4 5"),
          QByteArray("1 -1"), QByteArray("100 2 00:03:00"), QByteArray("-2147483648")}});

    // Both settings are given as two bytes with an explicit length because the first byte of quiet
    // is zero.
    const QByteArray quiet("\x00\x03", 2);
    const QByteArray reactive("\x01\x03", 2);
    // Five server-side scripts. They cover normal play, numbered messages with a gap, link
    // failures, hellos with right and wrong passwords, and the "S" steps.
    corpora.append(
        {QStringLiteral("fuzz_dispatch_server"),
         {script(quiet, {line("mb", "CPLR", MC::writePlayers({{QStringLiteral("bob")}, {2}, {0}})),
                         line("mB", "CMSG", QStringLiteral("0 hello")),
                         line("ma", "CSRT", QStringLiteral("S")), "Oaa11", "OAa11",
                         line("mB", "CINP", MC::writeInput({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1),
                         line("mc", "CINP", MC::writeInput({1, 0, 0, 0, 0, 2, 0, 0, 0, 0})),
                         line("mb", "CPSE", QStringLiteral("P")), "Oag11", "Oah01", "OAj11",
                         line("mb", "CPNG", QStringLiteral("P")), "Pa",
                         line("ma", "CRST", QStringLiteral("R")), "Oab1"}),
          script(reactive,
                 {line("mb", "CMSG", QStringLiteral("1 numbered"), 1),
                  line("mb", "CMSG", QStringLiteral("1 gap"), 3),
                  line("mb", "BRES", QStringLiteral("0")), line("ma", "CKCK", QStringLiteral("2")),
                  line("mb", "CDSC", QStringLiteral("D")), line("mg", "CIN", QStringLiteral("I")),
                  line("mh", "CHI", MC::writeHello({-1, 1, 0, QString()})), "Qa",
                  line("ma", "CDSC", QStringLiteral("D")), "Qa"}),
          script(QByteArray("\x02\x05", 2),
                 {"Wb", "Oad11hi", "Tb", "Rc", "Eb", "Pa", "Qa", "Da1", "Db0!", "Fa", "Qa", "La",
                  line("mC", "CHI", MC::writeHello({1, 1, 0, QString()})),
                  line("mD", "CHI", MC::writeHello({1, 1, 0, QString()}))}),
          script(QByteArray("\x1c\x01", 2),
                 {line("mb", "CHI", MC::writeHello({-1, 1, 777, QStringLiteral("pw")})),
                  line("mc", "CHI", MC::writeHello({-1, 2, 0, QStringLiteral("wrong")})),
                  line("mH", "CHI", MC::writeHello({0, 1, 0, QStringLiteral("pw")})), "Oal0",
                  line("md", "CHI", MC::writeHello({-1, 1, 777, QStringLiteral("pw")}))}),
          script(quiet, {"SaO", "SAO", "Qa", "SbA", line("me", "CHI", hostHello)})}});

    // Five client-side scripts that send each server message tag at least once, including
    // malformed contents, failures on the link, and hello answers with a negative code.
    corpora.append(
        {QStringLiteral("fuzz_dispatch_client"),
         {script(quiet,
                 {line("ma", "SPLR", QStringLiteral("0 ann 1 0 1 bob -9 1 -1 x -1 0 -1 y -1 0")),
                  line("ma", "SMSG", QStringLiteral("-1 notice")),
                  line("ma", "SPNG", QStringLiteral("0 20 1 999")),
                  line("ma", "SCST", gameState(), 1),
                  line("ma", "SBLC", QStringLiteral("9 3 4 250 1850 0"), 2),
                  line("ma", "SMVE",
                       MC::writeMoveBlocks(MC::writeMovements({{9, 250, 1800, 1}}), 9, 10)),
                  line("ma", "SMRG", MC::writeMovements({{9, 250, 100, 1}, {1, 0, 50, 0}}), 3),
                  line("ma", "SPSE", QStringLiteral("0 2")),
                  line("ma", "SSTP", QStringLiteral("100 2 00:03:00"), 4),
                  line("ma", "SSRT", QStringLiteral("0 24 3"), 5),
                  line("ma", "SRST", QStringLiteral("-1"), 6),
                  line("ma", "SDSC", QStringLiteral("2")), "Oaa1", "Oab11hi", "Oad1"}),
          script(reactive, {line("ma", "SSRT", QStringLiteral("0 12 3"), 1),
                            line("ma", "SMVE", QStringLiteral(" 4 5"), 3),
                            line("ma", "BRES", QStringLiteral("0")), "Oae1", "Oaf1",
                            line("ma", "SKCK", QStringLiteral("0")), "Qa",
                            line("ma", "SSHD", QStringLiteral("0"))}),
          script(QByteArray("\x22\x00", 2),
                 {"Oac1", "La", "Ra", "Da0", line("ma", "SDSC", QStringLiteral("0")), "Qa"}),
          script(QByteArray("\x03\x00", 2), {"Ta", "Wa", "Oad1", "Qa", "Ea", "Da0!", "Ka", "Fa"}),
          script(QByteArray("\x40\x00", 2), {line("ma", "SHI", QStringLiteral("-3 F")), "Ra", "Wa",
                                             "Ra", line("ma", "SHI", QStringLiteral("1 F"))})}});

    // The probe list mixes IPv4, a bracketed IPv6 address, and an IPv4-mapped address with the
    // same address and port as the entry before it.
    const QString probes = QStringLiteral(
        "127.0.0.1:4000 127.0.0.2:4001 [::1]:4002 10.0.0.1:4003 ::ffff:10.0.0.1:4003");
    corpora.append(
        {QStringLiteral("fuzz_master"),
         {script(QByteArray(1, '\x01'),
                 {"l1", line("M", "MLS", probes),
                  line("p0", "SIN", serverInfo(QStringLiteral("one"), 1)),
                  line("p1", "SIN", serverInfo(QStringLiteral("a b c"), 3)), "T0", "R1", "E0", "c1",
                  line("M", "MTS", QStringLiteral("T")), "o1",
                  line("M", "MON", QStringLiteral("O"))}),
          // A master answer counts once per request: the second list is dropped.
          script(QByteArray(1, '\x00'),
                 {"I127.0.0.5:4000", line("s", "SIN", serverInfo(QStringLiteral("solo"), 0)), "c1",
                  "o1", "f0", "l1", line("M", "MLS", QString()), line("M", "MLS", probes), "l1",
                  line("M", "MLS", probes), line("p2", "SIN", serverInfo(QStringLiteral("two"), 2)),
                  "Q", "D!", "C", "l1"}),
          script(QByteArray(1, '\x03'),
                 {"l1", line("M", "MLS", probes), "K0", "TM", "RM", "Ts",
                  QByteArray("z\x01\x05\x09\x32", 5), QByteArray("z\x03\x00\x09\x32", 5),
                  QByteArray("z\x04\xff\x00\x10", 5),
                  line("p1", "SIN", QStringLiteral("Beta 0.92 T 2 4 F name unsigned")), "D", "F",
                  "Q"})}});

    // The three targets below build their seeds in the helper functions above.
    corpora.append({QStringLiteral("fuzz_client"), clientSeeds()});
    corpora.append({QStringLiteral("fuzz_server_list"), serverListSeeds()});
    corpora.append({QStringLiteral("fuzz_highscore"), highscoreSeeds()});

    for (const auto &corpus : corpora) {
        int n = 0;
        for (const QByteArray &seed : corpus.second) {
            // Names are seed-01, seed-02 and so on, zero-padded to two digits; n restarts for each
            // corpus, and a count above 99 would give three digits.
            const QString name = QStringLiteral("seed-%1").arg(++n, 2, 10, QLatin1Char('0'));
            // The first failed write stops the program with exit code 1; files already written
            // stay on disk.
            if (!write(root + QLatin1Char('/') + corpus.first, name, seed)) {
                std::fprintf(stderr, "cannot write %s/%s\n", qPrintable(corpus.first),
                             qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
