#ifndef BRIKWERK_MODEL_GAMEBLOCK_H
#define BRIKWERK_MODEL_GAMEBLOCK_H

#include <QList>
#include <QObject>

#include <functional>

class GameBox;
class QRandomGenerator;
#ifdef BRIKWERK_CLIENT_BUILD
class QPainter;
#endif

// Four boxes of one colour in one of seven kinds, or - as the ground block
// (kind -1) - the boxes of every landed block. The block owns its boxes; their
// order is the creation order and callers rely on it.
class GameBlock : public QObject
{
    Q_OBJECT

public:
    // Yields raw random values for the random-block constructor. Tests pass a
    // fixed sequence; the game uses a QRandomGenerator.
    using RandomSource = std::function<quint32()>;

    // A block without shape, e.g. the ground block: kind -1, rotation 0, colour -1, no boxes.
    GameBlock(int id, int x, int y, int fieldsizeX);
    // Everything -1 except rotation 0; no boxes.
    GameBlock();
    // Argument order as in a new-block message.
    GameBlock(int id, int color, int kind, int x, int y, int rotation, int fieldsizeX);
    // Random block: rotation is drawn first, then the kind (generate() % 4, then
    // generate() % 7). A null generator means QRandomGenerator::global().
    GameBlock(int id, int color, int x, int y, int fieldsizeX, QRandomGenerator *random = nullptr);
    GameBlock(int id, int color, int x, int y, int fieldsizeX, const RandomSource &random);
    ~GameBlock() override;

#ifdef BRIKWERK_CLIENT_BUILD
    // A parked next block as flat cells in its preview slot; blocks on the
    // field paint nothing. oneRow puts all four slots on one baseline.
    virtual void paint(QPainter *painter, float scale, int left, int baseline, int overrideColor,
                       bool oneRow);
    // Every box on the cylinder at the block's column and row; parked blocks
    // draw nothing.
    void draw(bool useVertexBuffers, int quality, int overrideColor, int dropRows,
              unsigned int vertexBuffer, unsigned int indexBuffer, unsigned int normalBuffer,
              unsigned int list);
#endif

    // Appends the four boxes of the block's kind; a kind outside 0-6 gets none.
    virtual void createBoxes();

    void setPosition(int x, int y, int rotation);
    // Clears one row: its boxes are destroyed, boxes above fall one cell.
    void removeRow(int row);
    // Copies the boxes of a landed block into this one at their absolute
    // position, the same offset for every rotation. other keeps its boxes.
    void addBoxesOf(const GameBlock *other);

    // Position of one of this block's boxes in units at the current rotation.
    // A rotation outside 0-3 (it may come off the network) is taken modulo 4.
    int boxX(const GameBox *box) const;
    int boxY(const GameBox *box) const;

    int id;
    int x;
    int y;
    int kind;
    int rotation;
    int color;
    QList<GameBox *> boxes;
    int fieldsizeX;

private:
    int rotationIndex() const;
};

#endif
