/*
 * Turns the fixed layout of each of the five room surfaces into a vertex array of quads and an
 * index array of the same length. The constructor builds the surfaces in order. For each one,
 * buildSurface sizes both arrays from the layout's vertex count, then writes three groups of
 * quads: one base quad on the groove-bottom plane, one quad per top rectangle on the surface
 * plane, and the side faces of every groove outline. Each quad builder maps a rectangle of its own
 * frame to room coordinates and hands four corners to writeQuad, which adds the tangent frame, the
 * normals and the face type. After construction only updateLight writes, and it touches
 * lightVector alone.
 */
#include "scene/GameRoom.h"

#include "scene/GameRoomLayout.h"

namespace {

// The c inset is measured back from this right edge of the frame.
constexpr int frameWidth = GameRoomLayout::columns;
constexpr float scaledNormalLength = 0.025f;

// Tangent (where s grows) and bitangent (where t falls) per face type:
// 0 up, 1 -x, 2 +x, 3 -z, 4 +z.
struct FaceFrame
{
    QVector3D tangent;
    QVector3D bitangent;
};

// The index is the face type. The normal is bitangent x tangent, so type 0 gives (0,0,1) x (1,0,0)
// = (0,1,0), up, and type 1 gives (0,0,1) x (0,1,0) = (-1,0,0).
const FaceFrame faceFrames[GameRoom::surfaceCount] = {
    {QVector3D(1, 0, 0), QVector3D(0, 0, 1)},  {QVector3D(0, 1, 0), QVector3D(0, 0, 1)},
    {QVector3D(0, -1, 0), QVector3D(0, 0, 1)}, {QVector3D(0, -1, 0), QVector3D(1, 0, 0)},
    {QVector3D(0, 1, 0), QVector3D(1, 0, 0)},
};

// The inset rectangle of a builder frame of height h.
struct Inset
{
    float u0, u1, v0, v1;
};

Inset inset(int height, int a, int b, int c, int d)
{
    // Insets of 0, 0, 0, 0 give the whole frame, u 0..70 and v 0..height. A negative inset reaches
    // past the frame: c = -1 gives u1 = 71.
    return {float(d), float(frameWidth - c), float(a), float(height - b)};
}

using QuadBuilder = int (GameRoom::*)(int, int, float, int, int, int, int);
using SidesBuilder = int (GameRoom::*)(int, const QList<QPoint> &);

struct SurfaceBuild
{
    QuadBuilder quad;
    SidesBuilder sides;
    float basePlane; // groove bottoms
    float topPlane;  // the surface itself
};

// Indexed by surface number. The floor's surface lies at y = -0.5 with groove bottoms at -1.5. A
// wall's bottoms lie one unit further from the room centre than its surface, for example x = 36
// behind x = 35.
const SurfaceBuild surfaceBuilds[GameRoom::surfaceCount] = {
    {&GameRoom::addQuadUp, &GameRoom::addOutlineSidesFloor, -1.5f, -0.5f},
    {&GameRoom::addQuadNegX, &GameRoom::addOutlineSidesWallPosX, 36.0f, 35.0f},
    {&GameRoom::addQuadPosX, &GameRoom::addOutlineSidesWallNegX, -36.0f, -35.0f},
    {&GameRoom::addQuadNegZ, &GameRoom::addOutlineSidesWallPosZ, 36.0f, 35.0f},
    {&GameRoom::addQuadPosZ, &GameRoom::addOutlineSidesWallNegZ, -36.0f, -35.0f},
};

} // namespace

GameRoom::GameRoom(QObject *parent) : QObject(parent)
{
    // The four lists grow in step, one entry per surface, so entry i always refers to surface i.
    vertexCounts.reserve(surfaceCount);
    indexCounts.reserve(surfaceCount);
    vertexArrays.reserve(surfaceCount);
    indexArrays.reserve(surfaceCount);
    // A throwing constructor never reaches the destructor, so the arrays allocated so far are
    // freed here before the exception is rethrown.
    try {
        for (int surface = 0; surface < surfaceCount; ++surface)
            buildSurface(surface);
    } catch (...) {
        freeArrays();
        throw;
    }
}

GameRoom::~GameRoom()
{
    freeArrays();
}

void GameRoom::freeArrays()
{
    // The size checks let this run on partly built lists from the constructor's catch. Clearing
    // afterwards makes a second call do nothing, while the count lists are kept.
    for (int surface = 0; surface < surfaceCount; ++surface) {
        if (surface < indexArrays.size())
            delete[] indexArrays[surface];
        if (surface < vertexArrays.size())
            delete[] vertexArrays[surface];
    }
    indexArrays.clear();
    vertexArrays.clear();
}

void GameRoom::buildSurface(int surface)
{
    const GameRoomLayout::Surface layout = GameRoomLayout::surface(surface);
    const SurfaceBuild &build = surfaceBuilds[surface];
    const int count = layout.vertexCount();

    // Indices map one to one onto vertices, so both arrays get the same count.
    vertexCounts.append(count);
    indexCounts.append(vertexCounts.last());
    // The null slot is appended before the allocation. If new throws, freeArrays then finds a null
    // pointer, and delete[] on null does nothing.
    vertexArrays.append(nullptr);
    vertexArrays.last() = new RoomVertex[std::size_t(count)];
    indexArrays.append(nullptr);
    indexArrays.last() = new quint32[std::size_t(indexCounts.last())];

    // Zero insets stretch the base quad over the whole frame at the groove-bottom plane. The tops
    // and side faces are then drawn over it.
    int index = (this->*build.quad)(0, surface, build.basePlane, 0, 0, 0, 0);
    for (const QRect &top : layout.tops) {
        // This converts a top rectangle into insets. For u 3, v 5, width 2, height 4 on a wall: a
        // = 5, b = 50 - 9 = 41, c = 70 - 5 = 65, d = 3. The inset then gives back u 3..5 and v
        // 5..9.
        index = (this->*build.quad)(index, surface, build.topPlane, top.top(),
                                    layout.rows - (top.top() + top.height()),
                                    frameWidth - (top.left() + top.width()), top.left());
    }
    for (const GameRoomLayout::Outline &outline : layout.grooves)
        index = (this->*build.sides)(index, outline);
    // Release builds skip this check, and writeQuad still refuses any quad that would pass the end
    // of the array.
    Q_ASSERT_X(index == count, "GameRoom",
               "the layout's vertex count differs from the quads built");

    quint32 *indices = indexArrays.last();
    for (int i = 0; i < indexCounts.last(); ++i)
        indices[i] = quint32(i);
}

int GameRoom::writeQuad(int index, int surface, int faceType, const FrameCorner (&corners)[4])
{
    // The condition index <= count - 4 means all four vertices fit. A refused quad still advances
    // the index, so later indices stay consistent.
    const bool inside = surface >= 0 && surface < vertexArrays.size() && index >= 0 &&
                        index <= vertexCounts[surface] - 4;
    Q_ASSERT_X(inside, "GameRoom", "quad written outside the surface's vertex array");
    if (!inside)
        return index + 4;

    const FaceFrame &frame = faceFrames[faceType];
    const QVector3D normal = QVector3D::crossProduct(frame.bitangent, frame.tangent);
    RoomVertex *vertex = vertexArrays[surface] + index;
    for (const FrameCorner &corner : corners) {
        vertex->position = corner.position;
        vertex->texCoord[0] = corner.s;
        vertex->texCoord[1] = corner.t;
        vertex->tangent = frame.tangent;
        vertex->bitangent = frame.bitangent;
        vertex->normal = normal;
        // This is the normal pre-shortened to the 0.025 length described in the header.
        vertex->scaledNormal = normal * scaledNormalLength;
        vertex->faceType = faceType;
        ++vertex;
    }
    return index + 4;
}

int GameRoom::addQuadUp(int index, int surface, float plane, int a, int b, int c, int d)
{
    const Inset r = inset(GameRoomLayout::floorRows, a, b, c, d);
    // Frame u maps to x = u - 35 and frame v to z = v - 35. The texture s grows with u from the
    // rectangle's left edge, and t falls as v grows.
    auto at = [&](float u, float v) {
        return FrameCorner{QVector3D(u - 35.0f, plane, v - 35.0f), u - r.u0, r.v1 - v};
    };
    const FrameCorner corners[4] = {at(r.u0, r.v0), at(r.u0, r.v1), at(r.u1, r.v1), at(r.u1, r.v0)};
    return writeQuad(index, surface, 0, corners);
}

int GameRoom::addQuadNegX(int index, int surface, float plane, int a, int b, int c, int d)
{
    const Inset r = inset(GameRoomLayout::wallRows, a, b, c, d);
    auto at = [&](float u, float v) {
        // Frame v runs down the wall, so y = 49.5 - v. Frame v = 50 lands on the floor surface at
        // y = -0.5.
        return FrameCorner{QVector3D(plane, 49.5f - v, u - 35.0f), r.v1 - v, r.u1 - u};
    };
    const FrameCorner corners[4] = {at(r.u1, r.v0), at(r.u0, r.v0), at(r.u0, r.v1), at(r.u1, r.v1)};
    return writeQuad(index, surface, 1, corners);
}

int GameRoom::addQuadPosX(int index, int surface, float plane, int a, int b, int c, int d)
{
    const Inset r = inset(GameRoomLayout::wallRows, a, b, c, d);
    auto at = [&](float u, float v) {
        return FrameCorner{QVector3D(plane, 49.5f - v, 35.0f - u), v - r.v0, u - r.u0};
    };
    const FrameCorner corners[4] = {at(r.u0, r.v0), at(r.u0, r.v1), at(r.u1, r.v1), at(r.u1, r.v0)};
    return writeQuad(index, surface, 2, corners);
}

int GameRoom::addQuadNegZ(int index, int surface, float plane, int a, int b, int c, int d)
{
    const Inset r = inset(GameRoomLayout::wallRows, a, b, c, d);
    auto at = [&](float u, float v) {
        return FrameCorner{QVector3D(35.0f - u, 49.5f - v, plane), v - r.v0, u - r.u0};
    };
    const FrameCorner corners[4] = {at(r.u1, r.v0), at(r.u0, r.v0), at(r.u0, r.v1), at(r.u1, r.v1)};
    return writeQuad(index, surface, 3, corners);
}

int GameRoom::addQuadPosZ(int index, int surface, float plane, int a, int b, int c, int d)
{
    const Inset r = inset(GameRoomLayout::wallRows, a, b, c, d);
    auto at = [&](float u, float v) {
        return FrameCorner{QVector3D(u - 35.0f, 49.5f - v, plane), r.v1 - v, r.u1 - u};
    };
    const FrameCorner corners[4] = {at(r.u0, r.v1), at(r.u1, r.v1), at(r.u1, r.v0), at(r.u0, r.v0)};
    return writeQuad(index, surface, 4, corners);
}

// The side faces of a floor groove span y -1.5 to -0.5 (rows 50 to 51 of a
// wall-type frame); those of a wall groove x or z 35 to 36 (columns 70 to 71).

int GameRoom::addOutlineSidesFloor(int index, const QList<QPoint> &outline)
{
    GameRoomLayout::forEachSideEdge(0, outline, [&](QPoint from, QPoint to) {
        const int u = from.x(), v = from.y(), u2 = to.x(), v2 = to.y();
        // Take an edge in +v at column u. It becomes a +x-facing quad at x = u - 35. Insets 50 and
        // -1 span frame rows 50..51, which is y -0.5 down to -1.5. Insets c = v and d = 70 - v2
        // give z from v2 - 35 back to v - 35.
        if (u2 == u && v2 > v)
            index = addQuadPosX(index, 0, float(u) - 35.0f, 50, -1, v, 70 - v2);
        else if (u2 == u)
            index = addQuadNegX(index, 0, float(u) - 35.0f, 50, -1, 70 - v, v2);
        else if (u2 > u)
            index = addQuadNegZ(index, 0, float(v) - 35.0f, 50, -1, u, 70 - u2);
        else
            index = addQuadPosZ(index, 0, float(v) - 35.0f, 50, -1, 70 - u, u2);
    });
    return index;
}

int GameRoom::addOutlineSidesWallPosX(int index, const QList<QPoint> &outline)
{
    GameRoomLayout::forEachSideEdge(1, outline, [&](QPoint from, QPoint to) {
        const int u = from.x(), v = from.y(), u2 = to.x(), v2 = to.y();
        // On this wall, frame u = 70..71 maps to x 35..36, the groove's depth. The edge's v range
        // becomes the quad's height.
        if (u2 == u && v2 > v)
            index = addQuadPosZ(index, 1, float(u) - 35.0f, v, 50 - v2, -1, 70);
        else if (u2 == u)
            index = addQuadNegZ(index, 1, float(u) - 35.0f, v2, 50 - v, 70, -1);
        else
            index = addQuadUp(index, 1, 49.5f - float(v), u, 70 - u2, -1, 70);
    });
    return index;
}

int GameRoom::addOutlineSidesWallNegX(int index, const QList<QPoint> &outline)
{
    GameRoomLayout::forEachSideEdge(2, outline, [&](QPoint from, QPoint to) {
        const int u = from.x(), v = from.y(), u2 = to.x(), v2 = to.y();
        if (u2 == u && v2 > v)
            index = addQuadNegZ(index, 2, 35.0f - float(u), v, 50 - v2, -1, 70);
        else if (u2 == u)
            index = addQuadPosZ(index, 2, 35.0f - float(u), v2, 50 - v, 70, -1);
        else
            index = addQuadUp(index, 2, 49.5f - float(v), 70 - u2, u, 70, -1);
    });
    return index;
}

int GameRoom::addOutlineSidesWallPosZ(int index, const QList<QPoint> &outline)
{
    GameRoomLayout::forEachSideEdge(3, outline, [&](QPoint from, QPoint to) {
        const int u = from.x(), v = from.y(), u2 = to.x(), v2 = to.y();
        if (u2 == u && v2 > v)
            index = addQuadNegX(index, 3, 35.0f - float(u), v, 50 - v2, -1, 70);
        else if (u2 == u)
            index = addQuadPosX(index, 3, 35.0f - float(u), v2, 50 - v, 70, -1);
        else
            index = addQuadUp(index, 3, 49.5f - float(v), 70, -1, u, 70 - u2);
    });
    return index;
}

int GameRoom::addOutlineSidesWallNegZ(int index, const QList<QPoint> &outline)
{
    GameRoomLayout::forEachSideEdge(4, outline, [&](QPoint from, QPoint to) {
        const int u = from.x(), v = from.y(), u2 = to.x(), v2 = to.y();
        if (u2 == u && v2 > v)
            index = addQuadPosX(index, 4, float(u) - 35.0f, v, 50 - v2, -1, 70);
        else if (u2 == u)
            index = addQuadNegX(index, 4, float(u) - 35.0f, v2, 50 - v, 70, -1);
        else
            index = addQuadUp(index, 4, 49.5f - float(v), -1, 70, 70 - u2, u);
    });
    return index;
}

void GameRoom::updateLight(int surface, const QVector3D &lightPos)
{
    // Surface numbers outside the built arrays are ignored.
    if (surface < 0 || surface >= vertexArrays.size() || surface >= vertexCounts.size())
        return;
    RoomVertex *vertex = vertexArrays[surface];
    const int count = vertexCounts[surface];
    for (int i = 0; i < count; ++i, ++vertex) {
        // Side faces of grooves are lit as if they lay on the plane of the
        // surface that faces the same way.
        QVector3D p = vertex->position;
        // For example, a wall groove's up-facing side at y = 49.5 - 40 = 9.5 is lit as if it lay
        // at y = -0.5. The floor's base quad at -1.5 is left unchanged.
        switch (vertex->faceType) {
        case 0:
            if (p.y() > -0.5f)
                p.setY(-0.5f);
            break;
        case 1:
            if (p.x() < 35.0f)
                p.setX(35.0f);
            break;
        case 2:
            if (p.x() > -35.0f)
                p.setX(-35.0f);
            break;
        case 3:
            if (p.z() < 35.0f)
                p.setZ(35.0f);
            break;
        case 4:
            if (p.z() > -35.0f)
                p.setZ(-35.0f);
            break;
        default:
            break;
        }
        // Projecting the vector to the light onto the vertex's tangent, bitangent and normal gives
        // the light direction in tangent space. The vector is not normalized.
        const QVector3D light = lightPos - p;
        vertex->lightVector = QVector3D(QVector3D::dotProduct(vertex->tangent, light),
                                        QVector3D::dotProduct(vertex->bitangent, light),
                                        QVector3D::dotProduct(vertex->normal, light));
    }
}
