/*
 * Lays out and draws the value side of form rows: row tops, the selection and blinking cursor of
 * an edited value, masking of passwords and replacement of unprintable characters. drawValue ties
 * these together. It cleans the value with oneLine and draws it right-aligned, and when editing it
 * shifts the value so the cursor stays inside the field.
 */
#include "menus/FormRows.h"

#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace FormRows {

const QColor &entryPen(bool disabled, bool current)
{
    if (disabled)
        return Palette::disabled;
    return current ? Palette::entryCurrent : Palette::entryNormal;
}

// Centres the rows, spaced 1.5 h apart, in a total of (1.5*lines-0.5)*h. Example: 3 lines, h 20,
// height 400 gives (400-80)*0.5+20 = 180, so the tops are 180, 210 and 240.
QList<int> rowTops(int lines, int h, int height)
{
    QList<int> tops;
    double top = int((height - (1.5 * lines - 0.5) * h) * 0.5 + h);
    for (int i = 0; i < lines; ++i) {
        tops.append(int(top));
        top = int(top + 1.5 * h);
    }
    return tops;
}

double cursorAlpha(int blinkCounter)
{
    // Same blink as the chat box: alpha is 1 at 0 and 50, and 0 at 25 and 75.
    const int f = blinkCounter > 50 ? blinkCounter - 50 : blinkCounter;
    return std::clamp(std::abs(50 - 2 * f) / 50.0, 0.0, 1.0);
}

// x of the gap before index: right minus the width of the text after it. The index is clamped, and
// an index at the end gives right.
int indexX(const QFontMetrics &metrics, const QString &shown, int index, int right)
{
    const int at = std::clamp(index, 0, int(shown.size()));
    const QString after = shown.mid(at);
    return after.isEmpty() ? right : right - metrics.boundingRect(after).width();
}

void drawCursor(QPainter &painter, const QFontMetrics &metrics, const QString &shown, int cursor,
                int anchor, int right, int top, int h, int blinkCounter)
{
    const int length = int(shown.size());
    const int xc = indexX(metrics, shown, cursor, right);
    const int xa = indexX(metrics, shown, anchor, right);
    // Clamped indices are compared, so an anchor and cursor that clamp to the same place draw no
    // selection.
    if (std::clamp(cursor, 0, length) != std::clamp(anchor, 0, length))
        painter.fillRect(QRect(std::min(xa, xc), top, std::abs(xa - xc), h), Palette::formFill);
    QColor colour = Palette::entryCurrent;
    colour.setAlphaF(float(cursorAlpha(blinkCounter)));
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(xc, top, xc, top + h);
}

namespace {

// The characters of text before the UTF-16 index end: a pair counts once
// (a lone half of one, as the field never takes it, once too).
int charactersBefore(const QString &text, int end)
{
    end = std::clamp(end, 0, int(text.size()));
    int characters = 0;
    // A high surrogate followed by a low one advances i twice but counts one character.
    for (int i = 0; i < end; ++i, ++characters)
        if (text.at(i).isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate())
            ++i;
    return characters;
}

} // namespace

QString masked(const QString &password)
{
    // One star per character, so an emoji made of a pair shows a single star.
    return QString(charactersBefore(password, int(password.size())), QLatin1Char('*'));
}

Editing maskedEditing(const QString &password, const Editing &editing)
{
    // The cursor and anchor are mapped onto the star string, so the cursor stands between stars.
    return {charactersBefore(password, editing.cursor), charactersBefore(password, editing.anchor),
            editing.blinkCounter};
}

QString oneLine(const QString &value)
{
    QString shown = value;
    // Each code point that is unprintable or a line or paragraph separator becomes U+FFFD, both
    // units of a pair included. The length stays the same, so cursor indices still fit the shown
    // text.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        const bool pair =
            c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, shown.at(i + 1)) : c.unicode();
        const QChar::Category category = QChar::category(code);
        if (!QChar::isPrint(code) || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            shown[i] = QChar::ReplacementCharacter;
            if (pair)
                shown[i + 1] = QChar::ReplacementCharacter;
        }
        if (pair)
            ++i;
    }
    return shown;
}

void drawValue(OverlayPainter &overlay, const QFontMetrics &metrics, const QString &value,
               int labelRight, int right, int top, int h, const Editing *editing)
{
    // The value starts one space to the right of the label.
    const int left = labelRight + metrics.horizontalAdvance(QLatin1Char(' '));
    const QString shown = oneLine(value);
    if (!editing) {
        // Without editing, the value is cut with an ellipsis on the right to fit between left and
        // right.
        overlay.drawAlignedText(
            metrics, metrics.elidedText(shown, Qt::ElideRight, std::max(0, right - left)), right,
            top, Qt::AlignRight, Qt::TextSingleLine, true, 0);
        return;
    }
    // The cursor stays in the room, its pen (3 px wide) whole: at its left
    // edge when it would be further left.
    const int cursorX = indexX(metrics, shown, editing->cursor, right);
    // If the cursor would fall left of left+1, the text moves right by the difference. Example:
    // left 100, cursorX 60 gives shownRight = right+41, putting the cursor at 101.
    const int shownRight = right + std::max(0, left + 1 - cursorX);
    QPainter &painter = overlay.painter;
    painter.save();
    // The clip extends 2 px above, below and to the right of the field, so the 3 px pen fits while
    // text moved right is cut at the field.
    painter.setClipRect(QRect(left, top - 2, right + 2 - left, h + 4));
    overlay.drawAlignedText(metrics, shown, shownRight, top, Qt::AlignRight, Qt::TextSingleLine,
                            true, 0);
    drawCursor(painter, metrics, shown, editing->cursor, editing->anchor, shownRight, top, h,
               editing->blinkCounter);
    painter.restore();
}

// One past QRect::right(), which is left + width - 1.
int rightOf(const QRect &rect)
{
    return rect.left() + rect.width();
}

} // namespace FormRows
