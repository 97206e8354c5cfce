/*
 * Turns text into timestamped UTF-8 lines on stdout with control characters escaped, and thins out
 * lines that repeat. RepeatFilter sorts lines into kinds and lets a burst of each kind through per
 * window. It counts the rest and yields one summary when the window ends; it takes times from its
 * caller and writes nothing itself. Console feeds it from a clock started on the first write and
 * arms a single-shot timer for nextDue, so summaries appear even when no further line comes.
 */
#include "server/ServerLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ServerLog {

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == 0x1b) {
            result += QLatin1String("\\e");
        } else if (c == '\r') {
            result += QLatin1String("\\r");
        } else if (c == '\n') {
            result += QLatin1String("\\n");
        } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            // C1 controls matter too: some terminals take U+009B as a CSI.
            result += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else {
            result += ch;
        }
    }
    return result;
}

QString line(const QString &text, const QDateTime &when)
{
    return QLatin1Char('[') + when.toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss")) +
           QLatin1String("] ") + escaped(text);
}

void write(const QString &text)
{
    // The line break is added after escaping, so it is the only raw newline in the output.
    const QByteArray bytes = line(text, QDateTime::currentDateTime()).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

RepeatFilter::RepeatFilter(qint64 windowMs, int burst) : windowMs(windowMs), burst(burst) {}

QString RepeatFilter::kindOf(const QString &text)
{
    qsizetype end = 0;
    // For example, "New player 'Bob' at #3." yields the kind "New player".
    while (end < text.size() && text.at(end) != QLatin1Char('\'') && !text.at(end).isDigit())
        ++end;
    return text.left(end).trimmed();
}

QStringList RepeatFilter::add(const QString &text, qint64 nowMs)
{
    QStringList lines;
    const QString kind = kindOf(text);
    auto it = windows.find(kind);
    // An ended window is closed first, so its summary comes before this line and the line opens a
    // fresh window with a full burst.
    if (it != windows.end() && nowMs - it->start >= windowMs) {
        if (it->heldBack > 0)
            lines.append(summary(*it));
        windows.erase(it);
        it = windows.end();
    }
    if (it == windows.end())
        it = windows.insert(kind, Window{nowMs, 0, 0, QString()});
    // With a burst of 10, the eleventh line of a kind within one window is held back, and only its
    // text is kept as last.
    if (it->written < burst) {
        ++it->written;
        lines.append(text);
    } else {
        ++it->heldBack;
        it->last = text;
    }
    return lines;
}

QStringList RepeatFilter::flush(qint64 nowMs)
{
    QStringList lines;
    for (auto it = windows.begin(); it != windows.end();) {
        if (nowMs - it->start < windowMs) {
            ++it;
            continue;
        }
        if (it->heldBack > 0)
            lines.append(summary(*it));
        it = windows.erase(it);
    }
    return lines;
}

QStringList RepeatFilter::flushAll()
{
    // Half the maximum, so nowMs - start cannot overflow for a non-negative start.
    return flush(std::numeric_limits<qint64>::max() / 2);
}

qint64 RepeatFilter::nextDue() const
{
    qint64 due = -1;
    for (const Window &window : windows) {
        // For example, with a 10000 ms window and windows started at 1000 and 4000, the result is
        // 11000.
        if (window.heldBack > 0 && (due < 0 || window.start + windowMs < due))
            due = window.start + windowMs;
    }
    return due;
}

QString RepeatFilter::summary(const Window &window) const
{
    return QCoreApplication::translate("ServerLog", "%1 lines like this held back within %2 s, "
                                                    "the last: %3")
        .arg(QString::number(window.heldBack), QString::number(windowMs / 1000), window.last);
}

Console::Console(bool enabled, QObject *owner) : enabled(enabled), flushTimer(owner)
{
    flushTimer.setSingleShot(true);
    QObject::connect(&flushTimer, &QTimer::timeout, owner, [this] { flush(); });
}

void Console::write(const QString &text)
{
    if (!enabled)
        return;
    if (!clock.isValid())
        clock.start();
    for (const QString &line : filter.add(text, clock.elapsed()))
        ServerLog::write(line);
    schedule();
}

void Console::flush()
{
    if (!clock.isValid())
        return;
    for (const QString &line : filter.flush(clock.elapsed()))
        ServerLog::write(line);
    schedule();
}

void Console::flushAll()
{
    flushTimer.stop();
    if (!enabled)
        return;
    for (const QString &line : filter.flushAll())
        ServerLog::write(line);
}

void Console::schedule()
{
    const qint64 due = filter.nextDue();
    // A window opened later never ends before the one the timer is armed for, and flush re-arms
    // the timer when it fires.
    if (due < 0 || flushTimer.isActive())
        return;
    flushTimer.start(int(std::max<qint64>(0, due - clock.elapsed())));
}

} // namespace ServerLog
