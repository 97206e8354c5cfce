/*
 * Stores a received block's id, its position in units and its rotation as given.
 */
#include "model/GameMovement.h"

GameMovement::GameMovement(int blockId, int x, int y, int rotation, QObject *parent)
    : QObject(parent), blockId(blockId), x(x), y(y), rotation(rotation)
{}
