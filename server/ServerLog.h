#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

// The dedicated server's console: one line per event,
// "[dd.MM.yyyy, hh:mm:ss] " followed by the text, as UTF-8 on stdout.
namespace ServerLog {

// Control characters in a text that reached us from the network or a file
// would reach the operator's terminal: ESC becomes "\e", CR "\r", LF "\n",
// every other C0 or C1 control and DEL "\xNN". Everything else is kept.
QString escaped(const QString &text);

// The finished line without its line break.
QString line(const QString &text, const QDateTime &when);

// Writes line(text, now) and a line break to stdout and flushes it.
void write(const QString &text);

// Keeps strangers from flooding the console: of the lines of one kind, only
// the first few within a window are written; the rest are counted, and one
// summary line with their number and the last of them follows when the
// window ends. The kind of a line is its text before the first quote or
// digit, so that names and numbers - which come off the network - never make
// a kind of their own.
class RepeatFilter
{
public:
    static constexpr qint64 defaultWindowMs = 10000;
    static constexpr int defaultBurst = 10;

    explicit RepeatFilter(qint64 windowMs = defaultWindowMs, int burst = defaultBurst);

    static QString kindOf(const QString &text);

    // The lines to write now for a line at nowMs (a monotonic clock): the
    // summary of its kind's last window if that has ended, then the line
    // itself unless it is held back.
    QStringList add(const QString &text, qint64 nowMs);
    // The summaries of every window that has ended by nowMs.
    QStringList flush(qint64 nowMs);
    // Every pending summary at once (at shut-down).
    QStringList flushAll();
    // When the next summary falls due; -1 when none is pending.
    qint64 nextDue() const;

private:
    struct Window
    {
        qint64 start = 0;
        int written = 0;
        int heldBack = 0;
        QString last;
    };

    QString summary(const Window &window) const;

    qint64 windowMs;
    int burst;
    QHash<QString, Window> windows;
};

// A server's console: each line goes through the repeat filter, and the
// summaries of held-back lines are written when their window ends (and all
// at the end). A console that is off writes nothing: only the dedicated
// server's is on.
class Console
{
public:
    // The flush timer is a child of owner: it follows the server's thread.
    Console(bool enabled, QObject *owner);

    void write(const QString &text);
    // Every summary still held, at once (at shut-down).
    void flushAll();

private:
    void flush();
    void schedule();

    bool enabled;
    RepeatFilter filter;
    QElapsedTimer clock;
    QTimer flushTimer;
};

} // namespace ServerLog
