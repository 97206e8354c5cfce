#ifndef BRIKWERK_MODEL_GAMEGRID_H
#define BRIKWERK_MODEL_GAMEGRID_H

#include <QObject>

// Turns unit positions into cell indices. All divisions truncate towards
// zero; the negative branches are deliberate, not floor divisions, so that
// server and client agree cell for cell.
class GameGrid : public QObject
{
    Q_OBJECT

public:
    GameGrid() = delete;

    // Column of pos on a ring of fieldsizeX columns. One or two cells left of
    // column 0 map to the last columns; a few cells past the right edge wrap.
    // A width of 0 or less (it may come off the network) gives column 0.
    static int toColumn(int fieldsizeX, int pos);
    // Same computation; the server uses it for start columns, the client for drawing.
    static int wrapColumn(int fieldsizeX, int pos);
    // Row of pos, never below 0.
    static int toRow(int pos);
    // Row of pos with negative positions one row lower: -1 .. -49 give -1, -50 gives -2.
    static int toRowBelow(int pos);
};

#endif
