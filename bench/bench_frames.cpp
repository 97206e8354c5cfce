// Encoding and decoding of typical game frames: the movement update the
// server sends every tick, the input counters a client sends and a chat line.
#include "network/FrameCodec.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Three messages, one of each kind the benchmarks cover; every benchmark goes through all three,
// so the counts per iteration are multiples of three.
std::vector<ConnectionMessage> typicalMessages()
{
    return {
        // Four blocks (id, x, y, rotation) and the receiver's two active block ids.
        ConnectionMessage(QStringLiteral("SMVE"),
                          QStringLiteral("1 600 1850 0 2 1200 1700 1 3 50 900 2 4 1850 1250 3 1 2"),
                          -1),
        ConnectionMessage(QStringLiteral("CINP"), QStringLiteral("12 3 40 38 2 7 0 19 21 1"), -1),
        ConnectionMessage(QStringLiteral("SMSG"),
                          QStringLiteral("1 Anna: nice one, let\u2019s go again!"), 57),
    };
}

// Joins the encoded frames of all messages into one buffer, in message order, repeat times over,
// as one read would carry them. With three messages and repeat 10, it holds 30 frames.
QByteArray stream(const std::vector<ConnectionMessage> &messages, int repeat)
{
    QByteArray bytes;
    for (int i = 0; i < repeat; ++i) {
        for (const ConnectionMessage &message : messages)
            bytes += FrameCodec::encode(message);
    }
    return bytes;
}

void encode(benchmark::State &state)
{
    const std::vector<ConnectionMessage> messages = typicalMessages();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const ConnectionMessage &message : messages) {
            const QByteArray frame = FrameCodec::encode(message);
            bytes += std::size_t(frame.size());
            // DoNotOptimize on the frame's data keeps the encoding from being dropped as unused.
            benchmark::DoNotOptimize(frame.constData());
        }
    }
    // Items are the messages encoded, the iterations times three. Bytes are the encoded sizes
    // summed in the loop.
    state.SetItemsProcessed(state.iterations() * std::int64_t(messages.size()));
    state.SetBytesProcessed(std::int64_t(bytes));
}

// Frames arriving on a TCP stream, state.range(0) frames per read.
void decodeStream(benchmark::State &state)
{
    const std::vector<ConnectionMessage> messages = typicalMessages();
    const int framesPerRead = int(state.range(0));
    std::vector<QByteArray> reads;
    // Each pass over the messages gives three frames. Arg(30) gives repeat 10 and one read of 30
    // frames, and Arg(300) gives one read of 300. Below 3, each message becomes a read of its own,
    // so Arg(1) yields three reads of one frame each.
    const int repeat = framesPerRead >= 3 ? framesPerRead / 3 : 1;
    if (framesPerRead >= 3) {
        reads.push_back(stream(messages, repeat));
    } else {
        for (const ConnectionMessage &message : messages)
            reads.push_back(FrameCodec::encode(message));
    }
    // The decodes expected per iteration, checked after the loop: 30 for Arg(30), 3 for Arg(1).
    const std::int64_t framesPerIteration = framesPerRead >= 3 ? 3 * repeat : 3;

    // The reader and the message are declared once, so they are reused across all iterations.
    FrameCodec::StreamReader reader;
    ConnectionMessage message;
    std::int64_t decoded = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &read : reads) {
            reader.append(read);
            bytes += std::size_t(read.size());
            // Takes every complete frame out of the reader before the next read is appended. The
            // loop stops at the first result other than GotMessage.
            while (reader.next(message) == FrameCodec::StreamReader::GotMessage) {
                benchmark::DoNotOptimize(message);
                ++decoded;
            }
        }
    }
    // Any frame that did not decode lowers the count, and the run is then marked failed instead of
    // reporting a rate.
    if (decoded != state.iterations() * framesPerIteration)
        state.SkipWithError("frames lost");
    state.SetItemsProcessed(decoded);
    state.SetBytesProcessed(std::int64_t(bytes));
}

void decodeDatagram(benchmark::State &state)
{
    std::vector<QByteArray> datagrams;
    for (const ConnectionMessage &message : typicalMessages())
        datagrams.push_back(FrameCodec::encode(message));
    std::int64_t decoded = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &datagram : datagrams) {
            std::optional<ConnectionMessage> message = FrameCodec::decodeDatagram(datagram);
            benchmark::DoNotOptimize(message);
            // Only datagrams that decode to a message are counted. An empty optional makes the
            // check below fail the run.
            decoded += message ? 1 : 0;
            bytes += std::size_t(datagram.size());
        }
    }
    if (decoded != state.iterations() * std::int64_t(datagrams.size()))
        state.SkipWithError("datagram refused");
    state.SetItemsProcessed(decoded);
    state.SetBytesProcessed(std::int64_t(bytes));
}

} // namespace

BENCHMARK(encode);
// Decodes the stream at one, thirty and three hundred frames per read.
BENCHMARK(decodeStream)->Arg(1)->Arg(30)->Arg(300);
BENCHMARK(decodeDatagram);

BENCHMARK_MAIN();
