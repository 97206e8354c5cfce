#ifndef BRIKWERK_SCENE_OVERLAYRECORDING_H
#define BRIKWERK_SCENE_OVERLAYRECORDING_H

#include <QByteArray>
#include <QPaintDevice>
#include <QRect>
#include <QRegion>
#include <QVector>

#include <memory>

class TextInkCache;

// One drawing call of the overlay as the painter handed it to its engine:
// what it draws together with everything that decides its pixels (pen,
// brush, font, transform, clip, opacity, composition mode, render hints),
// and the device pixels it may touch (antialiasing, pen joins and caps, and
// every glyph's ink included; the whole device where that is not known).
struct OverlayCommand
{
    QByteArray key;
    QRect reach;
};

using OverlayRecord = QVector<OverlayCommand>;

// A paint device that writes down the calls painted on it and draws nothing.
// It measures like the device it is made for (size, resolution, pixel
// ratio), so that texts wrap and lay out as they do there. The reach of a
// text comes from its laid-out glyphs, measured once per text and font in
// texts (kept by the caller from frame to frame; the recorder's own when
// none).
class OverlayRecorder : public QPaintDevice
{
public:
    explicit OverlayRecorder(const QPaintDevice &model, TextInkCache *texts = nullptr);
    ~OverlayRecorder() override;
    OverlayRecorder(const OverlayRecorder &) = delete;
    OverlayRecorder &operator=(const OverlayRecorder &) = delete;

    QPaintEngine *paintEngine() const override;
    // The calls painted since the last take, in their order.
    OverlayRecord take();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;

    int metrics[PdmDevicePixelRatioScaled + 1] = {};
    std::unique_ptr<TextInkCache> ownTexts;
    std::unique_ptr<Engine> engine;
};

// Where two pictures painted from these records over the same background can
// differ: the reach of every call that the two do not share at the same
// place in their order. Outside it the same calls touch each pixel in the
// same order. A shared beginning and end are matched first; between them,
// calls are compared pair by pair when both have as many, else all count.
QRegion overlayDamage(const OverlayRecord &before, const OverlayRecord &after);

#endif
