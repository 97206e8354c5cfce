/*
 * Builds the intro's monogram letters from fixed cell lists and paints them. cells gives a
 * letter's grid cells at a rotation. createBoxes turns the cells of all four rotations into pixel
 * offsets, with one IntroBox per cell. paint hands each box the letter's shifted origin and
 * current rotation, and the box picks its offset for that rotation. The block owns its boxes and
 * deletes them with itself.
 */
#include "menus/IntroBlock.h"

#include "menus/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPoint>

namespace {

// The monogram at rest, in a square of 4x4 boxes. The first letter fills
// columns 0-1, rows 0-2; the second interlocks with it in columns 1-3.
const QList<QPoint> firstLetter = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
const QList<QPoint> secondLetter = {{1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};

// A quarter turn counterclockwise about the centre of the 3x3 grid.
QPoint turn(const QPoint &cell)
{
    return QPoint(2 - cell.y(), cell.x());
}

// Brings any rotation into 0-3, negatives included: -1 gives ((-1 % 4) + 4) % 4 = 3, and 5 gives
// 1.
int safeRotation(int rotation)
{
    return ((rotation % 4) + 4) % 4;
}

} // namespace

IntroBox::IntroBox(int color, const int xs[4], const int ys[4]) : GameBox(color, xs, ys, 48) {}

void IntroBox::paintIntro(QPainter *painter, float, int left, int baseline, int rotation)
{
    const int rot = safeRotation(rotation);
    // The square's bottom edge sits at baseline minus the row offset, so a higher row stands
    // higher up.
    const QRectF square(left + x[rot], baseline - size - y[rot], size, size);
    QPainterPath path;
    path.addRoundedRect(square, 5.0, 5.0);
    painter->fillPath(path, Palette::sharedColor(color));
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

IntroBlock::IntroBlock(int id, int color, int kind, int x, int y, int rotation)
{
    this->id = id;
    this->color = color;
    this->kind = kind;
    this->x = x;
    this->y = y;
    this->rotation = rotation;
    createBoxes();
}

IntroBlock::~IntroBlock()
{
    qDeleteAll(introBoxes);
}

QList<QPoint> IntroBlock::cells(int kind, int rotation)
{
    if (kind == 1)
        return secondLetter;
    if (kind != 0)
        return {};
    QList<QPoint> result = firstLetter;
    for (int k = 0; k < safeRotation(rotation); ++k) {
        for (QPoint &cell : result)
            cell = turn(cell);
    }
    return result;
}

void IntroBlock::createBoxes()
{
    QList<QPoint> rotations[4];
    for (int r = 0; r < 4; ++r)
        rotations[r] = cells(kind, r);
    // Box i follows the i-th cell through all four rotations, which works because turn keeps the
    // list order. For example, cell (1, 0) of the first letter gives offsets (75, 0) at rotation 0
    // and, turned to (2, 1), (150, 75) at rotation 1. Other kinds give empty lists and so no
    // boxes.
    for (int i = 0; i < rotations[0].size(); ++i) {
        int xs[4];
        int ys[4];
        for (int r = 0; r < 4; ++r) {
            xs[r] = rotations[r].at(i).x() * IntroBox::size;
            ys[r] = rotations[r].at(i).y() * IntroBox::size;
        }
        introBoxes.append(new IntroBox(color, xs, ys));
    }
}

void IntroBlock::paint(QPainter *painter, float scale, int left, int baseline, int, bool)
{
    for (IntroBox *box : std::as_const(introBoxes))
        box->paintIntro(painter, scale, left - x, baseline + y, rotation);
}
