#pragma once

// A box standing at a grid cell whatever the block's rotation, as the ground
// block's boxes do: the tests build fields from these.

#include "model/GameBox.h"
#include "model/GameConstants.h"

namespace support {

inline GameBox *cellBox(int color, int column, int row, int fieldsizeX)
{
    const int x = column * unitsPerCell;
    const int y = row * unitsPerCell;
    const int xs[4] = {x, x, x, x};
    const int ys[4] = {y, y, y, y};
    return new GameBox(color, xs, ys, fieldsizeX);
}

} // namespace support
