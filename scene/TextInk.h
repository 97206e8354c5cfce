#ifndef BRIKWERK_SCENE_TEXTINK_H
#define BRIKWERK_SCENE_TEXTINK_H

#include <QCache>
#include <QFont>
#include <QRectF>
#include <QString>

class QPaintDevice;

// Where the glyphs of one run of text (what a paint engine gets as a
// QTextItem) put ink: their boxes as the font engine renders them, at the
// places the layout gives them, combining marks stacked on their base
// included. The rectangle is relative to the run's start on its baseline, in
// the painter's coordinates (before its transform); empty for a run without
// ink. The run is laid out again, in the direction the paint engine was told
// (rightToLeft: the run's level is odd), for the device's resolution.
QRectF textInkBounds(const QString &text, const QFont &font, bool rightToLeft,
                     QPaintDevice *device);

// The measures of the texts seen lately: the overlay records its texts on
// every frame of a blinking mark, and laying one out costs more than the
// rest of its record.
class TextInkCache
{
public:
    explicit TextInkCache(int capacity = 1024) : cache(capacity) {}

    QRectF bounds(const QString &text, const QFont &font, bool rightToLeft, QPaintDevice *device);

private:
    struct Key
    {
        QString text;
        QFont font;
        bool rightToLeft;
        int dpiX;
        int dpiY;
        bool operator==(const Key &other) const
        {
            return rightToLeft == other.rightToLeft && dpiX == other.dpiX && dpiY == other.dpiY &&
                   text == other.text && font == other.font;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.font, key.rightToLeft, key.dpiX, key.dpiY);
        }
    };

    QCache<Key, QRectF> cache;
};

#endif
