#include "menus/OverlayStyle.h"

#include <algorithm>

namespace {

QFont makeFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

void scaleFont(QFont &font, int base, float scale)
{
    // QFont refuses a size of 0; a window that small shows nothing readable anyway.
    font.setPixelSize(std::max(1, int(float(base) * scale)));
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

void OverlayStyle::resize(int width, int height)
{
    widgetSize = QSize(width, height);
    scale = std::min(float(width) / 640.0f, float(height) / 480.0f);
    scaleFont(fontFPS, 15, scale);
    scaleFont(fontMenuLarge, 30, scale);
    scaleFont(fontMenu, 18, scale);
    scaleFont(fontTitle, 30, scale);
    scaleFont(fontBanner, 18, scale);
    scaleFont(fontTiny, 7, scale);
    scaleFont(fontChat, 10, scale);
    scaleFont(fontHud, 15, scale);
    scaleFont(fontTable, 10, scale);
    scaleFont(fontTableUnderline, 10, scale);
    scaleFont(fontTableOverline, 10, scale);
    // fontVersion and fontIntro keep their fixed sizes.
}
