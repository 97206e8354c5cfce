#ifndef BRIKWERK_MENUS_TEXTCAPTURE_H
#define BRIKWERK_MENUS_TEXTCAPTURE_H

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// One laid-out line of text as a painter drew it.
struct CapturedText
{
    QString text;
    QPointF baseline; // where the painter put it, before its transform
    QRect rect;       // on the device, the painter's transform applied
    QColor pen;
    QFont font; // as laid out, condensed or not
};

// A paint device that hands every text drawn on it to a receiver and drops
// everything else, so that a screen's texts can be read as it wrote them
// (the tests, the opt-in text tap). Texts wrap and measure as on a device of
// the given size and resolution.
class TextCapture : public QPaintDevice
{
public:
    using Receiver = std::function<void(const CapturedText &)>;

    TextCapture(QSize size, int dpiX, int dpiY, Receiver receiver);
    ~TextCapture() override;

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;

    QSize size;
    int dpiX;
    int dpiY;
    std::unique_ptr<Engine> engine;
};

#endif
