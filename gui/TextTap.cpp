#include "gui/TextTap.h"

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "scene/BlockView.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>

namespace {

// A paint device with the widget's size and resolution that keeps only the
// texts drawn on it, so that the texts wrap and measure as on the widget.
class TextDevice : public QPaintDevice
{
public:
    explicit TextDevice(const QWidget &widget) : widget(widget), engine(this) {}

    QPaintEngine *paintEngine() const override { return &engine; }

    QByteArray lines;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return widget.width();
        case PdmHeight:
            return widget.height();
        case PdmWidthMM:
            return widget.widthMM();
        case PdmHeightMM:
            return widget.heightMM();
        case PdmNumColors:
            return widget.colorCount();
        case PdmDepth:
            return widget.depth();
        case PdmDpiX:
            return widget.logicalDpiX();
        case PdmDpiY:
            return widget.logicalDpiY();
        case PdmPhysicalDpiX:
            return widget.physicalDpiX();
        case PdmPhysicalDpiY:
            return widget.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextDevice *device) : QPaintEngine(AllFeatures), device(device) {}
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
        void drawImage(const QRectF &, const QImage &, const QRectF &,
                       Qt::ImageConversionFlags) override
        {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QRect r = transform
                                .mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(),
                                                item.ascent() + item.descent()))
                                .toAlignedRect();
            QString text = item.text();
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            device->lines += QStringLiteral("text %1 %2 %3 %4 %5 %6\n")
                                 .arg(r.x())
                                 .arg(r.y())
                                 .arg(r.width())
                                 .arg(r.height())
                                 .arg(pen.name(), text)
                                 .toUtf8();
        }
        Type type() const override { return User; }

    private:
        TextDevice *device;
        QColor pen;
        QTransform transform;
    };

    const QWidget &widget;
    mutable Engine engine;
};

} // namespace

std::unique_ptr<TextTap> TextTap::fromEnvironment()
{
    const QString path = qEnvironmentVariable("BRIKWERK_TEXT_TAP");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<TextTap>(path);
}

TextTap::TextTap(const QString &path) : file(path)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        qWarning("Cannot write the text tap %s", qPrintable(path));
}

QByteArray TextTap::fieldLine(const BlockView &blocks)
{
    const int width = std::min(blocks.fieldsizeX(), gridColumns);
    QList<QByteArray> rows(gridRows, QByteArray(width, '.'));
    if (const GameBlock *ground = blocks.blocks().value(0)) {
        for (const GameBox *box : ground->boxes) {
            const int column = GameGrid::toColumn(width, ground->boxX(box));
            const int row = GameGrid::toRow(ground->boxY(box));
            if (column < 0 || column >= width || row < 0 || row >= gridRows)
                continue;
            const int colour = box->color;
            rows[row][column] = colour >= 0 && colour <= 9 ? char('0' + colour) : '#';
        }
    }
    while (!rows.isEmpty() && rows.last().count('.') == width)
        rows.removeLast();
    QByteArray line = "field " + QByteArray::number(width);
    if (!rows.isEmpty())
        line += ' ' + rows.join('/');
    return line + '\n';
}

void TextTap::afterFrame(const QWidget &widget, const std::function<void(QPainter &)> &paintOverlay,
                         const BlockView &blocks)
{
    ++frame;
    if (!file.isOpen())
        return;
    TextDevice device(widget);
    {
        QPainter painter(&device);
        paintOverlay(painter);
    }
    QByteArray record = device.lines + fieldLine(blocks);
    for (int player = 0; player < 2; ++player) {
        const QPoint at = blocks.trackedPosition(player);
        if (!at.isNull())
            record += "tracked " + QByteArray::number(player) + ' ' + QByteArray::number(at.x()) +
                      ' ' + QByteArray::number(at.y()) + '\n';
    }
    if (record == last)
        return;
    last = record;
    file.write("frame " + QByteArray::number(frame) + '\n' + record + "end\n");
}
