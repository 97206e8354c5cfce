/*
 * A paint device that reports every text a QPainter draws on it to a receiver and discards all
 * other drawing. The engine keeps the last pen colour and transform from state updates, because a
 * text item carries only its position and glyphs. The device's metric reports the given size and
 * resolution, so fonts wrap and measure as on a device of that size.
 */
#include "menus/TextCapture.h"

#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>

class TextCapture::Engine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating operations in place of the engine, so
    // text reaches drawTextItem as text items.
    explicit Engine(Receiver receiver) : QPaintEngine(AllFeatures), receiver(std::move(receiver))
    {}

    // begin and end always succeed, so a painter can open on the device.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            pen = state.pen().color();
        if (state.state() & DirtyTransform)
            transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The box runs from the baseline minus the ascent to the descent, mapped to the device and
        // widened to whole pixels. For example, baseline (10, 20), ascent 12, descent 4 and width
        // 30 with no transform give (10, 8, 30, 16).
        const QRect rect =
            transform
                .mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(),
                                item.ascent() + item.descent()))
                .toAlignedRect();
        receiver({item.text(), p, rect, pen, item.font()});
    }
    Type type() const override { return User; }

private:
    Receiver receiver;
    QColor pen;
    QTransform transform;
};

TextCapture::TextCapture(QSize size, int dpiX, int dpiY, Receiver receiver)
    : size(size), dpiX(dpiX), dpiY(dpiY), engine(std::make_unique<Engine>(std::move(receiver)))
{}

TextCapture::~TextCapture() = default;

QPaintEngine *TextCapture::paintEngine() const
{
    return engine.get();
}

int TextCapture::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return size.width();
    case PdmHeight:
        return size.height();
    case PdmWidthMM:
        // Millimetres are pixels times 25.4 over the resolution, in integers: 960 pixels at 96 dpi
        // give 254.
        return size.width() * 254 / (10 * dpiX);
    case PdmHeightMM:
        return size.height() * 254 / (10 * dpiY);
    case PdmNumColors:
        return 0x7fffffff;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return dpiY;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // With a ratio of 1 this is the scale factor itself.
        return int(devicePixelRatioFScale());
    }
    return 0;
}
