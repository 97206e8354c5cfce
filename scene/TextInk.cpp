/*
 * Lays out a run of text and unites each glyph's rendered box at its shaped place, giving the
 * run's ink relative to its start on the baseline. TextInkCache keeps these measures in three
 * tiers: this frame's hash, the last frame's hash and a least-recently-used store. bounds looks in
 * that order, copying any hit into this frame, and lays the run out only on a full miss.
 * startFrame must be called once per frame, or the last frame's hash never moves on and its texts
 * are never handed to the recent store.
 */
#include "scene/TextInk.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextLayout>

QRectF textInkBounds(const QString &text, const QFont &font, bool rightToLeft, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    // One unwrapped line holds the whole run, and the direction sets the glyph order the shaper
    // gives.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // A run that produced no line has no ink: an empty rectangle.
    if (!line.isValid())
        return {};

    // Each glyph's box as its font engine renders it (synthesised bold and
    // slant included), at its place: marks sit where the shaper put them,
    // however high they stack.
    QRectF bounds;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &glyphs : runs) {
        const QRawFont raw = glyphs.rawFont();
        const QList<quint32> indexes = glyphs.glyphIndexes();
        const QList<QPointF> positions = glyphs.positions();
        // Bounded by both lists, so a shorter one never gets indexed past its end.
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const QRectF box = raw.boundingRect(indexes.at(i));
            if (!box.isEmpty())
                bounds |= box.translated(positions.at(i));
        }
    }
    // The line's y plus its ascent is the baseline, so the rectangle comes out relative to the
    // line's left edge on its baseline.
    return bounds.translated(-line.naturalTextRect().left(), -(line.y() + line.ascent()));
}

QRectF TextInkCache::bounds(const QString &text, const QFont &font, bool rightToLeft,
                            QPaintDevice *device)
{
    // The resolution is in the key: the same text and font lay out to other sizes on another
    // device.
    Key key{text, font, rightToLeft, device->logicalDpiX(), device->logicalDpiY()};
    if (const auto known = frame.constFind(key); known != frame.cend())
        return *known;
    QRectF measured;
    // Erased here, so whatever remains in lastFrame at startFrame is what this frame did not ask
    // for.
    if (const auto last = lastFrame.find(key); last != lastFrame.end()) {
        measured = *last;
        lastFrame.erase(last);
    } else if (const QRectF *seen = recent.object(key)) {
        measured = *seen;
    } else {
        measured = textInkBounds(text, font, rightToLeft, device);
        ++laidOut;
    }
    keep(std::move(key), measured);
    return measured;
}

void TextInkCache::keep(Key &&key, const QRectF &bounds)
{
    // Past the ceiling, measures go only to the recent store, which holds at most recentCapacity
    // of them.
    if (frame.size() < frameCeiling)
        frame.insert(std::move(key), bounds);
    else
        recent.insert(std::move(key), new QRectF(bounds));
}

void TextInkCache::startFrame()
{
    // The last frame's texts that this one did not show: the most recent of
    // the earlier ones now.
    for (auto i = lastFrame.begin(); i != lastFrame.end(); ++i)
        recent.insert(i.key(), new QRectF(i.value()));
    // Reassigned after the move so the new frame starts from a known empty hash.
    lastFrame = std::move(frame);
    frame = QHash<Key, QRectF>();
    frame.reserve(lastFrame.size());
}
