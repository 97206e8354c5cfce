/*
 * Converts unit positions into cell indices by truncating division; toColumn wraps on the field
 * width.
 */
#include "model/GameGrid.h"

#include "model/GameConstants.h"

int GameGrid::toColumn(int fieldsizeX, int pos)
{
    if (fieldsizeX <= 0)
        return 0;
    if (pos >= 0)
        return (pos / unitsPerCell) % fieldsizeX;
    // Example: pos -100 on a width of 12 gives -2 + 12 = column 10.
    return pos / unitsPerCell + fieldsizeX;
}

int GameGrid::wrapColumn(int fieldsizeX, int pos)
{
    return toColumn(fieldsizeX, pos);
}

int GameGrid::toRow(int pos)
{
    const int row = pos / unitsPerCell;
    return row < 0 ? 0 : row;
}

int GameGrid::toRowBelow(int pos)
{
    if (pos >= 0)
        return pos / unitsPerCell;
    return pos / unitsPerCell - 1;
}
