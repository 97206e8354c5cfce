#ifndef BRIKWERK_TESTS_MENUS_TEXTRECORDER_H
#define BRIKWERK_TESTS_MENUS_TEXTRECORDER_H

#include "menus/TextCapture.h"

#include <QColor>
#include <QPointF>
#include <QStringList>

// The texts a screen drew, one item per laid-out line, with the baseline
// position and the pen.
struct RecordedTexts
{
    struct Item
    {
        QString text;
        QPointF baseline;
        QColor pen;
        // On the device, as drawn (the font's own width).
        QRect rect;
        QFont font;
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
// else, so a test can read what a screen wrote where (96 dpi).
class TextRecorder : public TextCapture
{
public:
    using Item = RecordedTexts::Item;

    explicit TextRecorder(QSize size)
        : TextCapture(size, 96, 96, [this](const CapturedText &t) {
              recorded.items.append({t.text, t.baseline, t.pen, t.rect, t.font});
          })
    {}

    RecordedTexts recorded;
};

#endif
