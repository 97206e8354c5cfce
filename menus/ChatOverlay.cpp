/*
 * Keeps chat lines as owned GameChatMessage pointers, newest first, and draws them and the chat
 * input box with a QPainter. ChatList::paint only notes the line that reached the top.
 * dropReachedTop, called after the frame, deletes that line and the older ones, while add and
 * expire delete lines by age and count. ChatInput measures the wrap positions into a caller's
 * cache with measureLineStarts, then draws each line with drawChatLine, which adds the selection
 * and the cursor.
 */
#include "menus/ChatOverlay.h"

#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Large enough for any text the overlay measures in one line.
constexpr int unbounded = 1 << 20;

// Width of text on one unwrapped line. spacedWidth builds on it to count trailing spaces.
int plainWidth(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(QRect(0, 0, unbounded, unbounded), Qt::AlignLeft, text).width();
}

} // namespace

GameChatMessage::GameChatMessage(const QString &text, qint64 createdMs, QObject *parent)
    : QObject(parent), message(text), created(createdMs)
{}

int GameChatMessage::getAge(qint64 nowMs) const
{
    // The clamp keeps a huge difference from wrapping when narrowed to int. A creation time later
    // than nowMs gives a negative age.
    return int(std::clamp<qint64>(nowMs - created, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

ChatList::ChatList(QObject *owner) : owner(owner) {}

ChatList::~ChatList()
{
    clear();
}

std::optional<QString> ChatList::lineText(int playerId, const QString &message,
                                          const std::optional<QString> &senderName)
{
    const QString separator = QStringLiteral(": ");
    switch (playerId) {
    case -1:
    case -3:
    case -4:
        return OverlayText::tr("Notice") + separator + message;
    case -2:
        return OverlayText::tr("Error") + separator + message;
    default:
        break;
    }
    if (playerId < 0 || !senderName)
        return std::nullopt;
    return QStringLiteral("[") + *senderName + QStringLiteral("] ") + message;
}

void ChatList::add(const QString &line, qint64 nowMs)
{
    expire(nowMs);
    // Prepending keeps the newest line first. Expiring first means the cap counts only live lines.
    chatMessages.prepend(new GameChatMessage(line, nowMs, owner));
    // Beyond the cap the oldest lines, from index maxLines on, are deleted. Example: 201 lines
    // lose the last one.
    if (chatMessages.size() > maxLines)
        removeFrom(maxLines);
}

void ChatList::clear()
{
    removeFrom(0);
}

void ChatList::expire(qint64 nowMs)
{
    // Walks backwards, so removeAt does not shift the indices still to visit.
    for (int i = int(chatMessages.size()) - 1; i >= 0; --i) {
        if (chatMessages.at(i)->getAge(nowMs) > lifetimeMs) {
            delete chatMessages.at(i);
            chatMessages.removeAt(i);
        }
    }
}

std::optional<int> ChatList::msUntilExpiry(qint64 nowMs) const
{
    if (chatMessages.isEmpty())
        return std::nullopt;
    // The largest age is the oldest line. The +1 matches expire, which deletes only ages strictly
    // above lifetimeMs. Example: an age of 14000 gives 1001 ms, and an age over 15000 gives 0.
    int oldest = std::numeric_limits<int>::min();
    for (const GameChatMessage *line : chatMessages)
        oldest = std::max(oldest, line->getAge(nowMs));
    return int(std::clamp<qint64>(qint64(lifetimeMs) + 1 - oldest, 0, lifetimeMs + 1));
}

void ChatList::removeFrom(int index)
{
    for (int i = index; i < chatMessages.size(); ++i)
        delete chatMessages.at(i);
    // Pointers are deleted before resizing, because resize drops them without deleting their
    // objects. The min covers an index past the end.
    chatMessages.resize(std::min<qsizetype>(index, chatMessages.size()));
}

void ChatList::paint(QPainter &painter, QSize size, const OverlayStyle &style, bool widePanel,
                     qint64 nowMs)
{
    // Cleared on every paint, so dropReachedTop acts only on the result of the last paint.
    reachedTop = nullptr;
    if (chatMessages.isEmpty())
        return;
    const float s = style.scale;
    const float panel = widePanel ? 370.0f : 330.0f;
    painter.setFont(style.fontChat);
    painter.setPen(Palette::chatText);
    // A line wraps at its spaces, and a word wider than the column wherever
    // it must: a peer's line of 100 W would run across the screen.
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The column runs from the left edge to 10 px (scaled) short of the centred panel. Example: W
    // 1024, s 1, panel 330 gives (1024-330)/2-10 = 337. A column too narrow falls back to the full
    // width.
    int wrapWidth = int((float(size.width()) - panel * s) * 0.5f - 10.0f * s);
    if (wrapWidth < 1)
        wrapWidth = size.width();
    const int left = int(5.0f * s);
    const float topLimit = 122.0f * s + 10.0f;
    // Starts at three quarters of the height. Each line is drawn above y, and y then rises by its
    // height plus 5.
    int y = (3 * size.height()) / 4;

    for (int i = 0; i < chatMessages.size(); ++i) {
        const GameChatMessage *line = chatMessages.at(i);
        // Expired lines are skipped, not deleted, so paint leaves the list unchanged.
        if (line->getAge(nowMs) > lifetimeMs)
            continue;
        const QString text = line->getMessage();
        const int h = painter.boundingRect(QRectF(0, 0, wrapWidth, unbounded), text, wrap)
                          .toAlignedRect()
                          .height();
        painter.drawText(QRectF(left, y - h, wrapWidth, h), text, wrap);
        y -= h + 5;
        // Stops once the top of this line, less 15 px, is above 122 px (scaled) plus 10.
        if (float(y - 15) < topLimit) {
            // This line reached the top: it and every older line go after
            // the frame.
            reachedTop = chatMessages.at(i);
            return;
        }
    }
}

void ChatList::dropReachedTop()
{
    // QPointer turns null if the line was deleted meanwhile (for example by expire), and then
    // nothing is removed. Otherwise that line and every older one, at higher indices, go.
    if (reachedTop)
        removeFrom(int(chatMessages.indexOf(reachedTop.data())));
    reachedTop = nullptr;
}

ChatInput::ChatInput(const OverlayStyle &style) : style(style) {}

int ChatInput::spacedWidth(const QFontMetrics &metrics, const QString &text)
{
    const QString x = QStringLiteral("X");
    // Appending X and subtracting its width makes trailing spaces count. Example: "a " measures "a
    // X" minus "X".
    return plainWidth(metrics, text + x) - plainWidth(metrics, x);
}

QList<int> ChatInput::measureLineStarts(const QString &text, const QFontMetrics &metrics,
                                        int wrapWidth)
{
    const int lineHeight =
        metrics.boundingRect(QRect(0, 0, unbounded, unbounded), Qt::AlignLeft, text).height();
    // The area is one X wider than wrapWidth, because every candidate carries a trailing X.
    const QRect area(0, 0, wrapWidth + plainWidth(metrics, QStringLiteral("X")), unbounded);
    QList<int> starts{1};
    int start = 0;
    const auto pairEndsAt = [&](int i) {
        return i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate();
    };
    // The candidate grows one character at a time. When the candidate plus X wraps, its last
    // character moves down. Example: "abc" fits but "abcd" wraps at i 4, so last is 3, start
    // becomes 3 and the 1-based start 4 is appended.
    for (int i = 1; i <= text.size(); ++i) {
        // A pair of UTF-16 units is one character: measured and moved down whole.
        if (i < text.size() && pairEndsAt(i + 1))
            continue;
        const QString candidate = text.mid(start, i - start) + QLatin1Char('X');
        if (metrics.boundingRect(area, Qt::AlignLeft | Qt::TextWrapAnywhere, candidate).height() >
            lineHeight) {
            // When i ends a surrogate pair, both units move to the new line.
            const int last = pairEndsAt(i) ? i - 2 : i - 1;
            starts.append(last + 1);
            start = last;
        }
    }
    // The length + 1 closes the last line; paint checks this entry to tell whether the cache fits
    // the text.
    starts.append(int(text.size()) + 1);
    return starts;
}

void ChatInput::paint(QPainter &painter, QSize size, const ChatInputView &view,
                      QList<int> &lineStarts) const
{
    const float s = style.scale;
    const int W = size.width();
    const int H = size.height();
    painter.setFont(style.fontChat);
    const QFontMetrics metrics = painter.fontMetrics();

    const QString prefix = QStringLiteral("[") + view.name + QStringLiteral("] ");
    const QString text = prefix + view.text;
    const int lineHeight =
        metrics.boundingRect(QRect(0, 0, unbounded, unbounded), Qt::AlignLeft, text).height();
    // The box's height: the wrapped text, and the text with a bar in place of
    // its last character, so that a space that wraps alone still counts.
    const int wrapWidth = int(320.0f * s - 10.0f);
    const QRect area(0, 0, wrapWidth, unbounded);
    const int flags = Qt::AlignLeft | Qt::TextWrapAnywhere;
    QString barred = text;
    // text always contains the "[name] " prefix, so it is never empty and its last index exists.
    barred[barred.size() - 1] = QLatin1Char('|');
    const int h =
        (metrics.boundingRect(area, flags, text) | metrics.boundingRect(area, flags, barred))
            .height();

    // The box reaches 5 px beyond the text above and below, with its bottom 5 px above the
    // window's bottom edge.
    OverlayPainter(painter, size, style)
        .drawBox(int((float(W) - 320.0f * s) / 2.0f), H - 15 - h, int(320.0f * s), h + 10, false,
                 false);

    // A cache measured for another text (the name changed meanwhile) is measured again.
    if (lineStarts.size() < 2 || lineStarts.last() != text.size() + 1)
        lineStarts = measureLineStarts(text, metrics, wrapWidth);
    // Line n covers 0-based indices lineStarts[n-1]-1 up to lineStarts[n]-1, drawn lineHeight
    // apart from H-10-h downwards.
    for (int n = 1; n < lineStarts.size(); ++n) {
        const int start = lineStarts.at(n - 1) - 1;
        const int end = lineStarts.at(n) - 1;
        drawChatLine(painter, size, metrics, H - 10 - h + (n - 1) * lineHeight,
                     text.mid(start, end - start), int(prefix.size()), start, view);
    }
}

void ChatInput::drawChatLine(QPainter &painter, QSize size, const QFontMetrics &metrics, int top,
                             const QString &line, int prefixLength, int lineStart,
                             const ChatInputView &view) const
{
    const float s = style.scale;
    const float left = (float(size.width()) - 320.0f * s) * 0.5f + 5.0f;
    const QRect drawn =
        OverlayPainter(painter, size, style)
            .drawText(metrics, Palette::outline, line, int(left), top, Qt::AlignLeft,
                      Qt::TextDontClip, true, int(320.0f * s - 10.0f));
    // Positions on the line are measured back from this right edge by the width of the text after
    // them.
    const int right = int(left + float(drawn.width()));
    const int lineHeight = drawn.height();

    // The view's offsets count within the typed text, so the prefix length is added to index the
    // full line.
    const int anchor = prefixLength + view.anchor;
    const int cursor = prefixLength + view.cursor;
    const int lo = std::min(anchor, cursor);
    const int hi = std::max(anchor, cursor);
    const int lineEnd = lineStart + int(line.size());
    // Lines that the selection and cursor do not touch return here. lineStart < hi gives a cursor
    // at a break to the upper line.
    if (!(lineStart < hi && lo <= lineEnd))
        return;

    if (anchor != cursor) {
        // The highlight runs from the start of the selection on this line, measured from the right
        // with its spaces, to where the rest after the selection's end begins.
        const int from = spacedWidth(metrics, line.mid(std::max(lo, lineStart) - lineStart));
        const int tail = plainWidth(metrics, line.mid(std::min(hi, lineEnd) - lineStart));
        painter.fillRect(QRect(right - from, top, from - tail, lineHeight), Palette::formFill);
    }
    if (lineStart < cursor && cursor <= lineEnd) {
        const int x = right - spacedWidth(metrics, line.mid(cursor - lineStart));
        // The counter is folded to 0..50, and the alpha is |50-2*phase|/50: 0 and 50 give 1, 25
        // and 75 give 0.
        const int phase = view.blinkCounter <= 50 ? view.blinkCounter : view.blinkCounter - 50;
        QColor colour(255, 255, 255);
        colour.setAlphaF(float(std::clamp(std::abs(50 - 2 * phase) / 50.0, 0.0, 1.0)));
        painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(x, top, x, top + lineHeight);
    }
}
