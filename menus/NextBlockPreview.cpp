/*
 * Lays out the translucent next-block panels and lets each parked block paint itself into its
 * slot. paint draws the rectangles that panels returns, so the two always agree on placement.
 */
#include "menus/NextBlockPreview.h"

#include "menus/Overlay.h"
#include "model/GameBlock.h"

#include <QPainter>

NextBlockPreview::NextBlockPreview(const OverlayStyle &style) : style(style) {}

QList<QRect> NextBlockPreview::panels(QSize size, int top, bool bottom, bool splitscreen) const
{
    const float s = style.scale;
    const int W = size.width();
    const int H = size.height();
    if (!bottom) {
        // At scale 1 the top panel is 118 px square (108 + 10), placed 5 px from the right edge.
        const int side = int(108.0f * s + 10.0f);
        return {QRect(W - side - 5, top, side, side)};
    }
    // At scale 1 the bottom panel is 238 by 58 px and sits 5 px above the bottom edge.
    const int w = int(228.0f * s + 10.0f);
    const int h = int(48.0f * s + 10.0f);
    if (!splitscreen)
        return {QRect((W - w) / 2, H - 5 - h, w, h)};
    // In splitscreen each panel is centred on its half: with W 1600 and w 238, the lefts are 281
    // and 1081.
    return {QRect((W / 2 - w) / 2, H - 5 - h, w, h), QRect((3 * W / 2 - w) / 2, H - 5 - h, w, h)};
}

void NextBlockPreview::paint(QPainter &painter, QSize size, const QHash<int, GameBlock *> &blocks,
                             int top, bool bottom, bool splitscreen) const
{
    const float s = style.scale;
    const int W = size.width();
    const int H = size.height();
    OverlayPainter overlay(painter, size, style);
    for (const QRect &panel : panels(size, top, bottom, splitscreen))
        overlay.drawBox(panel.x(), panel.y(), panel.width(), panel.height(), false, false);

    // Each block paints itself into its slot, and only while it is parked.
    if (!bottom) {
        const int left = W - int(108.0f * s + 10.0f);
        for (GameBlock *block : blocks)
            block->paint(&painter, s, left, int(48.0f * s + 10.0f), -1, false);
        return;
    }
    const int left = (W - int(228.0f * s + 10.0f)) / 2 + 5;
    for (GameBlock *block : blocks) {
        if (!splitscreen) {
            block->paint(&painter, s, left, H - 10, -1, true);
        } else {
            // Every block is drawn twice, shifted a quarter width to each side, so both halves
            // show the next block of every slot.
            block->paint(&painter, s, left - W / 4, H - 10, -1, true);
            block->paint(&painter, s, left + W / 4, H - 10, -1, true);
        }
    }
}
