/*
 * Paints the pieces the menu screens share through one QPainter at a given size and style: titles,
 * centred menus, text fitted to a width, the background with its blinking pause sign, a divider
 * and rounded boxes. The Overlay helpers compute the menu row positions, the pause sign's opacity
 * and condensed fonts, and give the Yes/No and colour names. Text that is too wide is first
 * condensed and only then elided, so it keeps all its letters as long as it can.
 */
#include "menus/Overlay.h"

#include "menus/EntryRects.h"
#include "menus/MenuFrame.h"
#include "menus/Palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The narrowest a fitted text is condensed to (percent of its width): any
// narrower and it is no longer read at a glance; what is still too wide is
// cut there.
constexpr int narrowestStretch = 50;

// A font with AnyStretch is unstretched and counts as 100 percent.
int stretchOf(const QFont &font)
{
    return font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
}

} // namespace

OverlayPainter::OverlayPainter(QPainter &painter, QSize size, const OverlayStyle &style)
    : painter(painter), size(size), style(style)
{}

QRect OverlayPainter::drawAlignedText(const QFontMetrics &metrics, const QString &text, int x,
                                      int y, Qt::Alignment alignment, int flags, bool topAnchored,
                                      int maxWidth)
{
    // A maxWidth below 1 means the whole overlay width.
    if (maxWidth < 1)
        maxWidth = width();
    const int allFlags = flags | int(alignment);
    // Measured in a box at the origin, so only the size counts; the position comes from the
    // alignment below.
    const QRect measured = metrics.boundingRect(QRect(0, 0, maxWidth, height()), allFlags, text);
    const int w = measured.width();
    const int h = measured.height();

    int left;
    if (alignment == Qt::AlignLeft)
        left = x;
    else if (alignment == Qt::AlignRight)
        left = x - w;
    else if (alignment == Qt::AlignCenter)
        left = x - w / 2;
    else
        return QRect();

    // topAnchored makes y the top of the text; otherwise y is its bottom, so y 100 with h 20 gives
    // a top of 80.
    const QRect rect(left, topAnchored ? y : y - h, w, h);
    painter.drawText(rect, allFlags, text);
    return rect;
}

QRect OverlayPainter::drawText(const QFontMetrics &metrics, const QColor &colour,
                               const QString &text, int x, int y, Qt::Alignment alignment,
                               int flags, bool topAnchored, int maxWidth)
{
    painter.setPen(colour);
    return drawAlignedText(metrics, text, x, y, alignment, flags, topAnchored, maxWidth);
}

FittedText OverlayPainter::fit(const QFont &font, const QString &text, int room) const
{
    // Most texts fit with room to spare: one measure of their advance, which
    // the drawn rectangle exceeds by a pixel at most, is enough.
    const qreal natural = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
    // For example, a natural width of 99.3 with room 101 fits as 100 + 1, and the width 101 is
    // reported.
    if (std::ceil(natural) + 1 <= room)
        return {font, text, int(std::ceil(natural)) + 1};

    const auto drawnWidth = [&](const FittedText &fitted) {
        return QFontMetrics(fitted.font, painter.device())
            .boundingRect(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::TextWordWrap,
                          fitted.text)
            .width();
    };
    // condensedFont estimates a stretch from the advance alone; the loop then narrows one percent
    // at a time against the wrapped bounding box, which can be wider, and stops at 50 percent.
    FittedText fitted{Overlay::condensedFont(font, text, room, narrowestStretch), text};
    fitted.width = drawnWidth(fitted);
    while (fitted.width > room && stretchOf(fitted.font) > narrowestStretch) {
        fitted.font.setStretch(stretchOf(fitted.font) - 1);
        fitted.width = drawnWidth(fitted);
    }
    const QFontMetrics metrics(fitted.font, painter.device());
    // The elision limit shrinks one pixel each round, from room down to 0, until the drawn width
    // fits; a negative room starts at 0.
    for (int cut = std::max(room, 0); fitted.width > room && cut >= 0; --cut) {
        fitted.text = metrics.elidedText(text, Qt::ElideRight, cut);
        fitted.width = drawnWidth(fitted);
    }
    return fitted;
}

QRect OverlayPainter::drawFitted(const FittedText &fitted, const QColor &colour, int x, int y,
                                 Qt::Alignment alignment)
{
    // The previous font is put back so that the caller's later text keeps its own font.
    const QFont previous = painter.font();
    painter.setFont(fitted.font);
    const QRect rect = drawText(painter.fontMetrics(), colour, fitted.text, x, y, alignment,
                                Qt::TextWordWrap, true, 0);
    painter.setFont(previous);
    return rect;
}

QRect OverlayPainter::drawTitle(const QString &text, bool dimmed)
{
    painter.setFont(style.fontTitle);
    // Titles sit 4 percent of the height down, for example 29 px on a 720 px high overlay.
    const int top = int(std::lround(double(height()) * 0.04));
    return drawText(painter.fontMetrics(), dimmed ? Palette::dimmed : Palette::title, text,
                    width() / 2, top, Qt::AlignCenter, Qt::TextWordWrap, true, 0);
}

void OverlayPainter::drawMenu(const QFontMetrics &metrics, const QStringList &entries,
                              bool wideSpacing, int currentEntry, EntryRects *rects,
                              const QList<int> &disabled)
{
    if (entries.isEmpty())
        return;
    // All rows use the height of the first entry.
    const int lineHeight = metrics.boundingRect(entries.first()).height();
    const QList<int> tops =
        Overlay::menuTops(int(entries.size()), lineHeight, height(), wideSpacing);
    for (int i = 0; i < entries.size(); ++i) {
        // Disabled entries are drawn in the disabled colour and get no hit rectangle.
        const bool off = disabled.contains(i);
        const QColor &colour = off                 ? Palette::disabled
                               : i == currentEntry ? Palette::entryCurrent
                                                   : Palette::entryNormal;
        const QRect rect = drawText(metrics, colour, entries.at(i), width() / 2, tops.at(i),
                                    Qt::AlignCenter, Qt::TextWordWrap, true, 0);
        if (rects && !off)
            rects->add(rect, i);
    }
}

void OverlayPainter::drawBackground(bool pauseSign, int blinkCounter)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Palette::backgroundFill);
    if (!pauseSign)
        return;

    const float s = style.scale;
    // The pause sign is a ring of diameter 40 × scale, 15 px from the top and right edges, with
    // two bars at one and two thirds of its width, from a quarter to three quarters of its height.
    const float D = 40.0f * s;
    const int d = int(D);
    QColor colour = Palette::pauseSign;
    colour.setAlphaF(float(Overlay::pauseSignAlpha(blinkCounter)));
    const float W = float(width());

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 2.0 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(QRect(int(W - D - 15.0f), 15, d, d));

    painter.setPen(QPen(colour, 3.0 * s));
    const int top = int(D / 4.0f + 15.0f);
    const int bottom = int(3.0f * D / 4.0f + 15.0f);
    for (const int x : {int(W - D / 3.0f - 15.0f), int(W - 2.0f * D / 3.0f - 15.0f)})
        painter.drawLine(x, top, x, bottom);
}

void OverlayPainter::drawDivider()
{
    painter.setPen(QPen(Palette::backgroundFill));
    const int x = width() / 2;
    painter.drawLine(x, 0, x, height());
}

void OverlayPainter::drawBox(int x, int y, int w, int h, bool outline, bool dark)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), 5.0, 5.0);
    // An outline only strokes the edge, dimmed when dark; otherwise the box is filled with the
    // background colour, so dark matters only for outlines.
    if (outline) {
        painter.setPen(dark ? Palette::dimmed : Palette::outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else {
        painter.fillPath(path, Palette::backgroundFill);
    }
}

QList<int> Overlay::menuTops(int count, int lineHeight, int height, bool wideSpacing)
{
    const double k = wideSpacing ? 2.0 : 1.5;
    const double c = wideSpacing ? 1.0 : 0.5;
    QList<int> tops;
    if (count <= 0)
        return tops;
    // Rows are k line heights apart and the block, (k × count − c) line heights tall, is centred:
    // with 4 entries, line height 20, height 600 and wide spacing, the tops are 230, 270, 310 and
    // 350.
    int top = int((double(height) - (k * count - c) * lineHeight) * 0.5);
    for (int i = 0; i < count; ++i) {
        tops.append(top);
        top = int(top + k * lineHeight);
    }
    return tops;
}

void Overlay::paintMenuBackground(QPainter &painter, QSize size, const MenuFrame &frame)
{
    const GuiState base = frame.baseState();
    // The pause sign shows only while a lobby or game lies under the menu and no error is on
    // screen.
    const bool underway = base == GuiLobby || base == GuiGame;
    OverlayPainter(painter, size, frame.overlayStyle())
        .drawBackground(underway && !frame.errorShown(), frame.blinkCounter());
}

double Overlay::pauseSignAlpha(int blinkCounter)
{
    // Opacity falls linearly from 1 at counter 0 to 0 at 50 and rises back to 1 at 100, clamped
    // beyond that; counter 25 gives 0.5.
    return std::clamp(std::abs(50 - blinkCounter) / 50.0, 0.0, 1.0);
}

QFont Overlay::condensedFont(const QFont &font, const QString &text, int room, int minStretch)
{
    auto width = [&](const QFont &f) { return QFontMetricsF(f).horizontalAdvance(text); };
    const qreal natural = width(font);
    // If the text already fits, or there is no room at all, the font comes back unchanged.
    if (natural <= room || room < 1)
        return font;
    minStretch = std::clamp(minStretch, 1, 100);
    QFont condensed = font;
    // Starts at the stretch the width ratio suggests (room 80 for a natural width of 100 starts at
    // 80) and steps down until the text fits or minStretch is reached.
    for (int stretch = std::max(minStretch, int(100 * room / natural));; --stretch) {
        condensed.setStretch(stretch);
        if (stretch == minStretch || width(condensed) <= room)
            return condensed;
    }
}

QString Overlay::yesNoText(bool value)
{
    return value ? OverlayText::tr("Yes") : OverlayText::tr("No");
}

QString Overlay::colorName(int index)
{
    switch (index) {
    case 0:
        return OverlayText::tr("Red");
    case 1:
        return OverlayText::tr("Blue");
    case 2:
        return OverlayText::tr("Green");
    case 3:
        return OverlayText::tr("Yellow");
    case 4:
        return OverlayText::tr("Magenta");
    case 5:
        return OverlayText::tr("Cyan");
    default:
        // Any index outside 0 to 5 reads as Auto.
        return OverlayText::tr("Auto");
    }
}
