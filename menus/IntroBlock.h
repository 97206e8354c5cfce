#ifndef BRIKWERK_MENUS_INTROBLOCK_H
#define BRIKWERK_MENUS_INTROBLOCK_H

#include "model/GameBlock.h"
#include "model/GameBox.h"

#include <QList>

// One box of an intro letter: a 75 px square whose offsets are pixels,
// whole box steps.
class IntroBox : public GameBox
{
    Q_OBJECT

public:
    static constexpr int size = 75;

    IntroBox(int color, const int xs[4], const int ys[4]);

    // A rounded square in the box's colour with a black outline; its left edge
    // at left plus the column offset, standing on baseline minus the row
    // offset. scale is not used: the intro is drawn in fixed pixels.
    void paintIntro(QPainter *painter, float scale, int left, int baseline, int rotation);
};

// A letter of the intro's monogram made of IntroBoxes. x and y are pixel
// offsets from the letter's place of rest: a larger x moves it left, a larger
// y down.
class IntroBlock : public GameBlock
{
    Q_OBJECT

public:
    // Kind 0 is the first letter (5 boxes in a 3x3 grid, turning with the
    // rotation), kind 1 the second (6 boxes in a 4x4 grid, the same in every
    // rotation); any other kind has no boxes.
    IntroBlock(int id, int color, int kind, int x, int y, int rotation);
    ~IntroBlock() override;

    // Paints every box at (left - x, baseline + y).
    void paint(QPainter *painter, float scale, int left, int baseline, int overrideColor,
               bool oneRow) override;
    void createBoxes() override;

    // Cells (column, row from the bottom) of a letter kind at a rotation.
    static QList<QPoint> cells(int kind, int rotation);

    QList<IntroBox *> introBoxes;
};

#endif
