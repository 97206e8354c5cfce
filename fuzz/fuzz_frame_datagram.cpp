// The datagram decoder on arbitrary bytes.
//
// Checks, for a datagram that gives a message: encoding the message gives a
// frame that decodes to it again; a datagram in the canonical form (head "N"
// or "S" and a plain number, body valid UTF-8) is exactly that frame; the
// stream reader reads the same message from the same bytes.

#include "FuzzSupport.h"

#include "network/FrameCodec.h"

#include <climits>

namespace {

bool isCanonicalNumber(const QByteArray &digits)
{
    if (digits.isEmpty() || digits.size() > 10 || (digits.size() > 1 && digits.at(0) == '0'))
        return false;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return digits.toLongLong() <= INT_MAX;
}

// TAG LEN HEAD BODY with a head of "N" or "S<number>" and a UTF-8 body that
// survives a round trip through QString.
bool isCanonical(const QByteArray &datagram)
{
    const qsizetype tagEnd = datagram.indexOf(' ');
    const qsizetype lengthEnd = datagram.indexOf(' ', tagEnd + 1);
    if (tagEnd < 0 || lengthEnd < 0)
        return false;
    const qsizetype headEnd = datagram.indexOf(' ', lengthEnd + 1);
    if (headEnd < 0)
        return false;
    const QByteArray head = datagram.mid(lengthEnd + 1, headEnd - lengthEnd - 1);
    if (head != "N" && !(head.startsWith('S') && isCanonicalNumber(head.mid(1))))
        return false;
    const QByteArray body = datagram.mid(headEnd + 1);
    return QString::fromUtf8(body).toUtf8() == body;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ConnectionMessage> message = FrameCodec::decodeDatagram(datagram);
    if (!message)
        return 0;

    FUZZ_CHECK(Tags::fromText(message->getType()) != MessageTag::Undefined);
    FUZZ_CHECK(message->getNumber() >= -1);
    const QByteArray frame = FrameCodec::encode(*message);
    if (isCanonical(datagram))
        FUZZ_CHECK(frame == datagram);
    // Replacement characters can make the re-encoded body longer than LEN allows.
    if (message->getData().toUtf8().size() + 16 <= FrameCodec::maxFrameLength) {
        const std::optional<ConnectionMessage> again = FrameCodec::decodeDatagram(frame);
        FUZZ_CHECK(again && *again == *message);
        FUZZ_CHECK(FrameCodec::encode(*again) == frame);
    }

    FrameCodec::StreamReader reader;
    reader.append(datagram);
    ConnectionMessage streamed;
    FUZZ_CHECK(reader.next(streamed) == FrameCodec::StreamReader::GotMessage);
    FUZZ_CHECK(streamed == *message);
    FUZZ_CHECK(reader.next(streamed) == FrameCodec::StreamReader::NeedMore);
    FUZZ_CHECK(reader.bufferedBytes() == 0);
    return 0;
}
