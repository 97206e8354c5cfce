#ifndef BRIKWERK_SCENE_TEXTINK_H
#define BRIKWERK_SCENE_TEXTINK_H

#include <QCache>
#include <QFont>
#include <QHash>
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
// rest of its record. A frame asks for its texts in the same order as the
// last, so a store of the least recently used alone would lose every text
// of a frame that holds more than it keeps (a peer's chat lines of letters
// in alternating scripts are a run per letter) and lay all out again, frame
// after frame. So the texts of the last frame are all kept for the next, up
// to frameCeiling of them; beyond that, only the texts past the ceiling are
// laid out again. Texts of earlier frames stay in a store of recentCapacity,
// least recently used going first.
class TextInkCache
{
public:
    // Far more runs than a screen of the largest chat lines shows: a ceiling
    // for the memory a peer's texts can hold.
    static constexpr int frameCeiling = 16384;
    static constexpr int recentCapacity = 1024;

    TextInkCache() : recent(recentCapacity) {}

    QRectF bounds(const QString &text, const QFont &font, bool rightToLeft, QPaintDevice *device);

    // The texts asked for since the last call make the last frame's.
    void startFrame();

    // How many runs were laid out to be measured, in all, and how many
    // measures are held now.
    quint64 layouts() const { return laidOut; }
    qsizetype held() const { return frame.size() + lastFrame.size() + recent.size(); }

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

    void keep(Key &&key, const QRectF &bounds);

    // This frame's texts, and the last frame's not yet asked for in this one.
    QHash<Key, QRectF> frame;
    QHash<Key, QRectF> lastFrame;
    QCache<Key, QRectF> recent;
    quint64 laidOut = 0;
};

#endif
