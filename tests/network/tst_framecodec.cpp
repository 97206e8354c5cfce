/*
 * Tests the frame codec: the ConnectionMessage value type, the tag table, and the paths that turn
 * messages into bytes and back, which are encode, decodeDatagram for a single datagram, and
 * StreamReader for a byte stream. Every frame here has the form "TAG LEN HEAD BODY", where LEN
 * counts the bytes after the space that follows it, and HEAD is "N" for no number or "S" plus the
 * number. StreamReader is driven by append() followed by repeated next() calls until it reports
 * NeedMore or Abort. The readStream helper runs that loop with any chunk size, so the tests can
 * show that results do not depend on how reads are split.
 */
#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"

#include <QtTest>

using FrameCodec::StreamReader;

namespace {

using Messages = QList<ConnectionMessage>;

// Feeds bytes to a fresh reader in chunks of the given size (0: all at once)
// and collects every message; aborted tells whether the reader gave up.
Messages readStream(const QByteArray &bytes, int chunk, bool *aborted = nullptr)
{
    StreamReader reader;
    Messages messages;
    bool gaveUp = false;
    // With chunk 0 the whole input goes in as one append; the qMax keeps the step at least 1 so
    // the index always advances.
    const int step = chunk > 0 ? chunk : int(qMax<qsizetype>(bytes.size(), 1));
    // After an Abort the remaining bytes are never appended, matching a connection that stops
    // reading.
    for (qsizetype i = 0; i < bytes.size() && !gaveUp; i += step) {
        reader.append(bytes.mid(i, step));
        ConnectionMessage message;
        // One append can complete several frames or none, so next() is drained after each append
        // until it stops returning messages.
        for (;;) {
            const StreamReader::Result result = reader.next(message);
            if (result == StreamReader::GotMessage) {
                messages.append(message);
                continue;
            }
            // NeedMore waits for the next chunk; Abort also ends the outer loop.
            gaveUp = result == StreamReader::Abort;
            break;
        }
    }
    if (aborted)
        *aborted = gaveUp;
    return messages;
}

ConnectionMessage msg(const char *type, const QString &data, int number)
{
    return ConnectionMessage(QString::fromLatin1(type), data, number);
}

} // namespace

// QCOMPARE prints messages through this overload as "type|data|number" when a comparison fails.
char *toString(const ConnectionMessage &message)
{
    return QTest::toString(message.getType() + QLatin1Char('|') + message.getData() +
                           QLatin1Char('|') + QString::number(message.getNumber()));
}

class TestFrameCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageRecord();
    void tags();
    void tagsRefuse_data();
    void tagsRefuse();
    void encodeAndDecode_data();
    void encodeAndDecode();
    void heads_data();
    void heads();
    void frameInSingleBytes();
    void severalFramesInOneAppend();
    void resynchronise_data();
    void resynchronise();
    void oversizedLengthAbortsBeforeBody();
    void lengthTokenLimits();
    void tagTokenLimit();
    void datagramRefused_data();
    void datagramRefused();
};

// A default message has the type "Undefined", empty data and number -1. Assigning to a copy must
// leave the original untouched.
void TestFrameCodec::messageRecord()
{
    const ConnectionMessage empty;
    QCOMPARE(empty.getType(), QStringLiteral("Undefined"));
    QVERIFY(empty.getData().isEmpty());
    QCOMPARE(empty.getNumber(), -1);

    const ConnectionMessage original = msg("SMSG", QStringLiteral("0 hi"), 4);
    ConnectionMessage copy = original;
    QCOMPARE(copy, original);
    copy = msg("SMSG", QStringLiteral("0 other"), 4);
    QCOMPARE(original.getData(), QStringLiteral("0 hi"));
    QVERIFY(copy != original);
}

void TestFrameCodec::tags()
{
    const QStringList &all = Tags::all();
    QCOMPARE(all.size(), Tags::count);
    QCOMPARE(all.first(), QStringLiteral("CHI"));
    QCOMPARE(all.at(15), QStringLiteral("SMVE"));
    QCOMPARE(all.at(26), QStringLiteral("BRES"));
    QCOMPARE(all.last(), QStringLiteral("SIN"));
    // Building a set from the list catches duplicate tag texts, which would make fromText
    // ambiguous.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), Tags::count);
    for (int i = 0; i < Tags::count; ++i) {
        const MessageTag tag = MessageTag(i);
        QCOMPARE(Tags::text(tag), all.at(i));
        QCOMPARE(Tags::fromText(all.at(i)), tag);
        const QByteArray bytes = all.at(i).toLatin1();
        QCOMPARE(Tags::fromBytes(bytes.constData(), int(bytes.size())), tag);
    }
    // Undefined has a text but is not in the table, so tagsRefuse expects fromText to refuse that
    // text.
    QCOMPARE(Tags::text(MessageTag::Undefined), QStringLiteral("Undefined"));
}

void TestFrameCodec::tagsRefuse_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lower case") << QStringLiteral("chi");
    QTest::newRow("mixed case") << QStringLiteral("Smsg");
    QTest::newRow("prefix") << QStringLiteral("CH");
    QTest::newRow("longer") << QStringLiteral("CHII");
    QTest::newRow("trailing space") << QStringLiteral("CHI ");
    QTest::newRow("empty") << QString();
    QTest::newRow("undefined") << QStringLiteral("Undefined");
    QTest::newRow("non-latin") << QStringLiteral("CH\u0130");
}

void TestFrameCodec::tagsRefuse()
{
    QFETCH(QString, text);
    QCOMPARE(Tags::fromText(text), MessageTag::Undefined);
    // The bytes are UTF-8, so the non-Latin row hands fromBytes a multibyte sequence rather than a
    // lossy Latin-1 conversion.
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(Tags::fromBytes(bytes.constData(), int(bytes.size())), MessageTag::Undefined);
}

void TestFrameCodec::encodeAndDecode_data()
{
    QTest::addColumn<ConnectionMessage>("message");
    QTest::addColumn<QByteArray>("frame");
    // Worked LEN: in "SMSG 11 S12 0 hello" the head "S12" (3 bytes), one space and "0 hello" (7
    // bytes) make 11. Number -1 encodes as head "N", so "SHI 2 N " counts "N" plus the space
    // before the empty data.
    QTest::newRow("unnumbered") << msg("CPNG", QStringLiteral("P"), -1) << QByteArray("CPNG 3 N P");
    QTest::newRow("numbered") << msg("SMSG", QStringLiteral("0 hello"), 12)
                              << QByteArray("SMSG 11 S12 0 hello");
    QTest::newRow("empty data") << msg("SHI", QString(), -1) << QByteArray("SHI 2 N ");
    QTest::newRow("number 0") << msg("CINP", QStringLiteral("0 0 0"), 0)
                              << QByteArray("CINP 8 S0 0 0 0");
    // 13 bytes of body for 9 characters: LEN counts bytes.
    QTest::newRow("multibyte") << msg("SMSG", QStringLiteral("0 gr\u00fc\u00dfe \u20ac"), 5)
                               << QByteArray("SMSG 16 S5 0 gr\xc3\xbc\xc3\x9f"
                                             "e \xe2\x82\xac");
    // "S2147483647" (11 bytes), a space and "7" give 13. INT_MAX still fits, while heads_data
    // shows that one more is refused.
    QTest::newRow("largest number")
        << msg("BRES", QStringLiteral("7"), INT_MAX) << QByteArray("BRES 13 S2147483647 7");
}

void TestFrameCodec::encodeAndDecode()
{
    QFETCH(ConnectionMessage, message);
    QFETCH(QByteArray, frame);
    QCOMPARE(FrameCodec::encode(message), frame);

    const std::optional<ConnectionMessage> datagram = FrameCodec::decodeDatagram(frame);
    QVERIFY(datagram.has_value());
    QCOMPARE(*datagram, message);
    // Fed in one piece, the stream reader must yield exactly the message the datagram decoder
    // gave.
    QCOMPARE(readStream(frame, 0), Messages{message});
}

void TestFrameCodec::heads_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("data");
    QTest::newRow("S and no number") << QByteArray("CHI 4 Sx a") << true << 0 << "a";
    QTest::newRow("S alone") << QByteArray("CHI 3 S a") << true << 0 << "a";
    QTest::newRow("other head") << QByteArray("CHI 4 X7 a") << true << -1 << "a";
    QTest::newRow("no space: all body") << QByteArray("CHI 2 S0") << true << -1 << "S0";
    QTest::newRow("empty head") << QByteArray("CHI 2  a") << true << -1 << "a";
    QTest::newRow("negative") << QByteArray("CHI 4 S-1 ") << false << 0 << "";
    QTest::newRow("overflow") << QByteArray("CHI 12 S2147483648 ") << false << 0 << "";
    QTest::newRow("far overflow") << QByteArray("CHI 22 S99999999999999999999 ") << false << 0
                                  << "";
}

void TestFrameCodec::heads()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(int, number);
    QFETCH(QString, data);

    const std::optional<ConnectionMessage> datagram = FrameCodec::decodeDatagram(frame);
    QCOMPARE(datagram.has_value(), valid);
    // A malformed frame costs only itself: the stream goes on with the next.
    const QByteArray next("CPNG 3 N P");
    // A valid frame appended to each case shows that an invalid head drops only its own frame:
    // expected then holds just the CPNG message.
    const Messages messages = readStream(frame + next, 0);
    Messages expected;
    if (valid) {
        QCOMPARE(datagram->getNumber(), number);
        QCOMPARE(datagram->getData(), data);
        expected.append(*datagram);
    }
    expected.append(msg("CPNG", QStringLiteral("P"), -1));
    QCOMPARE(messages, expected);
}

// The reader must report NeedMore after every byte but the last, deliver the message on the last
// byte, and keep no leftover bytes.
void TestFrameCodec::frameInSingleBytes()
{
    const ConnectionMessage message = msg("SMSG", QStringLiteral("0 hello w\u00f6rld"), 321);
    const QByteArray frame = FrameCodec::encode(message);
    StreamReader reader;
    ConnectionMessage out;
    for (qsizetype i = 0; i + 1 < frame.size(); ++i) {
        reader.append(frame.mid(i, 1));
        QCOMPARE(reader.next(out), StreamReader::NeedMore);
    }
    reader.append(frame.right(1));
    QCOMPARE(reader.next(out), StreamReader::GotMessage);
    QCOMPARE(out, message);
    QCOMPARE(reader.next(out), StreamReader::NeedMore);
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestFrameCodec::severalFramesInOneAppend()
{
    const Messages sent = {
        msg("CHI", QStringLiteral("4 -1 2 Pabc"), -1),
        msg("SHI", QString(), 1),
        msg("SMVE", QStringLiteral("1 600 1800 0 2 50 1850 1 1 2"), -1),
        msg("SSHD", QString(), -1),
    };
    QByteArray bytes;
    for (const ConnectionMessage &message : sent)
        bytes += FrameCodec::encode(message);
    QCOMPARE(readStream(bytes, 0), sent);
    // A chunk size of 7 cuts frames across appends at varying offsets.
    QCOMPARE(readStream(bytes, 7), sent);
}

void TestFrameCodec::resynchronise_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Messages>("expected");
    const ConnectionMessage p = msg("CPNG", QStringLiteral("P"), -1);
    const ConnectionMessage a = msg("CHI", QStringLiteral("a"), -1);
    QTest::newRow("junk token before") << QByteArray("junk CPNG 3 N P") << Messages{p};
    QTest::newRow("junk glued to tag") << QByteArray("xxCHI 3 N a") << Messages{a};
    QTest::newRow("junk glued to 4-letter tag") << QByteArray("\x01\xffZCPNG 3 N P") << Messages{p};
    QTest::newRow("junk between frames")
        << QByteArray("CPNG 3 N P  garbage, here CHI 3 N a") << Messages{p, a};
    QTest::newRow("lower-case tag") << QByteArray("chi 3 N b CPNG 3 N P") << Messages{p};
    QTest::newRow("tag followed by letter") << QByteArray("CHIX 3 N a CPNG 3 N P") << Messages{p};
    QTest::newRow("length not a number") << QByteArray("CHI x 3 N a") << Messages{a};
    QTest::newRow("length 0") << QByteArray("CHI 0 3 N a") << Messages{a};
    QTest::newRow("negative length") << QByteArray("CHI -3 3 N a") << Messages{a};
    QTest::newRow("empty length") << QByteArray("CHI  3 N a") << Messages{a};
}

void TestFrameCodec::resynchronise()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Messages, expected);
    // The outcome must not depend on how the bytes are split into reads.
    for (int chunk : {0, 1, 2, 5}) {
        bool aborted = true;
        QCOMPARE(readStream(bytes, chunk, &aborted), expected);
        // Resynchronising never gives up the stream.
        QVERIFY(!aborted);
    }
}

// A length above maxFrameLength aborts as soon as it is read, before any body arrives. Later
// appends are discarded, so bufferedBytes stays 0, and the Abort persists until reset().
void TestFrameCodec::oversizedLengthAbortsBeforeBody()
{
    StreamReader reader;
    ConnectionMessage out;
    reader.append("CHI " + QByteArray::number(FrameCodec::maxFrameLength + 1) + " N ");
    QCOMPARE(reader.next(out), StreamReader::Abort);
    reader.append(QByteArray(100000, 'x'));
    QCOMPARE(reader.next(out), StreamReader::Abort);
    QCOMPARE(reader.bufferedBytes(), 0);

    // The largest frame allowed still passes, also after a reset.
    reader.reset();
    // LEN = maxFrameLength covers "N", the space and a body of maxFrameLength - 2 bytes.
    const QByteArray body(FrameCodec::maxFrameLength - 2, 'y');
    reader.append("CHI " + QByteArray::number(FrameCodec::maxFrameLength) + " N " + body);
    QCOMPARE(reader.next(out), StreamReader::GotMessage);
    QCOMPARE(out.getData().size(), body.size());
}

void TestFrameCodec::lengthTokenLimits()
{
    bool aborted = false;
    // Leading zeros make the token too long to be any length at all.
    readStream("CHI 000000000003 N a", 0, &aborted);
    QVERIFY(aborted);
    // An unfinished length token gives up as soon as it is too long.
    StreamReader reader;
    ConnectionMessage out;
    // Ten digits with no terminating space still wait. The eleventh digit aborts, so ten
    // characters is the longest length token the reader holds.
    reader.append("CHI 1234567890");
    QCOMPARE(reader.next(out), StreamReader::NeedMore);
    reader.append("1");
    QCOMPARE(reader.next(out), StreamReader::Abort);
}

void TestFrameCodec::tagTokenLimit()
{
    StreamReader reader;
    ConnectionMessage out;
    // A run of junk one byte shorter than maxTokenLength, with no space, is still held. The space
    // then ends it as junk, and the frame behind it is read.
    reader.append(QByteArray(FrameCodec::maxTokenLength - 1, 'x'));
    QCOMPARE(reader.next(out), StreamReader::NeedMore);
    reader.append(" CHI 3 N a");
    QCOMPARE(reader.next(out), StreamReader::GotMessage);
    QCOMPARE(out, msg("CHI", QStringLiteral("a"), -1));

    // The two halves make one unbroken run of twice maxTokenLength / 2 bytes, and that run
    // triggers the abort.
    reader.append(QByteArray(FrameCodec::maxTokenLength / 2, 'x'));
    QCOMPARE(reader.next(out), StreamReader::NeedMore);
    reader.append(QByteArray(FrameCodec::maxTokenLength / 2, 'x'));
    QCOMPARE(reader.next(out), StreamReader::Abort);
    reader.append(" CHI 3 N a");
    // Once aborted, even a well-formed frame is refused.
    QCOMPARE(reader.next(out), StreamReader::Abort);
}

void TestFrameCodec::datagramRefused_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const QByteArray good("SMSG 11 S12 0 hello");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << good.chopped(1);
    QTest::newRow("trailing byte") << good + ' ';
    QTest::newRow("two frames") << good + good;
    QTest::newRow("junk in front") << "x" + good;
    QTest::newRow("tag only") << QByteArray("SMSG ");
    QTest::newRow("unknown tag") << QByteArray("SMSX 3 N a");
    QTest::newRow("lower-case tag") << QByteArray("smsg 3 N a");
    QTest::newRow("no length") << QByteArray("SMSG  N a");
    QTest::newRow("length 0") << QByteArray("SMSG 0 ");
    QTest::newRow("leading zero") << QByteArray("SMSG 03 N a");
    QTest::newRow("signed length") << QByteArray("SMSG +3 N a");
    QTest::newRow("length too long") << QByteArray("SMSG 00000000003 N a");
    QTest::newRow("oversized") << "SMSG " + QByteArray::number(FrameCodec::maxFrameLength + 1) +
                                      " N " + QByteArray(FrameCodec::maxFrameLength - 1, 'z');
    QTest::newRow("malformed head") << QByteArray("SMSG 4 S-1 ");
}

void TestFrameCodec::datagramRefused()
{
    QFETCH(QByteArray, datagram);
    QVERIFY(!FrameCodec::decodeDatagram(datagram).has_value());
}

// The codec is tested without an application object or event loop.
QTEST_APPLESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
