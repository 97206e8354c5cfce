#ifndef BRIKWERK_MENUS_NEXTBLOCKPREVIEW_H
#define BRIKWERK_MENUS_NEXTBLOCKPREVIEW_H

#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

class GameBlock;
class OverlayStyle;
class QPainter;

// The next block of every player slot, as the server parks them off the
// field, painted flat in a translucent panel: two rows of two slots at the
// top right, or one row of four at the bottom centre (one panel under each
// half of the screen in splitscreen). Blocks on the field never show.
class NextBlockPreview
{
public:
    explicit NextBlockPreview(const OverlayStyle &style);

    // bottom: the row at the bottom; else the square at the top, from top
    // (the blocks stand on the baselines of a panel at 5).
    void paint(QPainter &painter, QSize size, const QHash<int, GameBlock *> &blocks, int top,
               bool bottom, bool splitscreen) const;

    // The panels painted.
    QList<QRect> panels(QSize size, int top, bool bottom, bool splitscreen) const;

private:
    const OverlayStyle &style;
};

#endif
