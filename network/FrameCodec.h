#pragma once

#include "network/ConnectionMessage.h"

#include <QByteArray>
#include <optional>

// The wire frame: TAG, space, LEN, space, HEAD, space, BODY.
//   TAG   one of the 37 tags (UTF-8)
//   LEN   decimal byte count of HEAD + space + BODY, no sign, no leading zeros
//   HEAD  "N" (unnumbered) or "S" followed by the number
//   BODY  the content text as UTF-8, may be empty, may hold spaces
// Frames follow each other directly in a stream; a datagram holds exactly one.
//
// Reading a HEAD: "S" and a number in 0..INT_MAX gives that number, "S"
// followed by anything that is no number gives 0, any other head -1 (a frame
// without a space after LEN has an empty head and is all body). "S" followed
// by a number outside 0..INT_MAX (negative or overflowing) is malformed: that
// frame is dropped, since no sequence number could stand for it.
namespace FrameCodec {

// Largest LEN accepted. Far above any legitimate message (a full snapshot of
// the 48-wide field is under 1 KiB); a longer frame is refused before any of
// its body is buffered.
constexpr int maxFrameLength = 64 * 1024;

// A tag token that grows this long without a space aborts a stream.
constexpr int maxTokenLength = 1024000;

// A LEN token longer than this (INT_MAX has ten digits) aborts a stream.
constexpr int maxLengthDigits = 10;

QByteArray encode(const ConnectionMessage &message);

// Decodes a datagram that must hold exactly one well-formed frame and nothing
// else. Anything incomplete, malformed, oversized or with trailing bytes gives
// no message. Each datagram is parsed on its own, so one sender's junk never
// affects another sender's messages on a shared socket.
std::optional<ConnectionMessage> decodeDatagram(const QByteArray &datagram);

// Incremental reader of a byte stream (a TCP connection). Bytes go in with
// append(); next() hands out the complete messages in order.
//
// Resynchronisation: a complete token (ending in a space) that is no tag is
// discarded, except that a tag standing at its end is accepted (junk glued to
// the front of a frame). An incomplete token keeps collecting, so a tag split
// across two reads is still accepted.
//
// A LEN that is no positive decimal number counts as not yet known, and the
// next complete token is read as LEN. A LEN above maxFrameLength aborts before
// any of the body is buffered.
class StreamReader
{
public:
    enum Result {
        NeedMore,   // no complete message buffered
        GotMessage, // one message was written to the argument
        Abort,      // the stream is beyond repair: oversized frame or token
    };

    // Bytes after an Abort are ignored until reset().
    void append(const QByteArray &bytes);
    Result next(ConnectionMessage &message);
    void reset();
    // Received bytes not yet consumed (a partial token or frame).
    qsizetype bufferedBytes() const { return buffer.size() - position; }

private:
    enum Step { Stop, Continue, Failed };

    Step readType();
    Step readSize();
    void compact();

    // Unconsumed bytes are buffer[position..]; buffer[position..scanned]
    // is known to hold no space, so a token arriving in small pieces is
    // scanned only once.
    QByteArray buffer;
    qsizetype position = 0;
    qsizetype scanned = 0;
    MessageTag type = MessageTag::Undefined;
    int size = 0;
    bool aborted = false;
};

} // namespace FrameCodec
