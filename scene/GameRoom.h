#ifndef BRIKWERK_SCENE_GAMEROOM_H
#define BRIKWERK_SCENE_GAMEROOM_H

#include <QList>
#include <QObject>
#include <QPoint>
#include <QVector3D>

#include <cstddef>
#include <type_traits>

// One vertex of the room relief. The drawing hands the arrays to OpenGL as
// interleaved client-side arrays, so the word positions below are fixed.
struct RoomVertex
{
    QVector3D position;         // words 0-2, room coordinates
    float texCoord[2] = {0, 0}; // words 3-4, one texture repeat per room unit
    QVector3D tangent;          // words 5-7, where s grows
    QVector3D bitangent;        // words 8-10, where t falls
    QVector3D normal;           // words 11-13, bitangent x tangent, unit length
    QVector3D scaledNormal;     // words 14-16, normal x 0.025 (the scene scales by 0.025)
    QVector3D lightVector;      // words 17-19, tangent-space light, written by updateLight
    qint32 faceType = -1;       // word 20, 0-4; -1 until a builder writes the vertex
};

static_assert(sizeof(QVector3D) == 3 * sizeof(float), "QVector3D must be three plain floats");
static_assert(std::is_standard_layout_v<RoomVertex>, "RoomVertex is handed to GL as raw words");
static_assert(sizeof(RoomVertex) == 84, "RoomVertex is 21 four-byte words");
static_assert(offsetof(RoomVertex, position) == 0 * 4);
static_assert(offsetof(RoomVertex, texCoord) == 3 * 4);
static_assert(offsetof(RoomVertex, tangent) == 5 * 4);
static_assert(offsetof(RoomVertex, bitangent) == 8 * 4);
static_assert(offsetof(RoomVertex, normal) == 11 * 4);
static_assert(offsetof(RoomVertex, scaledNormal) == 14 * 4);
static_assert(offsetof(RoomVertex, lightVector) == 17 * 4);
static_assert(offsetof(RoomVertex, faceType) == 20 * 4);

// The room around the field at the highest quality: a floor (surface 0) and
// four walls (1: x = +35, 2: x = -35, 3: z = +35, 4: z = -35), each a slab
// whose grooves are one unit deep. Per surface one vertex array and one index
// array (entry i holds i) of the same count, drawn as quads.
//
// The room owns its ten arrays. Only lightVector changes after construction.
class GameRoom : public QObject
{
    Q_OBJECT

public:
    static constexpr int surfaceCount = 5;

    explicit GameRoom(QObject *parent = nullptr);
    ~GameRoom() override;

    // Rewrites lightVector of every vertex of the surface for a light at
    // lightPos (room coordinates). Other surface numbers are ignored.
    void updateLight(int surface, const QVector3D &lightPos);

    // Quad builders: write vertices index to index + 3 of the surface's
    // array, facing up, -x, +x, -z or +z, at the fixed coordinate plane; the
    // insets a, b, c, d cut the rectangle V0 = a, V1 = H - b, U1 = 70 - c,
    // U0 = d out of the builder's frame. Return index + 4. A write outside the
    // surface's array is refused (and asserts in debug builds).
    int addQuadUp(int index, int surface, float plane, int a, int b, int c, int d);
    int addQuadNegX(int index, int surface, float plane, int a, int b, int c, int d);
    int addQuadPosX(int index, int surface, float plane, int a, int b, int c, int d);
    int addQuadNegZ(int index, int surface, float plane, int a, int b, int c, int d);
    int addQuadPosZ(int index, int surface, float plane, int a, int b, int c, int d);

    // Side-face builders: one quad per outline edge, standing on the edge over
    // the groove's depth and looking into the groove (kept on the left of the
    // walk). The floor's outline is closed; a wall's last edge is not taken and
    // its edges running in -u (upper borders) yield nothing. Return the index
    // after the last quad written.
    int addOutlineSidesFloor(int index, const QList<QPoint> &outline);
    int addOutlineSidesWallPosX(int index, const QList<QPoint> &outline);
    int addOutlineSidesWallNegX(int index, const QList<QPoint> &outline);
    int addOutlineSidesWallPosZ(int index, const QList<QPoint> &outline);
    int addOutlineSidesWallNegZ(int index, const QList<QPoint> &outline);

    QList<int> vertexCounts;
    QList<int> indexCounts;
    QList<quint32 *> indexArrays;
    QList<RoomVertex *> vertexArrays;

private:
    struct FrameCorner
    {
        QVector3D position;
        float s;
        float t;
    };
    int writeQuad(int index, int surface, int faceType, const FrameCorner (&corners)[4]);
    void buildSurface(int surface);
    void freeArrays();
};

#endif
