/*
 * Tests the MessageContent readers and writers for each message tag, that is the space-separated
 * text after the tag. The roundTrip rows write a value, compare the text with the expected wire
 * form, then read it with the tag's reader and write it again, which must give the same text; the
 * refused rows must make the reader return nullopt. The reread helper maps each tag to its reader
 * and writer, so a tag needs an entry there before its rows can run. Further slots check single
 * read values, the chat length cut, player-name cleaning and password comparison.
 */
#include "network/MessageContent.h"

#include <QTest>

using namespace MessageContent;

namespace {

// A refusal by the reader stays nullopt, so the caller sees it as nullopt rather than as written
// text.
template <class T, class Write>
std::optional<QString> rewrite(const std::optional<T> &value, Write write)
{
    if (!value)
        return std::nullopt;
    return write(*value);
}

// Reads a content with the reader of its tag and writes it back with the
// writer: the result equals the content when the reader kept every field.
std::optional<QString> reread(const QString &tag, const QString &content)
{
    if (tag == QLatin1String("CHI"))
        return rewrite(readHello(content), writeHello);
    if (tag == QLatin1String("SHI"))
        return rewrite(readHelloAnswer(content), writeHelloAnswer);
    if (tag == QLatin1String("CPLR"))
        return rewrite(readPlayers(content), writePlayers);
    if (tag == QLatin1String("SPLR"))
        return rewrite(readPlayerlist(content), writePlayerlist);
    if (tag == QLatin1String("CMSG"))
        return rewrite(readClientChat(content), writeChat);
    if (tag == QLatin1String("SMSG"))
        return rewrite(readServerChat(content), writeChat);
    if (tag == QLatin1String("SPNG"))
        return rewrite(readPinglist(content), writePinglist);
    if (tag == QLatin1String("SSRT"))
        return rewrite(readGameStart(content), writeGameStart);
    // SRST passes true and the client-id tags below pass false; the rows show the difference: SRST
    // accepts "-1", while CKCK refuses it.
    if (tag == QLatin1String("SRST"))
        return rewrite(readClientId(content, true), writeClientId);
    if (tag == QLatin1String("SCST"))
        return rewrite(readGameState(content), writeGameState);
    if (tag == QLatin1String("CINP"))
        return rewrite(readInput(content), writeInput);
    if (tag == QLatin1String("SBLC"))
        return rewrite(readNewBlock(content), writeBlock);
    // The move reader yields the movements and both active ids together, while writeMoveBlocks
    // takes the movements already written, so the lambda runs writeMovements first.
    if (tag == QLatin1String("SMVE")) {
        return rewrite(readMoveBlocks(content), [](const MoveBlocks &moves) {
            return writeMoveBlocks(writeMovements(moves.movements), moves.firstActive,
                                   moves.secondActive);
        });
    }
    if (tag == QLatin1String("SMRG"))
        return rewrite(readMergeBlocks(content), writeMovements);
    if (tag == QLatin1String("SPSE"))
        return rewrite(readPause(content), writePause);
    if (tag == QLatin1String("SSTP"))
        return rewrite(readGameOver(content), writeGameOver);
    if (tag == QLatin1String("CKCK") || tag == QLatin1String("SKCK") ||
        tag == QLatin1String("SDSC") || tag == QLatin1String("SSHD"))
        return rewrite(readClientId(content, false), writeClientId);
    if (tag == QLatin1String("BRES"))
        return rewrite(readResendRequest(content), writeResendRequest);
    // An unknown tag aborts the whole test run, so a row with a misspelled tag cannot pass
    // unnoticed.
    qFatal("no reader for %s", qPrintable(tag));
}

QByteArray emptyField(int fieldsizeX)
{
    // Integer division: 12 gives 150 characters and 24 gives 300, the lengths the SCST rows are
    // built with.
    return QByteArray(fieldsizeX * 25 / 2, 'w');
}

} // namespace

class TestMessageContent : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("wire");

        auto row = [](const char *name, const char *tag, const QString &written,
                      const QString &wire) {
            // Each row holds the writer's output beside the literal expected wire text; roundTrip
            // compares the two before reading back.
            QTest::newRow(name) << QString::fromLatin1(tag) << written << wire;
        };

        row("hello tcp", "CHI", writeHello({-1, 1, -1, QStringLiteral("Psecret")}),
            QStringLiteral("-1 1 -1 Psecret"));
        row("hello password with spaces", "CHI",
            writeHello({2, 2, 77123, QStringLiteral("P my  pass ")}),
            QStringLiteral("2 2 77123 P my  pass "));
        // An empty password still leaves its separating space, so four fields are present; "-1 1
        // -1" without it is refused below.
        row("hello empty password", "CHI", writeHello({-1, 2, -1, QString()}),
            QStringLiteral("-1 2 -1 "));
        row("answer host", "SHI", writeHelloAnswer({3, true}), QStringLiteral("3 T"));
        row("answer refused", "SHI", writeHelloAnswer({-3, false}), QStringLiteral("-3 F"));
        row("players", "CPLR",
            writePlayers({{QStringLiteral("Ann"), QStringLiteral("Bob")}, {-1, 5}, {3, 0}}),
            QStringLiteral("Ann -1 3 Bob 5 0"));
        row("players empty first name", "CPLR",
            writePlayers({{QString(), QStringLiteral("Bob")}, {2, -1}, {0, 2}}),
            QStringLiteral(" 2 0 Bob -1 2"));
        row("players one local player", "CPLR",
            writePlayers({{QStringLiteral("Ann"), QString()}, {2, -1}, {3, -1}}),
            QStringLiteral("Ann 2 3  -1 -1"));
        // The space inside the name becomes an underscore, and the missing second player is
        // written as an empty name with colour -1 and status 0.
        row("players name with space", "CPLR",
            writePlayers({{QStringLiteral("Ann Lee")}, {0}, {2}}),
            QStringLiteral("Ann_Lee 0 2  -1 0"));
        // Each of the four slots writes client id, name, colour and status in that order; the
        // empty slot has id -1 and an empty name, which gives the two spaces in "-1  -1 0".
        row("playerlist automatic colours", "SPLR",
            writePlayerlist(
                {{0, -1, 2, 3},
                 {QStringLiteral("Ann"), QString(), QStringLiteral("Bob"), QStringLiteral("Cy")},
                 {-8, -1, 5, -10},
                 {2, 0, 4, 6}}),
            QStringLiteral("0 Ann -8 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6"));
        row("chat with double spaces", "CMSG", writeChat({1, QStringLiteral(" hello  world ")}),
            QStringLiteral("1  hello  world "));
        row("chat empty", "CMSG", writeChat({0, QString()}), QStringLiteral("0 "));
        row("relayed notice", "SMSG", writeChat({-2, QStringLiteral("Upload failed.")}),
            QStringLiteral("-2 Upload failed."));
        row("pinglist", "SPNG", writePinglist({{0, 2}, {15, 999}}), QStringLiteral("0 15 2 999"));
        row("pinglist disconnecting", "SPNG", writePinglist({{1}, {-1}}), QStringLiteral("1 -1"));
        // An empty list writes empty text, which the reader must accept.
        row("pinglist empty", "SPNG", writePinglist({}), QString());
        row("game start", "SSRT", writeGameStart({1, 24, 3}), QStringLiteral("1 24 3"));
        row("game restart aborted", "SRST", writeClientId(-1), QStringLiteral("-1"));
        row("game state no blocks", "SCST",
            writeGameState({12, false, 0, QStringLiteral("00:00:00"), emptyField(12), {}}),
            QStringLiteral("12 F 0 00:00:00 ") + QString(150, QLatin1Char('w')));
        {
            // A 24-wide field is 300 characters; the two bytes set here appear as the second and
            // third characters of the wire field, and the other 297 stay 'w'.
            QByteArray field = emptyField(24);
            field[1] = char(0x71);
            field[2] = char(0x27);
            row("game state with blocks", "SCST",
                writeGameState({24,
                                true,
                                1500,
                                QStringLiteral("01:02:03"),
                                field,
                                {{1, 0, 6, 200, 1800, 1}, {2, 3, 0, -500, -500, 3}}}),
                QStringLiteral("24 T 1500 01:02:03 wq'") + QString(297, QLatin1Char('w')) +
                    QStringLiteral(" 1 0 6 200 1800 1 2 3 0 -500 -500 3"));
        }
        // The last value is the largest int; the refused CINP rows use 2147483648, one past it.
        row("input", "CINP", writeInput({0, 1, 2, 3, 4, 5, 6, 7, 8, 2147483647}),
            QStringLiteral("0 1 2 3 4 5 6 7 8 2147483647"));
        row("ground block", "SBLC", writeBlock({0, -1, -1, 0, 0, 0}),
            QStringLiteral("0 -1 -1 0 0 0"));
        row("new block", "SBLC", writeBlock({7, 5, 6, 200, 1850, 3}),
            QStringLiteral("7 5 6 200 1850 3"));
        row("moves", "SMVE",
            writeMoveBlocks(writeMovements({{1, 200, 1800, 0}, {2, -500, -500, 3}}), 1, -1),
            QStringLiteral("1 200 1800 0 2 -500 -500 3 1 -1"));
        // With no movements the first part is empty, so the text starts with the space before the
        // two active ids.
        row("moves none", "SMVE", writeMoveBlocks(writeMovements({}), 4, 5),
            QStringLiteral(" 4 5"));
        row("merge", "SMRG", writeMovements({{3, 100, 50, 2}}), QStringLiteral("3 100 50 2"));
        row("merge none", "SMRG", writeMovements({}), QString());
        row("pause", "SPSE", writePause({2, -1}), QStringLiteral("2 -1"));
        row("resume countdown", "SPSE", writePause({0, 3}), QStringLiteral("0 3"));
        row("game over", "SSTP", writeGameOver({1234, 17, QStringLiteral("00:12:04")}),
            QStringLiteral("1234 17 00:12:04"));
        // Hours are not capped at 24: six digits are accepted, while seven are refused below.
        row("game over past a day", "SSTP", writeGameOver({9, 0, QStringLiteral("123456:59:59")}),
            QStringLiteral("9 0 123456:59:59"));
        row("kick request", "CKCK", writeClientId(2), QStringLiteral("2"));
        row("kick notice", "SKCK", writeClientId(3), QStringLiteral("3"));
        row("disconnect notice", "SDSC", writeClientId(0), QStringLiteral("0"));
        row("shutdown", "SSHD", writeClientId(1), QStringLiteral("1"));
        row("resend request", "BRES", writeResendRequest(17), QStringLiteral("17"));
    }

    void roundTrip()
    {
        QFETCH(QString, tag);
        QFETCH(QString, written);
        QFETCH(QString, wire);
        // Checking the writer against the literal first means a read-back failure points at the
        // reader alone.
        QCOMPARE(written, wire);
        const std::optional<QString> again = reread(tag, wire);
        QVERIFY2(again, "the reader refused a content that its writer made");
        QCOMPARE(*again, wire);
    }

    void readerValues()
    {
        const std::optional<Hello> hello = readHello(QStringLiteral("1 2 -5 P a  b"));
        QVERIFY(hello);
        QCOMPARE(hello->clientId, 1);
        QCOMPARE(hello->playerCount, 2);
        QCOMPARE(hello->serverId, -5);
        // The password is everything after the third space, its inner double space included.
        QCOMPARE(hello->password, QStringLiteral("P a  b"));

        // A leading space means an empty first name, kept as an empty string.
        const std::optional<Players> players = readPlayers(QStringLiteral(" -1 2 Bob 3 0"));
        QVERIFY(players);
        QCOMPARE(players->names, (QStringList{QString(), QStringLiteral("Bob")}));
        QCOMPARE(players->colors, (QList<int>{-1, 3}));
        QCOMPARE(players->status, (QList<int>{2, 0}));

        const std::optional<Playerlist> list =
            readPlayerlist(QStringLiteral("0 Ann -5 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6"));
        QVERIFY(list);
        QCOMPARE(list->clientIds, (QList<int>{0, -1, 2, 3}));
        // -5 is accepted as a colour, while -4 and -11 are refused in the SPLR rows below.
        QCOMPARE(list->colors, (QList<int>{-5, -1, 5, -10}));

        const std::optional<Chat> chat = readClientChat(QStringLiteral("1  two  spaces "));
        QVERIFY(chat);
        QCOMPARE(chat->player, 1);
        QCOMPARE(chat->message, QStringLiteral(" two  spaces "));

        // A lone "5" reads as an empty pinglist, while the three-token "0 15 2" is refused below.
        const std::optional<Pinglist> short1 = readPinglist(QStringLiteral("5"));
        QVERIFY(short1);
        QVERIFY(short1->clientIds.isEmpty() && short1->pings.isEmpty());

        const std::optional<MoveBlocks> moves = readMoveBlocks(QStringLiteral(" 7 -1"));
        QVERIFY(moves);
        QVERIFY(moves->movements.isEmpty());
        QCOMPARE(moves->firstActive, 7);
        QCOMPARE(moves->secondActive, -1);

        QByteArray field = emptyField(12);
        field[0] = char(0x17);
        const std::optional<GameState> state =
            readGameState(QStringLiteral("12 X 9 00:00:09 ") + QString::fromLatin1(field));
        QVERIFY(state);
        // A flag other than T reads as not paused rather than being refused.
        QCOMPARE(state->paused, false);
        // The field comes back byte for byte, the changed first byte included.
        QCOMPARE(state->field, field);
        QVERIFY(state->blocks.isEmpty());
    }

    void longChatIsCut()
    {
        const QString text(500, QLatin1Char('x'));
        const std::optional<Chat> chat = readClientChat(QStringLiteral("0 ") + text);
        QVERIFY(chat);
        // The message keeps only its first maxChatLength characters.
        QCOMPARE(chat->message, text.left(maxChatLength));

        // A cut never leaves half of a surrogate pair behind.
        QString emoji;
        for (int i = 0; i < maxChatLength; ++i)
            emoji += QString::fromUcs4(U"\U0001F600", 1);
        // Each face is two QChars, so the text is twice maxChatLength long; the cut must still
        // give exactly maxChatLength QChars and must not end on a high surrogate.
        const std::optional<Chat> cut = readServerChat(QStringLiteral("1 ") + emoji);
        QVERIFY(cut);
        QCOMPARE(cut->message.size(), maxChatLength);
        QVERIFY(!cut->message.back().isHighSurrogate());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("content");

        int index = 0;
        // The running index keeps row names unique even when two contents share their first 40
        // characters, which is all a name shows.
        auto row = [&index](const char *tag, const QString &content) {
            QTest::addRow("%s %d \"%s\"", tag, ++index, qPrintable(content.left(40)))
                << QString::fromLatin1(tag) << content;
        };
        auto rows = [&row](const char *tag, std::initializer_list<const char *> contents) {
            for (const char *content : contents)
                row(tag, QString::fromLatin1(content));
        };

        // The CHI rows bracket each number: client ids 4 and -2, player counts 0 and 3, a server
        // id past the int range, a sign, hex, a tab and an empty field between two spaces.
        rows("CHI", {"", "-1 1 -1", "4 1 -1 x", "-2 1 -1 x", "-1 0 -1 x", "-1 3 -1 x", "-1 1 abc x",
                     "-1 1 99999999999 x", "+1 1 -1 x", "-1 1  x", "- 1 -1 x", "0x1 1 -1 x",
                     "-1 1\t -1 x"});
        rows("SHI", {"", "0", "-4 F", "4 T", "0 T extra", "x T", " T"});
        rows("CPLR",
             {"", "Ann -1 2 Bob 3", "Ann Lee -1 2 Bob 3 0", "Ann 6 2 Bob 3 0", "Ann -2 2 Bob 3 0",
              "Ann -1 7 Bob 3 0", "Ann -1 -2 Bob 3 0", "Ann x 2 Bob 3 0", "Ann -1 2 Bob 3 0 "});
        rows("SPLR",
             {"0 Ann -8 2 -1  -1 0 2 Bob 5 4 3 Cy -10", "4 Ann -8 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6",
              "-2 Ann -8 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6",
              "0 Ann -11 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6",
              "0 Ann -4 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6", "0 Ann 6 2 -1  -1 0 2 Bob 5 4 3 Cy -10 6",
              "0 Ann -8 7 -1  -1 0 2 Bob 5 4 3 Cy -10 6"});
        rows("CMSG", {"", "0", "2 hi", "-1 hi", "x hi", " hi"});
        rows("SMSG", {"-3 hi", "4 hi", "1"});
        rows("SPNG", {"0 15 2", "4 15", "0 -2", "0 x", "-2 15"});
        rows("SSRT", {"", "0 12", "0 12 3 1", "0 13 3", "0 0 3", "0 60 3", "0 -12 3", "4 12 3",
                      "-2 12 3", "0 12 4", "0 12 -1"});
        rows("SRST", {"", "-2", "4", "1 2", "x"});
        {
            const QString head = QStringLiteral("12 F 0 00:00:00 ");
            const QString field = QString(150, QLatin1Char('w'));
            const QString blockSpace = QStringLiteral(" ");
            row("SCST", QStringLiteral("12 F 0 00:00:00"));
            // One character short, one too many, a field width that does not match the size, and
            // single bad bytes at the end of an otherwise valid field.
            row("SCST", head + QString(149, QLatin1Char('w')));
            row("SCST", head + QString(151, QLatin1Char('w')));
            row("SCST", QStringLiteral("13 F 0 00:00:00 ") + field);
            row("SCST", QStringLiteral("0 F 0 00:00:00 "));
            row("SCST", QStringLiteral("24 F 0 00:00:00 ") + field);
            row("SCST", head + QString(149, QLatin1Char('w')) + QLatin1Char('p'));
            row("SCST", head + QString(149, QLatin1Char('w')) + QLatin1Char('x'));
            row("SCST", head + QString(149, QLatin1Char('w')) + QLatin1Char('\x08'));
            row("SCST", head + QString(149, QLatin1Char('w')) + QChar(0xe9));
            // Each block takes six numbers after the field; these rows put one out of range, drop
            // one or add one.
            row("SCST", head + field + QStringLiteral(" 1 0 7 0 0 0"));
            row("SCST", head + field + QStringLiteral(" 1 0 -1 0 0 0"));
            row("SCST", head + field + QStringLiteral(" 1 0 2 0 0 4"));
            row("SCST", head + field + QStringLiteral(" 1 6 2 0 0 0"));
            row("SCST", head + field + QStringLiteral(" 1 0 2 0 0"));
            row("SCST", head + field + QStringLiteral(" 1 0 2 0 0 0 2"));
            // Nine otherwise valid blocks are refused as too many.
            QString nine = head + field;
            for (int b = 0; b < 9; ++b)
                nine += QStringLiteral(" 1 0 2 0 0 0");
            row("SCST", nine);
        }
        rows("CINP", {"", "0 0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0 0 0 0", "0 0 0 0 -1 0 0 0 0 0",
                      "0 0 0 0 x 0 0 0 0 0", "0 0 0 0 0 0 0 0 0 2147483648"});
        rows("SBLC", {"", "1 0 2 0 0", "1 0 2 0 0 0 0", "1 0 7 0 0 0", "1 0 -2 0 0 0",
                      "1 0 2 0 0 4", "1 0 2 0 0 -1", "1 6 2 0 0 0", "1 -2 2 0 0 0"});
        rows("SMVE", {"", "1 2", "1 200 1800 0 1", " 1 2 3", "  1 2", "1 200 1800 4 1 2",
                      "1 200 1800 0 x 2", "1 200 1800 0 5 6 7 1 2"});
        rows("SMRG", {"1 2 3", "1 2 3 4", "1 2 3 x", " ", "1 2 3 0 "});
        rows("SPSE", {"", "0", "0 4", "0 -2", "5 -1", "-2 -1", "0 -1 1"});
        // The time must be hours, then two-digit minutes and seconds below 60, with no sign, no
        // extra text and no line break after it.
        rows("SSTP", {"", "1 2", "1 -1 00:00:01", "x 1 00:00:01", "1 1 00:00 01", "1 1 0:00:01",
                      "1 1 00:0:01", "1 1 00:00:1", "1 1 00:60:00", "1 1 00:00:60", "1 1 -1:00:00",
                      "1 1 +1:00:00", "1 1 1234567:00:00", "1 1 00:00:01x", "1 1 00;00:01",
                      "1 1 00:00:01\r\n2026-12-15T04:01:28 99999"});
        // A 65000-character time field is refused.
        row("SSTP", QStringLiteral("1 1 ") + QString(65000, QLatin1Char('x')));
        row("SSTP", QStringLiteral("1 1 00:00:0") + QChar(0x0661)); // an Arabic-Indic one
        rows("CKCK", {"", "-1", "4", "1 1", " 1"});
        rows("SKCK", {"-1", "4"});
        rows("SDSC", {"-1", "9"});
        rows("SSHD", {"", "5"});
        // A resend request past the int range is refused like one that is not a number.
        rows("BRES", {"", "x", "1 2", "99999999999"});
    }

    void refused()
    {
        QFETCH(QString, tag);
        QFETCH(QString, content);
        QCOMPARE(reread(tag, content), std::nullopt);
    }

    void playerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");

        QTest::newRow("plain") << QStringLiteral("Ann") << QStringLiteral("Ann");
        QTest::newRow("empty") << QString() << QString();
        // Spaces, controls, DEL and invisible format characters each become one underscore.
        QTest::newRow("spaces") << QStringLiteral(" A b ") << QStringLiteral("_A_b_");
        QTest::newRow("controls") << QStringLiteral("a\tb\nc\x7f") << QStringLiteral("a_b_c_");
        QTest::newRow("invisible format")
            << QStringLiteral("a\u200Bb\u202Ec") << QStringLiteral("a_b_c");
        // Names are cut to 16 characters with a surrogate pair counted once, so 20 faces keep 16
        // of them, which is 32 QChars.
        QTest::newRow("long") << QString(40, QLatin1Char('n')) << QString(16, QLatin1Char('n'));
        QString faces;
        for (int i = 0; i < 20; ++i)
            faces += QString::fromUcs4(U"\U0001F600", 1);
        QTest::newRow("surrogate pairs count once") << faces << faces.left(32);
        QTest::newRow("accents kept") << QStringLiteral("J\u00f6rg") << QStringLiteral("J\u00f6rg");
    }

    void playerNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(cleanPlayerName(name), clean);
        // The server's reader applies the same cleaning.
        const std::optional<Players> players = readPlayers(clean + QStringLiteral(" -1 2  -1 0"));
        QVERIFY(players);
        QCOMPARE(players->names.first(), clean);
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("same") << QStringLiteral("Psecret") << QStringLiteral("Psecret") << true;
        QTest::newRow("both empty") << QString() << QString() << true;
        QTest::newRow("case") << QStringLiteral("PSecret") << QStringLiteral("Psecret") << false;
        QTest::newRow("prefix") << QStringLiteral("Psec") << QStringLiteral("Psecret") << false;
        QTest::newRow("longer") << QStringLiteral("Psecret!") << QStringLiteral("Psecret") << false;
        // A trailing NUL makes the two differ, so the comparison does not stop at a zero
        // character.
        QTest::newRow("trailing zero byte")
            << QString::fromLatin1("P\0", 2) << QStringLiteral("P") << false;
        QTest::newRow("non-latin")
            << QStringLiteral("P\u00e4") << QStringLiteral("P\u00e4") << true;
    }

    void passwords()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(passwordsEqual(a, b), equal);
        // The reversed call must agree, so the result cannot depend on argument order.
        QCOMPARE(passwordsEqual(b, a), equal);
    }
};

QTEST_GUILESS_MAIN(TestMessageContent)
#include "tst_messagecontent.moc"
