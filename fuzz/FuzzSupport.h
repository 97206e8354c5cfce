#pragma once

// Pieces shared by the fuzz targets: the Qt application they run in, a cursor
// over the fuzzer's bytes, the line scripts of the link targets and a check
// that aborts (libFuzzer reports an abort as a crash with its input).

#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Hostile input makes the code under test warn a lot; only a fatal
    // message (a failed Q_ASSERT) matters, and Qt aborts after it.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(text));
}

// Timers and deleteLater need an application object. Its event loop never
// runs: no timer fires by itself, the targets call the timer slots.
inline void initialize(int *argc, char ***argv)
{
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    qInstallMessageHandler(quietMessages);
    app = new QCoreApplication(*argc, *argv);
}

// What one turn of the event loop would do besides timers and sockets:
// deliver queued calls, then delete what was scheduled for deletion.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// FUZZ_TRACE=1 in the environment prints what the link targets send and
// receive (for reading a reproducer).
inline bool tracing()
{
    static const bool on = qEnvironmentVariableIsSet("FUZZ_TRACE");
    return on;
}

inline void trace(const char *direction, int connId, const ConnectionMessage &message)
{
    if (tracing()) {
        std::fprintf(stderr, "%s %d %s\n", direction, connId,
                     FrameCodec::encode(message).constData());
    }
}

// The byte at index i, 0 past the end.
inline char byteAt(const QByteArray &bytes, qsizetype i)
{
    return i >= 0 && i < bytes.size() ? bytes.at(i) : '\0';
}

class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size)
        : data(reinterpret_cast<const char *>(data)), size(qsizetype(size))
    {}

    bool atEnd() const { return position >= size; }
    uint8_t byte() { return position < size ? uint8_t(data[position++]) : 0; }
    QByteArray take(qsizetype count)
    {
        count = qMin(count, size - position);
        const QByteArray part(data + position, count);
        position += count;
        return part;
    }
    QByteArray rest() { return take(size - position); }

private:
    const char *data;
    qsizetype size;
    qsizetype position = 0;
};

// The link targets read a script of lines ('\n'): a first line of settings,
// then one step per line, whose first byte says what to do. A message line
// holds "TAG HEAD BODY"; the target wraps it in a frame with the right LEN
// and decodes that with the codec, so the fuzzer need not keep LEN right.
inline QList<QByteArray> scriptLines(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))
        .split('\n');
}

inline std::optional<ConnectionMessage> messageOfLine(const QByteArray &text)
{
    const qsizetype space = text.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    const QByteArray block = text.mid(space + 1);
    const QByteArray frame =
        text.left(space) + ' ' + QByteArray::number(block.size()) + ' ' + block;
    return FrameCodec::decodeDatagram(frame);
}

// The line of a message in the script format (for the seed generator).
inline QByteArray lineOfMessage(const ConnectionMessage &message)
{
    const QByteArray frame = FrameCodec::encode(message);
    const qsizetype first = frame.indexOf(' ');
    const qsizetype second = frame.indexOf(' ', first + 1);
    return frame.left(first) + frame.mid(second);
}

} // namespace fuzz
