#ifndef BRIKWERK_MENUS_FORMROWS_H
#define BRIKWERK_MENUS_FORMROWS_H

#include <QList>
#include <QString>

class OverlayPainter;
class QColor;
class QFontMetrics;
class QPainter;

// What the label/value forms share (host form, join form, password prompt,
// options): the pens of their entries, the tops of their rows, and the
// blinking text cursor with the selection of the field being edited.
namespace FormRows {

// Disabled wins over current, current over normal.
const QColor &entryPen(bool disabled, bool current);

// The tops of `lines` rows of height h, 1.5 lines apart, the block centred
// one line below the middle of a widget `height` pixels high.
QList<int> rowTops(int lines, int h, int height);

// Opacity of the text cursor for the blink counter (0-100): opaque at 0, 50
// and 100, invisible at 25 and 75.
double cursorAlpha(int blinkCounter);

// The x of a character index in a right-aligned value ending at right: the
// characters from there to the end lie right of it.
int indexX(const QFontMetrics &metrics, const QString &shown, int index, int right);

// The selection (filled over the text) and the cursor of the value shown
// right-aligned at right, in a row of height h from top. Indices past the
// text are taken as its end.
void drawCursor(QPainter &painter, const QFontMetrics &metrics, const QString &shown, int cursor,
                int anchor, int right, int top, int h, int blinkCounter);

// One asterisk per character of a password as it was typed, as the field's
// cursor steps over them: a character beyond U+FFFF (a pair of UTF-16
// units) is one, a combining mark typed after its letter another.
QString masked(const QString &password);

// The value on one line: each character that is not printable (a control,
// a direction override) or breaks a line shown as U+FFFD, so that the
// indices of the text stay those of the value.
QString oneLine(const QString &value);

// The cursor and the selection of a value being edited.
struct Editing
{
    int cursor = 0;
    int anchor = 0;
    int blinkCounter = 0;
};

// The cursor and the selection of a password being edited (indices of its
// UTF-16 units) as indices of its asterisks.
Editing maskedEditing(const QString &password, const Editing &editing);

// Draws a value right-aligned at right on the row from top (h high), right
// of its label, which ends at labelRight: a value wider than the room left
// is elided there; one being edited (editing given) is drawn whole, moved
// right as far as its cursor needs to stay in the room, and cut at the
// room's edge, with its cursor and selection. Uses the painter's pen.
void drawValue(OverlayPainter &overlay, const QFontMetrics &metrics, const QString &value,
               int labelRight, int right, int top, int h, const Editing *editing);

// Where a label drawn into rect ends.
int rightOf(const QRect &rect);

} // namespace FormRows

#endif
