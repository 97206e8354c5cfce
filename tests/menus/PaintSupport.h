#ifndef BRIKWERK_TESTS_MENUS_PAINTSUPPORT_H
#define BRIKWERK_TESTS_MENUS_PAINTSUPPORT_H

#include <QColor>
#include <QImage>
#include <QRect>

// A transparent ARGB canvas of the widget's size.
inline QImage canvas(QSize size = QSize(640, 480))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The colour of the most opaque pixel inside rect: the pen a text was drawn
// with (glyph edges are only partly covered).
inline QColor inkColour(const QImage &image, const QRect &rect)
{
    QColor best(0, 0, 0, 0);
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}

// Whether anything is painted inside rect.
inline bool hasInk(const QImage &image, const QRect &rect)
{
    return inkColour(image, rect).alpha() > 0;
}

// Whether some pixel inside rect has exactly this colour.
inline bool containsColour(const QImage &image, const QRect &rect, const QColor &colour)
{
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The bounding box of every painted pixel.
inline QRect inkBounds(const QImage &image, const QRect &within)
{
    QRect bounds;
    const QRect area = within & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

#endif
