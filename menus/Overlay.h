#ifndef BRIKWERK_MENUS_OVERLAY_H
#define BRIKWERK_MENUS_OVERLAY_H

#include "menus/OverlayStyle.h"

#include <QCoreApplication>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class EntryRects;
class MenuFrame;
class QColor;
class QFontMetrics;
class QPainter;

// Every overlay text is translated in the widget's context, whichever
// component paints it.
struct OverlayText
{
    Q_DECLARE_TR_FUNCTIONS(GLWidget)
};

// A text made to fit a column: its font, condensed where the text is wider
// than the column, and the text, elided only where even the narrowest font
// allowed would not fit.
struct FittedText
{
    QFont font;
    QString text;
    // At least the width drawn, at most the room it was fitted to.
    int width = 0;
};

// The drawing operations that every screen shares, for one paint of a
// widget of the given size. The overlay is laid out in a 640x480 reference
// space times the style's scale; computed coordinates are truncated.
class OverlayPainter
{
public:
    OverlayPainter(QPainter &painter, QSize size, const OverlayStyle &style);

    int width() const { return size.width(); }
    int height() const { return size.height(); }
    float scale() const { return style.scale; }

    // Draws text placed by its anchor: alignment must be exactly AlignLeft
    // (left edge at x), AlignRight (right edge at x) or AlignCenter (centred on
    // x); anything else draws nothing and returns a null rectangle. The text
    // is measured (and wrapped with TextWordWrap) within maxWidth, the
    // widget's width when below 1. Its top is at y when topAnchored, else its
    // bottom. Returns the rectangle drawn into. Uses the painter's font and pen.
    QRect drawAlignedText(const QFontMetrics &metrics, const QString &text, int x, int y,
                          Qt::Alignment alignment, int flags, bool topAnchored, int maxWidth);
    // The same with the pen set to colour first.
    QRect drawText(const QFontMetrics &metrics, const QColor &colour, const QString &text, int x,
                   int y, Qt::Alignment alignment, int flags, bool topAnchored, int maxWidth);
    // text in font, fitted to room pixels as drawText measures it.
    FittedText fit(const QFont &font, const QString &text, int room) const;
    // A fitted text, top-anchored, as drawText places it; the painter's font
    // is left as it was.
    QRect drawFitted(const FittedText &fitted, const QColor &colour, int x, int y,
                     Qt::Alignment alignment);
    // Centred, wrapped, at the top of the screen; returns its rectangle.
    QRect drawTitle(const QString &text, bool dimmed);
    // A vertically centred list of entries, the current one highlighted and
    // disabled ones grey. With rects given, each enabled entry's rectangle is
    // registered there under its index.
    void drawMenu(const QFontMetrics &metrics, const QStringList &entries, bool wideSpacing,
                  int currentEntry, EntryRects *rects, const QList<int> &disabled = {});
    // Darkens the whole widget; with pauseSign also the blinking pause sign
    // at the top right.
    void drawBackground(bool pauseSign, int blinkCounter);
    // The splitscreen divider, a vertical line down the middle.
    void drawDivider();
    // A panel with corners rounded by 5 px: filled dark, or only its outline
    // (white, or grey when dark).
    void drawBox(int x, int y, int w, int h, bool outline, bool dark);

    QPainter &painter;
    const QSize size;
    const OverlayStyle &style;
};

namespace Overlay {

// Tops of the entries of a menu of count entries whose line height is
// lineHeight, centred in a widget height pixels high. Normal spacing is 1.5
// lines, wide spacing 2; each top is truncated after the addition.
QList<int> menuTops(int count, int lineHeight, int height, bool wideSpacing);

// The darkened background of the menu screens, with the pause sign while a
// lobby or game lies underneath and no error is shown.
void paintMenuBackground(QPainter &painter, QSize size, const MenuFrame &frame);

// Opacity of the pause sign for the blink counter (0-100): opaque at 0 and
// 100, invisible at 50.
double pauseSignAlpha(int blinkCounter);

// The font for a text that is to fit in room pixels: the font itself when
// the text fits, else the same font condensed just enough, down to
// minStretch percent, so that a wide number or word is drawn whole and as
// tall as its neighbours rather than over the column beside it.
QFont condensedFont(const QFont &font, const QString &text, int room, int minStretch = 1);

QString yesNoText(bool value);
// The name of a shared colour; "Auto" for the automatic colour and any
// index without a name.
QString colorName(int index);

} // namespace Overlay

#endif
