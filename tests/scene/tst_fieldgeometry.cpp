// The field objects as arrays: sizes for each field width, the wall strips,
// the box of each quality, and that every face is wound the way its normal
// points and the box is closed (back faces are culled, so a face wound
// the wrong way or a gap shows as a hole).

#include "scene/FieldGeometry.h"

#include <QMap>
#include <QTest>

#include <cmath>

namespace {

// Coordinates of a vertex or a normal. operator< orders by x, then y, then z, so a pair of Points
// can key the QMap in boxIsClosed. Both comparisons are exact, so two corners count as one only
// when the builder produced identical floats.
struct Point
{
    float x, y, z;
    bool operator<(const Point &o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
    bool operator==(const Point &o) const { return x == o.x && y == o.y && z == o.z; }
};

// Vertices lie flat in one array, three floats each, so vertex 2 is read from indices 6, 7 and 8.
Point vertexAt(const Mesh &mesh, int i)
{
    return {mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2]};
}

// Normals use the same layout, one per vertex, so normal i belongs to vertex i.
Point normalAt(const Mesh &mesh, int i)
{
    return {mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]};
}

// Newell's normal of a polygon: points to where its corners run counter-clockwise.
Point polygonNormal(const Mesh &mesh, const MeshPart &part)
{
    // The sum runs over every edge from corner k to corner k+1; the modulo adds the closing edge
    // back to the first corner. The square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives n.z = 0 + 0 +
    // 2 + 0 = 2, twice its area, pointing along +z.
    Point n{0, 0, 0};
    for (int k = 0; k < part.count; ++k) {
        const Point a = vertexAt(mesh, part.first + k);
        const Point b = vertexAt(mesh, part.first + (k + 1) % part.count);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Treats each part as one polygon. Every per-vertex normal must be 0.025 long and lie on the
// Newell normal's side, so the corners run counter-clockwise seen from where the normal points.
void checkWindingAndNormals(const Mesh &mesh)
{
    for (const MeshPart &part : mesh.parts) {
        // A strip's corners zigzag between its two long edges instead of running round one
        // polygon, so the Newell sum would describe no face; strips are refused here.
        QVERIFY(part.primitive != Primitive::QuadStrip);
        const Point geometric = polygonNormal(mesh, part);
        for (int k = 0; k < part.count; ++k) {
            const Point n = normalAt(mesh, part.first + k);
            QVERIFY2(std::fabs(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) - 0.025f) < 1e-6f,
                     "normal is not 0.025 long");
            // Only the sign of the dot product matters, since the Newell normal is not scaled to
            // unit length.
            const float agreement = n.x * geometric.x + n.y * geometric.y + n.z * geometric.z;
            QVERIFY2(agreement > 0.0f,
                     qPrintable(QStringLiteral("face at vertex %1 is wound against its normal")
                                    .arg(part.first)));
        }
    }
}

} // namespace

class TestFieldGeometry : public QObject
{
    Q_OBJECT

private slots:
    // In each row r is n divided by 2π (12 / 6.2832 ≈ 1.909859), hb is h less 0.1, and rw is r
    // less 1.001.
    void dimensions_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("h");
        QTest::addColumn<float>("hb");
        QTest::addColumn<float>("rw");
        QTest::newRow("12") << 12 << 1.909859f << 0.2437961f << 0.1437961f << 0.9088593f;
        QTest::newRow("24") << 24 << 3.819719f << 0.371223f << 0.271223f << 2.818719f;
        QTest::newRow("48") << 48 << 7.639437f << 0.4351717f << 0.3351717f << 6.638437f;
    }
    void dimensions()
    {
        QFETCH(int, n);
        QFETCH(float, r);
        QFETCH(float, h);
        QFETCH(float, hb);
        QFETCH(float, rw);
        const FieldDimensions d = buildFieldGeometry(n, 1).dimensions;
        QVERIFY(qAbs(d.r - r) < 1e-5f);
        QVERIFY(qAbs(d.h - h) < 1e-5f);
        QVERIFY(qAbs(d.hb - hb) < 1e-5f);
        QVERIFY(qAbs(d.rw - rw) < 1e-5f);
    }

    void walls_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("stripVertices");
        // Two strip vertices per column, plus the first pair again to close the ring: 2 × 12 + 2 =
        // 26.
        QTest::newRow("12") << 12 << 26;
        QTest::newRow("24") << 24 << 50;
        QTest::newRow("36") << 36 << 74;
        QTest::newRow("48") << 48 << 98;
    }
    void walls()
    {
        QFETCH(int, n);
        QFETCH(int, stripVertices);
        const FieldGeometry g = buildFieldGeometry(n, 0);
        for (const Mesh *wall : {&g.innerWall, &g.outerWall}) {
            QCOMPARE(wall->vertexCount(), stripVertices);
            QCOMPARE(wall->parts.size(), 1);
            QCOMPARE(wall->parts[0].primitive, Primitive::QuadStrip);
            QCOMPARE(wall->parts[0].count, stripVertices);
            QVERIFY(wall->texCoords.isEmpty());
            // Every corner lies on the wall's radius, and the strip closes on
            // corner 0 exactly.
            const float radius = std::hypot(g.dimensions.h, g.dimensions.rw);
            // For 12 columns that radius is hypot(0.2437961, 0.9088593) ≈ 0.941, the first
            // corner's distance from the y axis.
            for (int i = 0; i < stripVertices; ++i) {
                const Point p = vertexAt(*wall, i);
                QVERIFY(qAbs(std::hypot(p.x, p.z) - radius) < 1e-4f);
            }
            // The closing pair must repeat corners 0 and 1 exactly, so the strip's last quad ends
            // where its first begins.
            QCOMPARE(vertexAt(*wall, stripVertices - 2), vertexAt(*wall, 0));
            QCOMPARE(vertexAt(*wall, stripVertices - 1), vertexAt(*wall, 1));
        }
        // Inner: bottom first, normal towards the axis; outer: top first, outwards.
        QCOMPARE(vertexAt(g.innerWall, 0).y, -0.5f);
        // The two walls list each column's corners in opposite order, bottom then top for the
        // inner and top then bottom for the outer, which turns their quads to face opposite ways.
        QCOMPARE(vertexAt(g.innerWall, 1).y, 24.5f);
        QCOMPARE(normalAt(g.innerWall, 0), (Point{0, 0, -0.025f}));
        QCOMPARE(vertexAt(g.outerWall, 0).y, 24.5f);
        QCOMPARE(vertexAt(g.outerWall, 1).y, -0.5f);
        QCOMPARE(normalAt(g.outerWall, 5), (Point{0, 0, 0.025f}));
    }

    // Inner-wall vertices 0 and 2 are the bottom corners of the strip's first two edges. Corner 0
    // sits at (−h, rw) from the 12-column row above; corner 2 lies near (+h, rw) on the same
    // radius, since 0.243296² + 0.9089932² ≈ 0.885462.
    void firstWallCornersOf12()
    {
        const FieldGeometry g = buildFieldGeometry(12, 0);
        const Point c0 = vertexAt(g.innerWall, 0);
        const Point c1 = vertexAt(g.innerWall, 2);
        QVERIFY(qAbs(c0.x + 0.2437961f) < 1e-6f && qAbs(c0.z - 0.9088593f) < 1e-6f);
        QVERIFY(qAbs(c1.x - 0.243296f) < 1e-6f && qAbs(c1.z - 0.9089932f) < 1e-6f);
    }

    void box_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("quads");
        QTest::addColumn<int>("triangles");
        QTest::addColumn<float>("outerZ");
        // Quality 0 and below gives six quads with the outer face at z 0.4. Quality 1 and above
        // gives 18 quads and 8 corner triangles reaching z 0.5, so 4 × 18 + 3 × 8 = 96 vertices.
        QTest::newRow("12, low") << 12 << 0 << 6 << 0 << 0.4f;
        QTest::newRow("12, normal") << 12 << 1 << 18 << 8 << 0.5f;
        QTest::newRow("48, high") << 48 << 2 << 18 << 8 << 0.5f;
        QTest::newRow("48, low") << 48 << 0 << 6 << 0 << 0.4f;
        QTest::newRow("negative quality is low") << 24 << -1 << 6 << 0 << 0.4f;
        QTest::newRow("quality above high is bevelled") << 24 << 7 << 18 << 8 << 0.5f;
    }
    void box()
    {
        QFETCH(int, n);
        QFETCH(int, quality);
        QFETCH(int, quads);
        QFETCH(int, triangles);
        QFETCH(float, outerZ);
        const Mesh box = buildFieldGeometry(n, quality).box;
        QCOMPARE(box.vertexCount(), 4 * quads + 3 * triangles);
        QCOMPARE(boxQuadVertices(quality), 4 * quads);
        QCOMPARE(boxTriangleVertices(quality), 3 * triangles);
        // Quads first, then the corner triangles: the buffer form draws the
        // two as index ranges.
        for (int i = 0; i < box.parts.size(); ++i) {
            // Quad part i starts at vertex 4i and triangle part j at 4 × quads + 3j, so with 18
            // quads the first triangle starts at vertex 72.
            const bool quad = i < quads;
            QCOMPARE(box.parts[i].primitive, quad ? Primitive::Quads : Primitive::Triangles);
            QCOMPARE(box.parts[i].first, quad ? 4 * i : 4 * quads + 3 * (i - quads));
        }
        // The largest z over all vertices must equal outerZ exactly; -1 lies below every expected
        // value.
        float maxZ = -1;
        for (int i = 0; i < box.vertexCount(); ++i)
            maxZ = std::max(maxZ, vertexAt(box, i).z);
        QCOMPARE(maxZ, outerZ);
        checkWindingAndNormals(box);
    }

    // Every edge of the box is shared by exactly two faces running opposite
    // ways: no gap and no face turned inside out.
    void boxIsClosed_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("quality");
        QTest::newRow("12, flat") << 12 << 0;
        QTest::newRow("12, bevelled") << 12 << 1;
        QTest::newRow("48, bevelled") << 48 << 2;
    }
    // Counts each directed edge a→b of every face. Two faces sharing corners p and q give (p,q)
    // and (q,p). A face turned over yields (p,q) twice, and a gap leaves the reverse missing,
    // which value() reports as 0.
    void boxIsClosed()
    {
        QFETCH(int, n);
        QFETCH(int, quality);
        const Mesh box = buildFieldGeometry(n, quality).box;
        QMap<QPair<Point, Point>, int> edges;
        for (const MeshPart &part : box.parts) {
            for (int k = 0; k < part.count; ++k)
                ++edges[{vertexAt(box, part.first + k),
                         vertexAt(box, part.first + (k + 1) % part.count)}];
        }
        for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
            QCOMPARE(it.value(), 1);
            QCOMPARE(edges.value({it.key().second, it.key().first}), 1);
        }
    }

    void floorPieceAndRoom()
    {
        const FieldGeometry g = buildFieldGeometry(36, 1);
        // The floor piece's four corners lie at y −0.499, just above the walls' lower edge at
        // −0.5.
        QCOMPARE(g.floorPiece.vertexCount(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(vertexAt(g.floorPiece, i).y, -0.499f);
        checkWindingAndNormals(g.floorPiece);

        QCOMPARE(g.room.vertexCount(), 20);
        QCOMPARE(g.room.texCoords.size(), 40);
        QCOMPARE(g.room.parts.size(), 5);
        checkWindingAndNormals(g.room);
        // Every face runs its texture 0 to 16 and faces into the room.
        for (int i = 0; i < 20; ++i) {
            const Point p = vertexAt(g.room, i);
            const Point n = normalAt(g.room, i);
            // The vector from (0, 24.75, 0) to each corner must point against that corner's
            // normal, so every normal faces back towards that point.
            QVERIFY(n.x * p.x + n.y * (p.y - 24.75f) + n.z * p.z < 0);
        }
        QCOMPARE(g.room.texCoords.mid(0, 8), (QVector<float>{16, 16, 16, 0, 0, 0, 0, 16}));
    }

    void refusedWidths()
    {
        QVERIFY(isValidFieldWidth(12) && isValidFieldWidth(24) && isValidFieldWidth(36) &&
                isValidFieldWidth(48));
        for (int n : {-12, 0, 1, 11, 13, 25, 60, 96})
            QVERIFY2(!isValidFieldWidth(n), qPrintable(QString::number(n)));
        // No cylinder below three columns: nothing to draw, nothing divided by zero.
        const FieldGeometry g = buildFieldGeometry(0, 1);
        QCOMPARE(g.box.vertexCount(), 0);
        QCOMPARE(g.innerWall.vertexCount(), 0);
    }
};

QTEST_MAIN(TestFieldGeometry)
#include "tst_fieldgeometry.moc"
