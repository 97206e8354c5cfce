/*
 * Copies the four per-rotation offsets into the box, so callers may pass temporary arrays; a
 * default box has zero offsets and defaultBoxColor.
 */
#include "model/GameBox.h"

#include "model/GameConstants.h"

#include <algorithm>

GameBox::GameBox(int color, const int x[4], const int y[4], int fieldsizeX)
    : color(color), fieldsizeX(fieldsizeX)
{
    std::copy(x, x + rotationCount, this->x);
    std::copy(y, y + rotationCount, this->y);
}

GameBox::GameBox() : x{0, 0, 0, 0}, y{0, 0, 0, 0}, color(defaultBoxColor), fieldsizeX(0) {}
