#ifndef BRIKWERK_MENUS_OVERLAYSTYLE_H
#define BRIKWERK_MENUS_OVERLAYSTYLE_H

#include <QFont>
#include <QSize>

// The overlay's scale and fonts. The overlay is laid out in a 640x480
// reference space; resize() sets the scale and the pixel sizes of the
// scaled fonts for the widget's new size, before the first paint.
class OverlayStyle
{
public:
    OverlayStyle();

    // scale = scaleFor(width, height); the scaled fonts get
    // scaledPixelSize at that scale.
    void resize(int width, int height);

    // The overlay scale of a widget size: min(width / 640, height / 480).
    static float scaleFor(int width, int height);
    // Pixel size of font 1 to 13 (the order below) at a scale: trunc(base
    // size x scale), at least one pixel; 0 for the two fonts that keep their
    // size (fontVersion, fontIntro) and for a number outside 1 to 13.
    static int scaledPixelSize(int font, float scale);

    // Reference length times the scale, truncated towards zero.
    int scaled(double length) const { return int(length * scale); }
    QSize size() const { return widgetSize; }

    float scale = 1.0f;

    // Declared in the widget's order (fonts 1 to 13).
    QFont fontFPS;
    QFont fontMenuLarge;
    QFont fontMenu;
    QFont fontTitle;
    QFont fontBanner;
    QFont fontTiny;
    QFont fontChat;
    QFont fontVersion;
    QFont fontHud;
    QFont fontTable;
    QFont fontTableUnderline;
    QFont fontTableOverline;
    QFont fontIntro;

private:
    QSize widgetSize{640, 480};
};

#endif
