/*
 * Builds the overlay's thirteen fonts and rescales them to a widget. resize stores the widget
 * size, takes the scale from the tighter of the two axes, and gives each font that has a listed
 * base size its truncated scaled pixel size. The base table in scaledPixelSize and the fonts array
 * in resize use the same order, so an entry added or moved in one must be added or moved in the
 * other. Until the first resize the fonts keep the pixel sizes the constructor gives them.
 */
#include "menus/OverlayStyle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float referenceWidth = 640.0f;
constexpr float referenceHeight = 480.0f;

QFont makeFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

} // namespace

OverlayStyle::OverlayStyle()
    : fontFPS(makeFont(20, true)), fontMenuLarge(makeFont(30, true)), fontMenu(makeFont(18, true)),
      fontTitle(makeFont(15, false)), fontBanner(makeFont(30, true)), fontTiny(makeFont(7, true)),
      fontChat(makeFont(10, false)), fontVersion(makeFont(10, false)), fontHud(makeFont(15, false)),
      fontTable(makeFont(10, false)), fontTableUnderline(makeFont(10, false)),
      fontTableOverline(makeFont(10, false)), fontIntro(makeFont(40, true))
{
    fontTableUnderline.setUnderline(true);
    fontTableOverline.setOverline(true);
}

// The smaller ratio wins, so the reference space always fits inside the widget: 1280 x 720 gives
// min(2.0, 1.5) = 1.5.
float OverlayStyle::scaleFor(int width, int height)
{
    return std::min(float(width) / referenceWidth, float(height) / referenceHeight);
}

int OverlayStyle::scaledPixelSize(int font, float scale)
{
    // Base sizes of fonts 1 to 13; 0 keeps the constructor's size.
    static constexpr int bases[13] = {15, 30, 18, 30, 18, 7, 10, 0, 15, 10, 10, 10, 0};
    // A zero result means "keep the current size"; resize skips those fonts, so fontVersion and
    // fontIntro never change.
    if (font < 1 || font > 13 || bases[font - 1] == 0)
        return 0;
    // For example, font 3 (base 18) at scale 1.5 is 27.0, which becomes 27 pixels.
    const float size = float(bases[font - 1]) * scale;
    // A NaN scale would make the conversion to int undefined, so it yields the smallest size
    // instead.
    if (std::isnan(size))
        return 1;
    // QFont refuses a size of 0 (a widget of zero size gives scale 0); an
    // absurd scale stays inside int.
    return std::max(1, int(std::min(size, 1.0e6f)));
}

void OverlayStyle::resize(int width, int height)
{
    widgetSize = QSize(width, height);
    scale = scaleFor(width, height);
    QFont *fonts[13] = {&fontFPS,    &fontMenuLarge, &fontMenu,           &fontTitle,
                        &fontBanner, &fontTiny,      &fontChat,           &fontVersion,
                        &fontHud,    &fontTable,     &fontTableUnderline, &fontTableOverline,
                        &fontIntro};
    for (int i = 0; i < 13; ++i) {
        // The font number is the array index plus one, matching the order of the bases table.
        if (const int pixels = scaledPixelSize(i + 1, scale))
            fonts[i]->setPixelSize(pixels);
    }
}
