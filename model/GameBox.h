#ifndef BRIKWERK_MODEL_GAMEBOX_H
#define BRIKWERK_MODEL_GAMEBOX_H

#include <QObject>

// One cell of a block. The box keeps its offset from the block's origin for
// every rotation, so rotating a block never moves its origin.
class GameBox : public QObject
{
    Q_OBJECT

public:
    GameBox(int color, const int x[4], const int y[4], int fieldsizeX);
    GameBox();

#ifdef BRIKWERK_CLIENT_BUILD
    // The client build adds its drawing operations here, as the first virtual operations.
#endif

    int x[4];       // horizontal offset in units, per rotation
    int y[4];       // vertical offset in units, per rotation
    int color;      // index into colorTable
    int fieldsizeX; // field width in columns
};

#endif
