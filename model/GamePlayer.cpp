/*
 * Holds one player's state; the destructor frees the owned blocks and resetInput evens the applied
 * counters with the received ones.
 */
#include "model/GamePlayer.h"

#include "model/GameBlock.h"

#include <utility>

GamePlayer::GamePlayer(int connId, QString name, int color, bool autoColor, int status)
    : connId(connId), name(std::move(name)), color(color), autoColor(autoColor), status(status)
{}

GamePlayer::~GamePlayer()
{
    // Both pointers may name the same block while a caller swaps them.
    if (nextBlock != currentBlock)
        delete nextBlock;
    // The guard above leaves one delete when both pointers name the same block.
    delete currentBlock;
}

void GamePlayer::setStartPosition(int column, int row)
{
    startColumn = column;
    startRow = row;
}

void GamePlayer::resetInput(bool clear)
{
    for (int i = 0; i < inputActionCount; ++i) {
        if (clear)
            input[i] = 0;
        // Copying after the optional clear makes both counters equal, so the difference that marks
        // pending presses is zero.
        processedInput[i] = input[i];
    }
    movingLeft = false;
    movingRight = false;
}
