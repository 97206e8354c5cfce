#ifndef BRIKWERK_TESTS_MENUS_HUDSUPPORT_H
#define BRIKWERK_TESTS_MENUS_HUDSUPPORT_H

// Measuring what the head-up display's panels paint: the overlay's style at a size and the
// places of recorded texts.

#include "TextRecorder.h"

#include "menus/OverlayStyle.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace hud {

using Item = RecordedTexts::Item;

inline OverlayStyle styleFor(QSize size)
{
    OverlayStyle style;
    style.resize(size.width(), size.height());
    return style;
}

// Width of a text as the overlay measures it.
inline int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, text)
        .width();
}

// How far below the top of its line the recorder reports a text's baseline.
inline qreal baselineOffset(const QFont &font)
{
    TextRecorder recorder(QSize(200, 200));
    QPainter painter(&recorder);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 200, 200), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Xg"));
    painter.end();
    return recorder.recorded.items.first().baseline.y();
}

// The top-left corner of a recorded one-line text.
inline QPoint topLeft(const Item &item, const QFont &font)
{
    return QPoint(int(item.baseline.x()), qRound(item.baseline.y() - baselineOffset(font)));
}

// The height the overlay measures for a text laid out in one line, or wrapped at width.
inline int lineHeight(const QFont &font, const QString &text, int width = 100000,
               int flags = Qt::AlignLeft)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), flags, text).height();
}

// A canvas that takes translucent text faithfully; read it as plain ARGB.
inline QImage translucentCanvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

inline int rightEdge(const Item &item, const QFont &font)
{
    return int(item.baseline.x()) + textWidth(font, item.text);
}


} // namespace hud

#endif
