/*
 * Records the overlay's painting as a list of keyed commands instead of pixels, and finds where
 * two such lists differ. A QPainter on OverlayRecorder, which measures like its model device,
 * drives the nested Engine. The Engine tracks painter state in updateState, and for each draw call
 * it serializes that state and the call's arguments into a key and estimates the device rectangle
 * the call can touch. take() hands the list over and empties it, and overlayDamage returns the
 * union of reaches of the calls that differ between two lists.
 */
#include "scene/OverlayRecording.h"

#include "scene/TextInk.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Pixels beyond a shape's outline that antialiasing may still touch.
constexpr qreal antialiasMargin = 2.0;
// A glyph's box is measured at a whole-pixel position; drawn at a fraction
// of a pixel, or with its marks placed from a box the font engine has since
// rendered anew, it may stand up to a pixel further out.
constexpr qreal glyphMargin = 1.0;

// The tag follows the state bytes in every key, so calls of different kinds with equal arguments
// never share a key.
enum CommandTag : quint8
{
    PathTag = 1,
    PolygonTag,
    PixmapTag,
    ImageTag,
    TiledPixmapTag,
    TextTag,
};

// The largest factor by which the transform stretches a length (its largest
// singular value: a shear stretches a diagonal more than either axis).
qreal stretchOf(const QTransform &t)
{
    // The larger eigenvalue of the linear part's Gram matrix is (squares + sqrt(squares² −
    // 4·det²)) / 2. Scaling x by 2 gives squares 5, det 2, spread 3 and a result of 2; a rotation
    // gives 1. The clamp keeps rounding from taking a root of a negative.
    const qreal squares =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const qreal determinant = t.m11() * t.m22() - t.m12() * t.m21();
    const qreal spread =
        std::sqrt(std::max<qreal>(0.0, squares * squares - 4.0 * determinant * determinant));
    return std::sqrt((squares + spread) / 2.0);
}

} // namespace

class OverlayRecorder::Engine : public QPaintEngine
{
public:
    // Claims every feature, so the painter hands calls over as they are rather than reducing them;
    // texts must outlive the engine.
    explicit Engine(TextInkCache *texts) : QPaintEngine(AllFeatures), texts(texts) {}

    bool begin(QPaintDevice *) override
    {
        // Each painting starts from default state and an empty serialized cache; commands already
        // recorded stay until take().
        state = State();
        stateBytes.clear();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &s) override
    {
        const DirtyFlags dirty = s.state();
        if (dirty & DirtyPen)
            state.pen = s.pen();
        if (dirty & DirtyBrush)
            state.brush = s.brush();
        if (dirty & DirtyBrushOrigin)
            state.brushOrigin = s.brushOrigin();
        if (dirty & DirtyBackground)
            state.background = s.backgroundBrush();
        if (dirty & DirtyBackgroundMode)
            state.backgroundMode = s.backgroundMode();
        if (dirty & DirtyFont)
            state.font = s.font();
        if (dirty & DirtyTransform)
            state.transform = s.transform();
        if (dirty & DirtyHints)
            state.hints = s.renderHints();
        if (dirty & DirtyCompositionMode)
            state.composition = s.compositionMode();
        if (dirty & DirtyOpacity)
            state.opacity = s.opacity();
        if (dirty & DirtyClipEnabled)
            state.clipEnabled = s.isClipEnabled();
        // NoClip or ReplaceClip discards earlier clips, and any other operation appends, so clips
        // holds each operation since the last replacement, each followed by its path or region.
        if (dirty & (DirtyClipPath | DirtyClipRegion)) {
            // Clips add up until one replaces them.
            const Qt::ClipOperation operation = s.clipOperation();
            if (operation == Qt::NoClip || operation == Qt::ReplaceClip)
                state.clips.clear();
            QDataStream out(&state.clips, QIODevice::Append);
            out << int(operation);
            if (dirty & DirtyClipPath)
                out << s.clipPath();
            else
                out << s.clipRegion();
            state.clipEnabled = operation != Qt::NoClip;
        }
        // Any state change drops the cached serialization; begin(tag) rebuilds it on the next
        // draw, so a run of calls between changes serializes the state once.
        stateBytes.clear();
    }

    void drawPath(const QPainterPath &path) override
    {
        QByteArray key = begin(PathTag);
        QDataStream out(&key, QIODevice::Append);
        out << path;
        add(key, shapeReach(path.controlPointRect()));
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        // An empty polygon records nothing; the bounding box below starts from the first point, so
        // it needs at least one.
        if (count <= 0)
            return;
        QByteArray key = begin(PolygonTag);
        QDataStream out(&key, QIODevice::Append);
        out << int(mode) << count;
        qreal left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (int i = 0; i < count; ++i) {
            out << points[i];
            left = std::min(left, points[i].x());
            right = std::max(right, points[i].x());
            top = std::min(top, points[i].y());
            bottom = std::max(bottom, points[i].y());
        }
        add(key, shapeReach(QRectF(QPointF(left, top), QPointF(right, bottom))));
    }

    void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override
    {
        QByteArray key = begin(PixmapTag);
        QDataStream out(&key, QIODevice::Append);
        // The pixmap is identified by its cache key, not by its pixels.
        out << target << source << pixmap.cacheKey();
        add(key, areaReach(target));
    }

    void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        QByteArray key = begin(ImageTag);
        QDataStream out(&key, QIODevice::Append);
        out << target << source << image.cacheKey() << int(flags);
        add(key, areaReach(target));
    }

    void drawTiledPixmap(const QRectF &target, const QPixmap &pixmap, const QPointF &offset) override
    {
        QByteArray key = begin(TiledPixmapTag);
        QDataStream out(&key, QIODevice::Append);
        out << target << offset << pixmap.cacheKey();
        add(key, areaReach(target));
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        QByteArray key = begin(TextTag);
        QDataStream out(&key, QIODevice::Append);
        const QString text = item.text();
        out << p << text << item.font() << int(item.renderFlags()) << item.width() << item.ascent()
            << item.descent();
        // At least half a line on each side, and a little above and below.
        const qreal height = item.ascent() + item.descent();
        // With ascent 12 and descent 4, height is 16: the box reaches 8 pixels left of p and right
        // of the advance, and runs from 16 above the baseline to 8 below it.
        QRectF box(p.x() - height / 2, p.y() - item.ascent() - height / 4, item.width() + height,
                   height * 1.5);
        if (text.isEmpty()) {
            // Glyphs without their characters (a glyph run): neither what
            // they are nor where they reach is known, so they count as
            // changed and as reaching everywhere.
            out << ++unknownTexts;
            add(key, deviceRect());
            return;
        }
        // Where the glyphs really reach: stacked marks, bearings, slants.
        const bool rightToLeft = item.renderFlags() & QTextItem::RightToLeft;
        // The union keeps the padded box even where the measured glyph bounds, moved to p, are
        // smaller.
        box |= texts->bounds(text, item.font(), rightToLeft, paintDevice()).translated(p);
        add(key, areaReach(box, glyphMargin));
    }

    OverlayRecord commands;

private:
    struct State
    {
        QPen pen;
        QBrush brush;
        QPointF brushOrigin;
        QBrush background;
        Qt::BGMode backgroundMode = Qt::TransparentMode;
        QFont font;
        QTransform transform;
        QPainter::RenderHints hints;
        QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
        qreal opacity = 1.0;
        bool clipEnabled = false;
        QByteArray clips;
    };

    // A new key: the command's tag after the painter's state.
    QByteArray begin(CommandTag tag)
    {
        // Serialized at most once per state change; begin(QPaintDevice*) and updateState empty the
        // cache.
        if (stateBytes.isEmpty()) {
            QDataStream out(&stateBytes, QIODevice::WriteOnly);
            out << state.pen << state.brush << state.brushOrigin << state.background
                << int(state.backgroundMode) << state.font << state.transform << int(state.hints)
                << int(state.composition) << state.opacity << state.clipEnabled << state.clips;
        }
        QByteArray key = stateBytes;
        key.append(char(tag));
        return key;
    }

    void add(const QByteArray &key, const QRect &reach) { commands.append({key, reach}); }

    QRect deviceRect() const
    {
        const QPaintDevice *device = paintDevice();
        return device ? QRect(0, 0, device->width(), device->height()) : QRect();
    }

    // A filled or stroked shape's device pixels: its outline as far as the
    // pen reaches (joins and caps included), and the antialiased edge.
    QRect shapeReach(const QRectF &bounds) const
    {
        qreal penExtent = 0.0;
        if (state.pen.style() != Qt::NoPen) {
            // A width of 0 counts as 1 pixel and, like a cosmetic pen, is not scaled; other widths
            // grow by the transform's largest stretch.
            qreal width = state.pen.widthF();
            if (width <= 0.0)
                width = 1.0;
            if (!state.pen.isCosmetic() && state.pen.widthF() > 0.0)
                width *= stretchOf(state.transform);
            // A square cap's corner, or a mitre's tip (its limit counts in
            // pen widths).
            qreal extent = width * M_SQRT1_2;
            // Width 2 with a mitre join and limit 2 gives max(1.41, 4) = 4, so with the antialias
            // margin the rectangle grows by 6 on each side.
            if (state.pen.joinStyle() == Qt::MiterJoin || state.pen.joinStyle() == Qt::SvgMiterJoin)
                extent = std::max(extent, width * state.pen.miterLimit());
            penExtent = extent;
        }
        return areaReach(bounds, penExtent);
    }

    QRect areaReach(const QRectF &area, qreal extra = 0.0) const
    {
        const qreal margin = antialiasMargin + extra;
        // A perspective maps no rectangle to a rectangle, and a point
        // behind the eye anywhere.
        if (state.transform.type() == QTransform::TxProject)
            return deviceRect();
        // mapRect takes the bounding box of the mapped corners, and toAlignedRect rounds it
        // outward to whole pixels.
        return state.transform.mapRect(area)
            .adjusted(-margin, -margin, margin, margin)
            .toAlignedRect();
    }

    State state;
    QByteArray stateBytes;
    TextInkCache *texts;
    // Across recorders: a frame's record is compared with the last frame's.
    static inline std::atomic<quint64> unknownTexts = 0;
};

// ownTexts is declared before engine, so it exists when the engine gets its pointer and is
// destroyed after it; it is made only when the caller passes no cache.
OverlayRecorder::OverlayRecorder(const QPaintDevice &model, TextInkCache *texts)
    : ownTexts(texts ? nullptr : std::make_unique<TextInkCache>()),
      engine(std::make_unique<Engine>(texts ? texts : ownTexts.get()))
{
    // The metrics are copied once, so later changes to the model do not reach the recorder.
    metrics[PdmWidth] = model.width();
    metrics[PdmHeight] = model.height();
    metrics[PdmWidthMM] = model.widthMM();
    metrics[PdmHeightMM] = model.heightMM();
    metrics[PdmNumColors] = model.colorCount();
    metrics[PdmDepth] = model.depth();
    metrics[PdmDpiX] = model.logicalDpiX();
    metrics[PdmDpiY] = model.logicalDpiY();
    metrics[PdmPhysicalDpiX] = model.physicalDpiX();
    metrics[PdmPhysicalDpiY] = model.physicalDpiY();
    // The integer ratio truncates, so 1.5 gives 1; the scaled metric keeps the fraction as the
    // ratio times devicePixelRatioFScale(), rounded.
    metrics[PdmDevicePixelRatio] = int(model.devicePixelRatio());
    metrics[PdmDevicePixelRatioScaled] =
        int(std::lround(model.devicePixelRatio() * devicePixelRatioFScale()));
}

OverlayRecorder::~OverlayRecorder() = default;

QPaintEngine *OverlayRecorder::paintEngine() const
{
    return engine.get();
}

OverlayRecord OverlayRecorder::take()
{
    // Leaves an empty record behind, so the next take returns only the calls painted after this
    // one.
    return std::exchange(engine->commands, OverlayRecord());
}

int OverlayRecorder::metric(PaintDeviceMetric metric) const
{
    return metric >= 0 && metric <= PdmDevicePixelRatioScaled ? metrics[metric] : 0;
}

QRegion overlayDamage(const OverlayRecord &before, const OverlayRecord &after)
{
    // head counts the shared leading keys and tail the shared trailing ones; tail is bounded by
    // shorter − head, so the two runs never overlap.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head).key == after.at(head).key)
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before.at(before.size() - 1 - tail).key == after.at(after.size() - 1 - tail).key)
        ++tail;

    QRegion damage;
    const qsizetype beforeEnd = before.size() - tail;
    const qsizetype afterEnd = after.size() - tail;
    // Before A B C D and after A X C D: head is 1 and tail 2, and the middles B and X are one call
    // each, so they are compared pairwise and B's and X's reaches are damaged. Before A B C and
    // after A C: head 1, tail 1, middles of 1 and 0 calls, so B's reach is all the damage.
    if (beforeEnd - head == afterEnd - head) {
        for (qsizetype i = head; i < beforeEnd; ++i) {
            if (before.at(i).key != after.at(i).key) {
                damage += before.at(i).reach;
                damage += after.at(i).reach;
            }
        }
        return damage;
    }
    for (qsizetype i = head; i < beforeEnd; ++i)
        damage += before.at(i).reach;
    for (qsizetype i = head; i < afterEnd; ++i)
        damage += after.at(i).reach;
    return damage;
}
