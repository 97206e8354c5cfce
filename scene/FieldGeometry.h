#ifndef BRIKWERK_SCENE_FIELDGEOMETRY_H
#define BRIKWERK_SCENE_FIELDGEOMETRY_H

#include <QVector>

// The five field objects as plain arrays, built without GL so that the
// display-list form and the buffer form are filled from the same numbers.
//
// The field's axis is y; rows run upwards (row k spans k - 0.5 .. k + 0.5).
// The box and the floor piece are modelled around a cell's origin with +z
// pointing away from the axis. Every normal is 0.025 long: the camera scales
// by 0.025, which makes them unit normals in eye space (GL_NORMALIZE stays off).

enum class Primitive
{
    Quads,
    QuadStrip,
    Triangles
};

// A run of vertices drawn as one primitive (one glBegin/glEnd in a list).
struct MeshPart
{
    Primitive primitive;
    int first;
    int count;
};

struct Mesh
{
    QVector<float> vertices;  // 3 floats per vertex, in drawing order
    QVector<float> normals;   // 3 floats per vertex
    QVector<float> texCoords; // 2 floats per vertex; the room only
    QVector<MeshPart> parts;

    int vertexCount() const { return int(vertices.size() / 3); }
};

// Derived sizes of a field of N columns, computed in double, stored as float.
struct FieldDimensions
{
    float r = 0;  // N / 2pi: each column is 1 unit wide at radius r
    float h = 0;  // half width of a column at radius r - 1
    float hb = 0; // h - 0.1
    float rw = 0; // r - 1.001: the core wall, just inside the blocks
};

struct FieldGeometry
{
    FieldDimensions dimensions;
    // The box: quads first (6, or 18 when bevelled), then 8 corner triangles
    // when bevelled.
    Mesh box;
    Mesh innerWall;
    Mesh outerWall;
    Mesh floorPiece;
    Mesh room;
};

// Vertices of the box's quads and of its corner triangles for a quality.
constexpr int boxQuadVertices(int quality)
{
    return quality < 1 ? 24 : 72;
}
constexpr int boxTriangleVertices(int quality)
{
    return quality < 1 ? 0 : 24;
}

// The widths a game can have: 12 columns for each of one to four players.
bool isValidFieldWidth(int fieldsizeX);

FieldDimensions fieldDimensions(int fieldsizeX);

// Quality 0 gives the flat box, anything higher the bevelled one. A width
// below 3 has no cylinder and gives empty objects.
FieldGeometry buildFieldGeometry(int fieldsizeX, int quality);

#endif
