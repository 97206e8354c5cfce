// The stream reader on arbitrary bytes cut into arbitrary reads.
//
// Input: one byte n, then (n % 4) + 1 bytes of read sizes used in turn
// (0: everything left at once), then the stream.
//
// Checks: the reads' sizes change nothing (same messages, same abort as one
// read of everything); every message re-encodes to a frame that decodes to
// itself; the re-encoded messages read back as the same messages.

#include "FuzzSupport.h"

#include "network/FrameCodec.h"

using FrameCodec::StreamReader;

namespace {

struct Outcome
{
    QList<ConnectionMessage> messages;
    bool aborted = false;
};

Outcome readAll(StreamReader &reader, const QByteArray &stream, const QList<int> &sizes)
{
    Outcome outcome;
    qsizetype appended = 0;
    qsizetype offset = 0;
    int turn = 0;
    while (offset < stream.size() && !outcome.aborted) {
        const int wanted = sizes.isEmpty() ? 0 : sizes.at(turn++ % sizes.size());
        const qsizetype count =
            wanted > 0 ? qMin<qsizetype>(wanted, stream.size() - offset) : stream.size() - offset;
        reader.append(stream.mid(offset, count));
        offset += count;
        appended += count;
        ConnectionMessage message;
        for (;;) {
            const StreamReader::Result result = reader.next(message);
            FUZZ_CHECK(reader.bufferedBytes() >= 0 && reader.bufferedBytes() <= appended);
            if (result == StreamReader::GotMessage) {
                outcome.messages.append(message);
                continue;
            }
            outcome.aborted = result == StreamReader::Abort;
            break;
        }
    }
    return outcome;
}

// The body of a message as encode writes it stays within what a datagram may hold.
bool fitsOneFrame(const ConnectionMessage &message)
{
    return message.getData().toUtf8().size() + 16 <= FrameCodec::maxFrameLength;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Bytes input(data, size);
    QList<int> sizes;
    const int patternLength = input.byte() % 4 + 1;
    for (int i = 0; i < patternLength; ++i)
        sizes.append(input.byte());
    const QByteArray stream = input.rest();

    StreamReader reader;
    const Outcome chunked = readAll(reader, stream, sizes);
    StreamReader whole;
    const Outcome once = readAll(whole, stream, {});
    FUZZ_CHECK(chunked.aborted == once.aborted);
    FUZZ_CHECK(chunked.messages == once.messages);

    QByteArray reencoded;
    bool allFit = true;
    for (const ConnectionMessage &message : chunked.messages) {
        FUZZ_CHECK(Tags::fromText(message.getType()) != MessageTag::Undefined);
        FUZZ_CHECK(message.getNumber() >= -1);
        if (!fitsOneFrame(message)) {
            allFit = false;
            continue;
        }
        const QByteArray frame = FrameCodec::encode(message);
        const std::optional<ConnectionMessage> decoded = FrameCodec::decodeDatagram(frame);
        FUZZ_CHECK(decoded && *decoded == message);
        reencoded += frame;
    }

    if (allFit) {
        // The same reader after a reset: a clean stream of the messages
        // reads back whole.
        reader.reset();
        const Outcome again = readAll(reader, reencoded, sizes);
        FUZZ_CHECK(!again.aborted);
        FUZZ_CHECK(again.messages == chunked.messages);
        FUZZ_CHECK(reader.bufferedBytes() == 0);
    }
    return 0;
}
