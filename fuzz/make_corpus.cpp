// Writes the seed corpora of the fuzz targets: real frames and contents as
// the writers of the core produce them, and scripts for the link targets
// (format in DispatchFuzz.h and fuzz_master.cpp).
//   fuzz_make_corpus <repository>/fuzz/corpus

#include "FuzzSupport.h"

#include "model/GameConstants.h"
#include "network/MasterProtocol.h"
#include "network/MessageContent.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace MC = MessageContent;

namespace {

ConnectionMessage msg(const char *tag, const QString &content, int number = -1)
{
    return ConnectionMessage(QString::fromLatin1(tag), content, number);
}

QByteArray frame(const char *tag, const QString &content, int number = -1)
{
    return FrameCodec::encode(msg(tag, content, number));
}

// A script line: step, target, then a message in the script format.
QByteArray line(const char *prefix, const char *tag, const QString &content, int number = -1)
{
    return QByteArray(prefix) + fuzz::lineOfMessage(msg(tag, content, number));
}

QByteArray script(const QByteArray &settings, const QList<QByteArray> &lines)
{
    QByteArray text = settings;
    for (const QByteArray &l : lines)
        text += '\n' + l;
    return text;
}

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

QString serverInfo(const QString &name, int players)
{
    const QString ranked = QStringLiteral("F");
    const QString password = QStringLiteral("T");
    const QString signature =
        MasterProtocol::signature(applicationVersion + ranked + QString::number(players) +
                                      QStringLiteral("4") + password + name,
                                  MasterProtocol::defaultSigningSuffix());
    return QStringList{
        applicationVersion, ranked, QString::number(players), QStringLiteral("4"), password, name,
        signature}
        .join(QLatin1Char(' '));
}

const QString hostHello = MC::writeHello({-1, 1, 777, QString()});

bool write(const QString &directory, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(directory);
    QFile file(directory + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QList<QPair<QString, QList<QByteArray>>> corpora;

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
    corpora.last().second << QByteArray("CHI 12 S007 0 1 7 ") << QByteArray("SHI 3 0 T")
                          << QByteArray("CMSG 9 Sx 0 h\xc3\xa9");

    QByteArray stream;
    for (const QByteArray &f : frames)
        stream += f;
    corpora.append(
        {QStringLiteral("fuzz_frame_stream"),
         {QByteArray(1, '\0') + QByteArray(1, '\0') + stream,
          QByteArray("\x01\x01\x07", 3) + stream,
          QByteArray("\x02\x03\x05\x40", 4) + "xyzCHI 4 N a " + stream,
          QByteArray("\x00\x02", 2) + "CHI 4 S-1 SHI 0 SHI 3 N FCPSE 2 N ",
          QByteArray("\x03\x01\x02\x03\x00", 5) + frames.at(3) + "junk 12 " + frames.at(4)}});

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

    const QByteArray quiet("\x00\x03", 2);
    const QByteArray reactive("\x01\x03", 2);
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

    const QString probes = QStringLiteral(
        "127.0.0.1:4000 127.0.0.2:4001 [::1]:4002 10.0.0.1:4003 ::ffff:10.0.0.1:4003");
    corpora.append(
        {QStringLiteral("fuzz_master"),
         {script(QByteArray(1, '\x01'),
                 {line("M", "MLS", probes), line("p0", "SIN", serverInfo(QStringLiteral("one"), 1)),
                  line("p1", "SIN", serverInfo(QStringLiteral("a b c"), 3)), "T0", "R1", "E0",
                  line("M", "MTS", QStringLiteral("T")), line("M", "MON", QStringLiteral("O"))}),
          script(QByteArray(1, '\x00'),
                 {"I127.0.0.5:4000", line("s", "SIN", serverInfo(QStringLiteral("solo"), 0)), "c1",
                  "o1", "f0", line("M", "MLS", QString()), line("M", "MLS", probes),
                  line("p2", "SIN", serverInfo(QStringLiteral("two"), 2)), "Q", "D!", "C", "l1"}),
          script(QByteArray(1, '\x03'),
                 {line("M", "MLS", probes), "K0", "TM", "RM", "Ts",
                  QByteArray("z\x01\x05\x09\x32", 5), QByteArray("z\x03\x00\x09\x32", 5),
                  QByteArray("z\x04\xff\x00\x10", 5),
                  line("p1", "SIN", QStringLiteral("Beta 0.92 T 2 4 F name unsigned")), "D", "F",
                  "Q"})}});

    for (const auto &corpus : corpora) {
        int n = 0;
        for (const QByteArray &seed : corpus.second) {
            const QString name = QStringLiteral("seed-%1").arg(++n, 2, 10, QLatin1Char('0'));
            if (!write(root + QLatin1Char('/') + corpus.first, name, seed)) {
                std::fprintf(stderr, "cannot write %s/%s\n", qPrintable(corpus.first),
                             qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
