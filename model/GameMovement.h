#ifndef BRIKWERK_MODEL_GAMEMOVEMENT_H
#define BRIKWERK_MODEL_GAMEMOVEMENT_H

#include <QObject>

// A moved or merged block as a client receives it. The link that reports it
// owns it for the signal's delivery only (see ConnectionInterface).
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
