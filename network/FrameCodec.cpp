/*
 * Turns messages into wire frames and reads frames back in two ways. decodeDatagram checks one
 * datagram as exactly one frame, while StreamReader pulls frames out of a growing buffer token by
 * token. Both end in decodeBlock, which splits HEAD from BODY at the first space and reads the
 * head through parseHead. StreamReader keeps its progress in position, scanned, type and size, so
 * next() can stop with NeedMore in the middle of a frame and go on after a later append().
 * compact() drops consumed bytes only when new bytes arrive.
 */
#include "network/FrameCodec.h"

#include <climits>
#include <cstring>

namespace FrameCodec {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Writes value in decimal at out; returns the number of characters written.
int writeDecimal(char *out, quint64 value)
{
    // Twenty places hold any quint64; digits come out least significant first and are then copied
    // into out in reverse.
    char digits[20];
    int n = 0;
    // The do-while writes "0" for a zero value.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

// The value of a LEN token of at most maxLengthDigits bytes; 0 when it is no
// positive decimal number.
qint64 parseLength(const char *data, qsizetype size)
{
    // Callers cap size at maxLengthDigits, so ten digits keep value well inside qint64; an empty
    // token also gives 0.
    qint64 value = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (!isDigit(data[i]))
            return 0;
        value = value * 10 + (data[i] - '0');
    }
    return value;
}

// The number a HEAD stands for; false when the head is malformed.
bool parseHead(const char *head, qsizetype size, int &number)
{
    // No head, or one not starting with 'S' (such as "N"), means unnumbered.
    if (size == 0 || head[0] != 'S') {
        number = -1;
        return true;
    }
    qsizetype i = 1;
    bool negative = false;
    if (i < size && (head[i] == '+' || head[i] == '-')) {
        negative = head[i] == '-';
        ++i;
    }
    // "S", "S+" and "S-" all give 0.
    if (i == size) {
        number = 0;
        return true;
    }
    qint64 value = 0;
    bool overflow = false;
    // A non-digit anywhere after the sign gives 0 even after an overflow, so "S99999999999x" is
    // read as 0, not as malformed.
    for (; i < size; ++i) {
        if (!isDigit(head[i])) {
            number = 0;
            return true;
        }
        // Accumulation stops once value passes INT_MAX, which keeps it bounded while the rest is
        // still checked for digits.
        if (!overflow) {
            value = value * 10 + (head[i] - '0');
            overflow = value > INT_MAX;
        }
    }
    // "S-0" gives 0, while "S-5" and "S2147483648" are malformed.
    if (overflow || (negative && value != 0))
        return false;
    number = int(value);
    return true;
}

// Turns the HEAD + space + BODY block of a frame into a message; false when
// the head is malformed.
bool decodeBlock(MessageTag type, const char *block, qsizetype size, ConnectionMessage &message)
{
    // Without a space the head is empty and the whole block is body, which parseHead reads as -1.
    const char *space = static_cast<const char *>(std::memchr(block, ' ', size_t(size)));
    qsizetype headSize = 0;
    const char *body = block;
    qsizetype bodySize = size;
    if (space) {
        headSize = space - block;
        body = space + 1;
        bodySize = size - headSize - 1;
    }
    int number = -1;
    if (!parseHead(block, headSize, number))
        return false;
    message = ConnectionMessage(Tags::text(type), QString::fromUtf8(body, bodySize), number);
    return true;
}

} // namespace

QByteArray encode(const ConnectionMessage &message)
{
    const QString type = message.getType();
    const QByteArray body = message.getData().toUtf8();
    const int number = message.getNumber();

    char head[16];
    int headSize = 0;
    // Every negative number is written as "N" and so reads back as -1; "S" plus at most ten digits
    // fits head.
    if (number < 0) {
        head[headSize++] = 'N';
    } else {
        head[headSize++] = 'S';
        headSize += writeDecimal(head + headSize, quint64(number));
    }
    char length[24];
    // LEN counts head, one space and body: number 7 with body "ab" gives head "S7" and LEN
    // 2+1+2=5, so the frame is "TAG 5 S7 ab".
    const int lengthSize = writeDecimal(length, quint64(headSize) + 1 + quint64(body.size()));

    QByteArray frame;
    // Three bytes per QChar bounds the tag's UTF-8 size.
    frame.reserve(type.size() * 3 + 1 + lengthSize + 1 + headSize + 1 + body.size());
    bool ascii = true;
    // An all-ASCII tag is appended code unit by code unit, skipping the UTF-8 conversion.
    for (const QChar c : type)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        for (const QChar c : type)
            frame.append(char(c.unicode()));
    } else {
        frame.append(type.toUtf8());
    }
    frame.append(' ');
    frame.append(length, lengthSize);
    frame.append(' ');
    frame.append(head, headSize);
    frame.append(' ');
    frame.append(body);
    return frame;
}

std::optional<ConnectionMessage> decodeDatagram(const QByteArray &datagram)
{
    const char *data = datagram.constData();
    const qsizetype size = datagram.size();

    // TAG and its space.
    qsizetype tagSize = 0;
    // The space at byte 3 or byte 4 decides the tag's length; byte 3 is tried first.
    if (size > 3 && data[3] == ' ')
        tagSize = 3;
    else if (size > 4 && data[4] == ' ')
        tagSize = 4;
    else
        return std::nullopt;
    const MessageTag type = Tags::fromBytes(data, int(tagSize));
    if (type == MessageTag::Undefined)
        return std::nullopt;

    // LEN, written as it should be: digits without a leading zero.
    const qsizetype lengthStart = tagSize + 1;
    qsizetype lengthEnd = lengthStart;
    // At most maxLengthDigits+1 digits are scanned, just enough to see that a LEN is too long.
    while (lengthEnd < size && isDigit(data[lengthEnd]) &&
           lengthEnd - lengthStart <= maxLengthDigits)
        ++lengthEnd;
    const qsizetype lengthSize = lengthEnd - lengthStart;
    // Refused: no digits, too many, no space after them (including the end of data), or a leading
    // zero, which also rules out LEN 0.
    if (lengthSize == 0 || lengthSize > maxLengthDigits || lengthEnd >= size ||
        data[lengthEnd] != ' ' || data[lengthStart] == '0')
        return std::nullopt;
    const qint64 length = parseLength(data + lengthStart, lengthSize);
    if (length > maxFrameLength)
        return std::nullopt;

    // Exactly LEN bytes follow, nothing more and nothing less.
    const qsizetype blockStart = lengthEnd + 1;
    // For "CIN 3 N x", blockStart is 6 and size is 9, so the 3 remaining bytes match LEN.
    if (size - blockStart != length)
        return std::nullopt;
    ConnectionMessage message;
    if (!decodeBlock(type, data + blockStart, length, message))
        return std::nullopt;
    return message;
}

void StreamReader::append(const QByteArray &bytes)
{
    // Empty input returns early, so it causes no compaction.
    if (aborted || bytes.isEmpty())
        return;
    // Consumed bytes are dropped before the buffer grows.
    compact();
    buffer.append(bytes);
}

StreamReader::Result StreamReader::next(ConnectionMessage &message)
{
    while (!aborted) {
        if (type == MessageTag::Undefined) {
            const Step step = readType();
            if (step == Stop)
                return NeedMore;
            if (step == Failed)
                break;
        }
        if (size <= 0) {
            const Step step = readSize();
            if (step == Stop)
                return NeedMore;
            if (step == Failed)
                break;
            // The bad LEN token was consumed by readSize; the tag is kept.
            if (size <= 0)
                continue; // no positive length: the next token is read as LEN
        }
        // The count starts after LEN's space, so position now points at HEAD.
        if (buffer.size() - position < size)
            return NeedMore;

        const char *block = buffer.constData() + position;
        const MessageTag frameType = type;
        const int frameSize = size;
        // The frame is consumed before decoding, so a malformed head still moves past it, and
        // message is left unchanged.
        position += frameSize;
        scanned = position;
        type = MessageTag::Undefined;
        size = 0;
        if (decodeBlock(frameType, block, frameSize, message))
            return GotMessage;
        // A malformed head drops this frame only; the next one follows it.
    }
    // Only a Failed step reaches here; appends are ignored from now until reset().
    aborted = true;
    buffer.clear();
    position = 0;
    scanned = 0;
    return Abort;
}

void StreamReader::reset()
{
    buffer.clear();
    position = 0;
    scanned = 0;
    type = MessageTag::Undefined;
    size = 0;
    aborted = false;
}

StreamReader::Step StreamReader::readType()
{
    for (;;) {
        // The search starts at scanned, not position, so bytes already known to hold no space are
        // not searched again.
        const qsizetype space = buffer.indexOf(' ', scanned);
        if (space < 0) {
            scanned = buffer.size();
            // Without a space, the token fails only once maxTokenLength bytes are waiting; a
            // shorter one waits for more.
            return buffer.size() - position >= maxTokenLength ? Failed : Stop;
        }
        const qsizetype tokenSize = space - position;
        if (tokenSize >= maxTokenLength)
            return Failed;
        const char *token = buffer.constData() + position;
        // The whole token is tried first, then its last 4 bytes, then its last 3: "junkSMVE" gives
        // SMVE, and a 4-byte tag is not cut down to its 3-byte ending.
        MessageTag tag = Tags::fromBytes(token, int(tokenSize));
        // Junk glued to the front of a frame: the tag stands at the token's end.
        if (tag == MessageTag::Undefined && tokenSize > 4)
            tag = Tags::fromBytes(token + tokenSize - 4, 4);
        if (tag == MessageTag::Undefined && tokenSize > 3)
            tag = Tags::fromBytes(token + tokenSize - 3, 3);
        // A token that gives no tag is consumed as well, and the loop looks at the next one.
        position = space + 1;
        scanned = position;
        if (tag != MessageTag::Undefined) {
            type = tag;
            size = 0;
            return Continue;
        }
    }
}

StreamReader::Step StreamReader::readSize()
{
    const qsizetype space = buffer.indexOf(' ', scanned);
    if (space < 0) {
        scanned = buffer.size();
        // A LEN token with no space yet fails once more than maxLengthDigits bytes are waiting.
        return buffer.size() - position > maxLengthDigits ? Failed : Stop;
    }
    const qsizetype tokenSize = space - position;
    if (tokenSize > maxLengthDigits)
        return Failed;
    const qint64 length = parseLength(buffer.constData() + position, tokenSize);
    // The token is consumed even when it parses to 0, so it is never read twice.
    position = space + 1;
    scanned = position;
    if (length > maxFrameLength)
        return Failed;
    // maxFrameLength is far below INT_MAX, so the cast is exact.
    size = int(length);
    return Continue;
}

void StreamReader::compact()
{
    if (position == 0)
        return;
    if (position >= buffer.size())
        buffer.clear(); // the usual case: the next append shares its bytes
    else
        buffer.remove(0, position); // cheap in Qt 6: moves the start pointer
    // scanned moves with position, so it stays relative to the same bytes.
    scanned -= position;
    position = 0;
}

} // namespace FrameCodec
