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

    // scale = min(width / 640, height / 480); scaled fonts get
    // trunc(base size * scale) pixels (at least one).
    void resize(int width, int height);

    // Reference length times the scale, truncated towards zero.
    int scaled(double length) const { return int(length * scale); }
    QSize size() const { return widgetSize; }

    float scale = 1.0f;

    // Declared in the widget's order.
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
