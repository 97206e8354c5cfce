#ifndef BRIKWERK_MODEL_GAMEBOX_H
#define BRIKWERK_MODEL_GAMEBOX_H

#include <QObject>

#ifdef BRIKWERK_CLIENT_BUILD
class QPainter;
#endif

// One cell of a block. The box keeps its offset from the block's origin for
// every rotation, so rotating a block never moves its origin.
class GameBox : public QObject
{
    Q_OBJECT

public:
    GameBox(int color, const int x[4], const int y[4], int fieldsizeX);
    GameBox();

#ifdef BRIKWERK_CLIENT_BUILD
    // One flat cell of the next-block preview, 12 px at scale 1; row 0 stands
    // on baseline. Virtual so the intro's letter boxes can paint themselves.
    virtual void paint(QPainter *painter, float scale, int left, int baseline, int rotation,
                       int overrideColor);
    // The box on the cylinder at its offset for rotation, with the landing
    // marker (a line and a wireframe copy) when dropRows is 1 or more. The
    // caller has placed the block's column and row.
    void draw(bool useVertexBuffers, int quality, int overrideColor, int rotation, int dropRows,
              unsigned int vertexBuffer, unsigned int indexBuffer, unsigned int normalBuffer,
              unsigned int list);
    // The shared box mesh at the current transform and colour.
    static void drawMesh(bool useVertexBuffers, int quality, unsigned int vertexBuffer,
                         unsigned int indexBuffer, unsigned int normalBuffer, unsigned int list);
#endif

    int x[4];       // horizontal offset in units, per rotation
    int y[4];       // vertical offset in units, per rotation
    int color;      // index into colorTable
    int fieldsizeX; // field width in columns
};

#endif
