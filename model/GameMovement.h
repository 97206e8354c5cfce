#ifndef BRIKWERK_MODEL_GAMEMOVEMENT_H
#define BRIKWERK_MODEL_GAMEMOVEMENT_H

#include <QObject>

// A moved or merged block as a client receives it; owned by the receiver of
// the signal that carries it.
class GameMovement : public QObject
{
    Q_OBJECT

public:
    GameMovement(int blockId, int x, int y, int rotation, QObject *parent = nullptr);

    int getBlockId() const { return blockId; }
    int getX() const { return x; }
    int getY() const { return y; }
    int getRotation() const { return rotation; }

private:
    int blockId;
    int x; // units
    int y; // units
    int rotation;
};

#endif
