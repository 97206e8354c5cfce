#ifndef BRIKWERK_TESTS_MENUS_TEXTRECORDER_H
#define BRIKWERK_TESTS_MENUS_TEXTRECORDER_H

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QStringList>

#include <memory>

// The texts a screen drew, one item per laid-out line, with the baseline
// position and the pen.
struct RecordedTexts
{
    struct Item
    {
        QString text;
        QPointF baseline;
        QColor pen;
    };

    QList<Item> items;

    QStringList texts() const
    {
        QStringList result;
        for (const Item &item : items)
            result << item.text;
        return result;
    }
    // The first item with this text; an item with an empty text if none.
    Item find(const QString &text) const
    {
        for (const Item &item : items)
            if (item.text == text)
                return item;
        return Item{};
    }
    int count(const QString &text) const { return int(texts().count(text)); }
};

// A paint device that keeps the texts drawn on it and ignores everything
// else, so a test can read what a screen wrote where.
class TextRecorder : public QPaintDevice
{
public:
    using Item = RecordedTexts::Item;

    explicit TextRecorder(QSize size) : size(size), engine(std::make_unique<Engine>(this)) {}

    QPaintEngine *paintEngine() const override { return engine.get(); }

    RecordedTexts recorded;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            return size.width() * 254 / 960;
        case PdmHeightMM:
            return size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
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
        explicit Engine(TextRecorder *device) : QPaintEngine(AllFeatures), device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen().color();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            device->recorded.items.append({item.text(), p, pen});
        }
        Type type() const override { return User; }

    private:
        TextRecorder *device;
        QColor pen;
    };

    QSize size;
    std::unique_ptr<Engine> engine;
};

#endif
