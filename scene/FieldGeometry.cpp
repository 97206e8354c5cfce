/*
 * Builds the meshes of the cylindrical field from its column count: fieldDimensions derives the
 * radii and box half-widths, the two wall strips come from one shared list of corners, and the
 * floor piece, the room and one of two box shapes follow. MeshWriter appends positions and normals
 * to a Mesh and counts them into the part that begin opened last. Normals are written at length
 * 0.025, not 1.
 */
#include "scene/FieldGeometry.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float normalLength = 0.025f;
// Normal components of the chamfers (0.025 / sqrt 2) and corners (0.025 / sqrt 3).
constexpr float chamfer = 0.017677676f;
constexpr float corner = 0.014433751f;

struct Vec3
{
    float x, y, z;
};

class MeshWriter
{
public:
    explicit MeshWriter(Mesh &mesh) : mesh(mesh) {}

    // A part starts at the mesh's current vertex count with a count of 0; the vertices that follow
    // raise that count until the next begin.
    void begin(Primitive primitive) { mesh.parts.append({primitive, mesh.vertexCount(), 0}); }
    void vertex(Vec3 position, Vec3 normal)
    {
        mesh.vertices << position.x << position.y << position.z;
        mesh.normals << normal.x << normal.y << normal.z;
        // The count goes to the last part, so a begin must come before the first vertex of every
        // mesh.
        ++mesh.parts.last().count;
    }
    void vertex(Vec3 position, Vec3 normal, float s, float t)
    {
        vertex(position, normal);
        // Only the room passes texture coordinates, two floats per vertex.
        mesh.texCoords << s << t;
    }
    void polygon(Primitive primitive, Vec3 normal, std::initializer_list<Vec3> corners)
    {
        begin(primitive);
        for (const Vec3 &c : corners)
            vertex(c, normal);
    }
    void quad(Vec3 normal, Vec3 a, Vec3 b, Vec3 c, Vec3 d)
    {
        polygon(Primitive::Quads, normal, {a, b, c, d});
    }
    void triangle(Vec3 normal, Vec3 a, Vec3 b, Vec3 c)
    {
        polygon(Primitive::Triangles, normal, {a, b, c});
    }

private:
    Mesh &mesh;
};

// Corners of the core wall, made by repeated turning so that each carries the
// rounding of the turns before it; the strip closes on corner 0 exactly.
QVector<Vec3> wallCorners(int fieldsizeX, const FieldDimensions &d)
{
    // Each step turns the last corner by 2π/fieldsizeX about the y axis: 24 columns give 15
    // degrees per step, 24 corners and then the closing copy.
    const double angle = 2.0 * pi / double(fieldsizeX);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    QVector<Vec3> corners;
    corners.reserve(fieldsizeX + 1);
    // Corner 0 starts at the wall's radius rw on the z axis, shifted by -h along x.
    Vec3 current{-d.h, 0.0f, d.rw};
    corners.append(current);
    for (int k = 1; k < fieldsizeX; ++k) {
        const float x = float(double(current.x) * c + double(current.z) * s);
        const float z = float(-double(current.x) * s + double(current.z) * c);
        current = {x, 0.0f, z};
        corners.append(current);
    }
    corners.append(corners.first());
    return corners;
}

void buildWall(Mesh &mesh, const QVector<Vec3> &corners, bool inner)
{
    MeshWriter out(mesh);
    const Vec3 normal{0.0f, 0.0f, inner ? -normalLength : normalLength};
    // The inner strip goes bottom then top at each corner and the outer strip top then bottom, so
    // the two strips wind in opposite directions. Both span y from -0.5 to 24.5.
    const float first = inner ? -0.5f : 24.5f;
    const float second = inner ? 24.5f : -0.5f;
    out.begin(Primitive::QuadStrip);
    for (const Vec3 &c : corners) {
        out.vertex({c.x, first, c.z}, normal);
        out.vertex({c.x, second, c.z}, normal);
    }
}

void buildFloorPiece(Mesh &mesh, const FieldDimensions &d)
{
    MeshWriter out(mesh);
    // 0.001 above the room's floor at -0.5, so the two planes never coincide.
    const float y = -0.499f;
    // A trapezoid: its edge at z = 0.4 spans ±0.4 and its edge at z = -0.4 spans ±hb. For 24
    // columns hb ≈ 0.271, so the piece narrows toward -z.
    out.quad({0.0f, normalLength, 0.0f}, {-d.hb, y, -0.4f}, {-0.4f, y, 0.4f}, {0.4f, y, 0.4f},
             {d.hb, y, -0.4f});
}

void buildRoom(Mesh &mesh)
{
    MeshWriter out(mesh);
    const float e = 35.0f;
    const float low = -0.5f;
    const float high = 50.0f;
    const float n = normalLength;
    struct Face
    {
        Vec3 normal;
        Vec3 corners[4];
    };
    // Texture coordinates are the same for every face: each runs 0 to 16.
    const float s[4] = {16, 16, 0, 0};
    const float t[4] = {16, 0, 0, 16};
    // The floor at low and four walls rising to high, each 70 units across, with no ceiling. Every
    // normal points into the room.
    const Face faces[5] = {
        {{0, n, 0}, {{-e, low, -e}, {-e, low, e}, {e, low, e}, {e, low, -e}}},
        {{-n, 0, 0}, {{e, high, -e}, {e, low, -e}, {e, low, e}, {e, high, e}}},
        {{n, 0, 0}, {{-e, high, e}, {-e, low, e}, {-e, low, -e}, {-e, high, -e}}},
        {{0, 0, -n}, {{e, high, e}, {e, low, e}, {-e, low, e}, {-e, high, e}}},
        {{0, 0, n}, {{-e, high, -e}, {-e, low, -e}, {e, low, -e}, {e, high, -e}}},
    };
    for (const Face &face : faces) {
        out.begin(Primitive::Quads);
        for (int i = 0; i < 4; ++i)
            out.vertex(face.corners[i], face.normal, s[i], t[i]);
    }
}

void buildFlatBox(Mesh &mesh, const FieldDimensions &d)
{
    MeshWriter out(mesh);
    const float a = 0.4f;
    const float hb = d.hb;
    const float n = normalLength;
    out.quad({0, 0, n}, {-a, a, a}, {-a, -a, a}, {a, -a, a}, {a, a, a});
    // The back face spans ±hb instead of ±0.4, so the box narrows toward -z like the floor piece.
    out.quad({0, 0, -n}, {-hb, a, -a}, {hb, a, -a}, {hb, -a, -a}, {-hb, -a, -a});
    out.quad({-n, 0, 0}, {-hb, a, -a}, {-hb, -a, -a}, {-a, -a, a}, {-a, a, a});
    out.quad({n, 0, 0}, {a, a, a}, {a, -a, a}, {hb, -a, -a}, {hb, a, -a});
    out.quad({0, n, 0}, {-hb, a, -a}, {-a, a, a}, {a, a, a}, {hb, a, -a});
    out.quad({0, -n, 0}, {-a, -a, a}, {-hb, -a, -a}, {hb, -a, -a}, {a, -a, a});
}

void buildBevelledBox(Mesh &mesh, const FieldDimensions &d)
{
    MeshWriter out(mesh);
    const float a = 0.4f;
    // The main faces lie at ±0.5 (f) and stop at ±0.4 (a); the chamfer quads and corner triangles
    // below fill the gaps between those insets.
    const float f = 0.5f;
    const float h = d.h;
    const float hb = d.hb;
    const float n = normalLength;
    const float c = chamfer;
    const float k = corner;

    // The six main faces.
    out.quad({0, 0, n}, {-a, a, f}, {-a, -a, f}, {a, -a, f}, {a, a, f});
    // The back side narrows the same way as the flat box: back edges at ±hb, and side faces
    // reaching ±h at z = -0.4.
    out.quad({0, 0, -n}, {-hb, a, -f}, {hb, a, -f}, {hb, -a, -f}, {-hb, -a, -f});
    out.quad({-n, 0, 0}, {-h, a, -a}, {-h, -a, -a}, {-f, -a, a}, {-f, a, a});
    out.quad({n, 0, 0}, {f, a, a}, {f, -a, a}, {h, -a, -a}, {h, a, -a});
    out.quad({0, n, 0}, {-hb, f, -a}, {-a, f, a}, {a, f, a}, {hb, f, -a});
    out.quad({0, -n, 0}, {-a, -f, a}, {-hb, -f, -a}, {hb, -f, -a}, {a, -f, a});

    // The twelve chamfers along the edges.
    out.quad({-c, 0, c}, {-f, a, a}, {-f, -a, a}, {-a, -a, f}, {-a, a, f});
    out.quad({c, 0, c}, {a, a, f}, {a, -a, f}, {f, -a, a}, {f, a, a});
    out.quad({0, c, c}, {-a, f, a}, {-a, a, f}, {a, a, f}, {a, f, a});
    out.quad({0, -c, c}, {-a, -a, f}, {-a, -f, a}, {a, -f, a}, {a, -a, f});
    out.quad({-c, 0, -c}, {-hb, a, -f}, {-hb, -a, -f}, {-h, -a, -a}, {-h, a, -a});
    out.quad({c, 0, -c}, {h, a, -a}, {h, -a, -a}, {hb, -a, -f}, {hb, a, -f});
    out.quad({0, c, -c}, {hb, f, -a}, {hb, a, -f}, {-hb, a, -f}, {-hb, f, -a});
    out.quad({0, -c, -c}, {hb, -a, -f}, {hb, -f, -a}, {-hb, -f, -a}, {-hb, -a, -f});
    out.quad({-c, c, 0}, {-hb, f, -a}, {-h, a, -a}, {-f, a, a}, {-a, f, a});
    out.quad({-c, -c, 0}, {-h, -a, -a}, {-hb, -f, -a}, {-a, -f, a}, {-f, -a, a});
    out.quad({c, c, 0}, {a, f, a}, {f, a, a}, {h, a, -a}, {hb, f, -a});
    out.quad({c, -c, 0}, {f, -a, a}, {a, -f, a}, {hb, -f, -a}, {h, -a, -a});

    // The eight corners.
    out.triangle({-k, k, k}, {-a, f, a}, {-f, a, a}, {-a, a, f});
    out.triangle({-k, -k, k}, {-f, -a, a}, {-a, -f, a}, {-a, -a, f});
    out.triangle({k, k, k}, {a, f, a}, {a, a, f}, {f, a, a});
    out.triangle({k, -k, k}, {a, -a, f}, {a, -f, a}, {f, -a, a});
    out.triangle({-k, k, -k}, {-hb, f, -a}, {-hb, a, -f}, {-h, a, -a});
    out.triangle({-k, -k, -k}, {-hb, -a, -f}, {-hb, -f, -a}, {-h, -a, -a});
    out.triangle({k, k, -k}, {hb, f, -a}, {h, a, -a}, {hb, a, -f});
    out.triangle({k, -k, -k}, {h, -a, -a}, {hb, -f, -a}, {hb, -a, -f});
}

} // namespace

bool isValidFieldWidth(int fieldsizeX)
{
    // Only these four widths are accepted; setFieldsizeX ignores any other value.
    return fieldsizeX == 12 || fieldsizeX == 24 || fieldsizeX == 36 || fieldsizeX == 48;
}

FieldDimensions fieldDimensions(int fieldsizeX)
{
    FieldDimensions d;
    // With fewer than three columns there is no polygon to build, so a default FieldDimensions is
    // returned.
    if (fieldsizeX < 3)
        return d;
    // r is the radius whose circumference equals the column count, so each column is one unit wide
    // at that radius. For 24 columns r ≈ 3.820 and h = tan(7.5°) × 2.820 ≈ 0.371.
    const double r = double(fieldsizeX) / (2.0 * pi);
    const double h = std::tan(pi / double(fieldsizeX)) * (r - 1.0);
    d.r = float(r);
    d.h = float(h);
    d.hb = float(h - 0.1);
    // For 24 columns this gives hb ≈ 0.271 and rw ≈ 2.819.
    d.rw = float(r - 1.001);
    return d;
}

FieldGeometry buildFieldGeometry(int fieldsizeX, int quality)
{
    FieldGeometry geometry;
    // Below three columns the geometry is returned empty, with default dimensions and no meshes.
    if (fieldsizeX < 3)
        return geometry;
    const FieldDimensions d = fieldDimensions(fieldsizeX);
    geometry.dimensions = d;
    const QVector<Vec3> corners = wallCorners(fieldsizeX, d);
    buildWall(geometry.innerWall, corners, true);
    buildWall(geometry.outerWall, corners, false);
    buildFloorPiece(geometry.floorPiece, d);
    buildRoom(geometry.room);
    // A quality below 1 selects the box made of six quads; any higher quality selects the bevelled
    // box with chamfers and corners.
    if (quality < 1)
        buildFlatBox(geometry.box, d);
    else
        buildBevelledBox(geometry.box, d);
    return geometry;
}
