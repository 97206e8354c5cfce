/*
 * Converts an entry of the shared colour table to a QColor, using defaultBoxColor for an
 * out-of-range index.
 */
#include "menus/Palette.h"

#include "model/GameConstants.h"

QColor Palette::sharedColor(int index)
{
    const GameColor &c = colorTable[index >= 0 && index < colorCount ? index : defaultBoxColor];
    return QColor(c.red, c.green, c.blue, c.alpha);
}
