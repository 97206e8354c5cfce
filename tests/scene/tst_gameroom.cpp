// The room mesh: what the quad and side-face builders write, the light
// vectors, and the finished room read back vertex by vertex.

#include "RoomTestSupport.h"
#include "scene/GameRoom.h"
#include "scene/GameRoomLayout.h"

#include <QTest>

#include <cmath>

using namespace RoomTest;

namespace {

using QuadBuilder = int (GameRoom::*)(int, int, float, int, int, int, int);
using SidesBuilder = int (GameRoom::*)(int, const QList<QPoint> &);

// Tests how GameRoom builds its room mesh: each quad builder writes four vertices at a given index
// and returns the next free index, and each outline side builder turns a groove outline into one
// side quad per usable edge. updateLight then fills each vertex's light vector in that vertex's
// tangent frame. The two tables map a face type (0 up, 1 -x, 2 +x, 3 -z, 4 +z) to its quad
// builder, and a surface (0 floor, 1 wall x = +35, 2 wall x = -35, 3 wall z = +35, 4 wall z = -35)
// to its side builder, so data rows pick builders by number. A surface's own facing carries the
// surface's number, so the wall at x = +35 faces -x. Later tests read a freshly built GameRoom
// back and compare it with GameRoomLayout, using cellsInside and toFrame from the support header.
const QuadBuilder quadBuilderOf[5] = {&GameRoom::addQuadUp, &GameRoom::addQuadNegX,
                                      &GameRoom::addQuadPosX, &GameRoom::addQuadNegZ,
                                      &GameRoom::addQuadPosZ};
const SidesBuilder sidesBuilderOf[5] = {
    &GameRoom::addOutlineSidesFloor, &GameRoom::addOutlineSidesWallPosX,
    &GameRoom::addOutlineSidesWallNegX, &GameRoom::addOutlineSidesWallPosZ,
    &GameRoom::addOutlineSidesWallNegZ};

// A 4 by 4 cell outline spanning u 10..14 and v 20..24. On the floor this order makes every side
// face look into the groove.
const QList<QPoint> square{{10, 20}, {10, 24}, {14, 24}, {14, 20}};

// Takes the list by value, so reversing it never touches the shared square constant.
QList<QPoint> reversed(QList<QPoint> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

bool fuzzyEqual(const QVector3D &a, const QVector3D &b)
{
    // The tolerance absorbs rounding from normalizing cross products, where exact QCOMPARE would
    // fail.
    return (a - b).length() < 1e-4f;
}

// The quad of vertices first..first+3 is planar, its corners are wound
// counter-clockwise seen from where its normal points, and they share one
// frame and face type.
void checkQuad(const RoomVertex *quad)
{
    // The first vertex's normal is the reference; every other corner must match it exactly.
    const QVector3D n = quad[0].normal;
    // The triangle 0,1,2 must turn counter-clockwise around the normal. A zero cross product means
    // collinear corners, which would make the normalized comparison meaningless, so it is rejected
    // first.
    const QVector3D winding = QVector3D::crossProduct(quad[1].position - quad[0].position,
                                                      quad[2].position - quad[0].position);
    QVERIFY2(winding.length() > 0, "degenerate quad");
    QVERIFY(fuzzyEqual(winding.normalized(), n));
    // The second triangle 2,3,0 is checked too, so a quad with a twisted fourth corner fails even
    // when its first triangle is right.
    const QVector3D windingOther = QVector3D::crossProduct(quad[3].position - quad[2].position,
                                                           quad[0].position - quad[2].position);
    QVERIFY(fuzzyEqual(windingOther.normalized(), n));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(quad[i].faceType >= 0 && quad[i].faceType <= 4);
        QCOMPARE(quad[i].faceType, quad[0].faceType);
        QCOMPARE(quad[i].normal, n);
        // Each corner must lie in the plane through corner 0 with normal n, which proves the quad
        // is flat.
        QVERIFY(std::fabs(QVector3D::dotProduct(quad[i].position - quad[0].position, n)) < 1e-4f);
    }
}

} // namespace

class TestGameRoom : public QObject
{
    Q_OBJECT

private slots:
    void quadBuilders_data()
    {
        QTest::addColumn<int>("builder");
        QTest::addColumn<float>("plane");
        QTest::addColumn<QList<int>>("insets");
        QTest::addColumn<QList<QVector3D>>("positions");
        QTest::addColumn<QList<QPointF>>("texCoords");

        // In each row the plane argument is the fixed coordinate. The -z row trims the whole-wall
        // extent (y -0.5..49.5, ±35 across) by 1 at the top, 2 at the bottom, and 3 and 4 at the
        // ends, giving y 48.5 and 1.5 and x -32 and 31.
        QTest::newRow("up, whole floor at the groove bottoms")
            << 0 << -1.5f << QList<int>{0, 0, 0, 0}
            << QList<QVector3D>{{-35, -1.5, -35}, {-35, -1.5, 35}, {35, -1.5, 35}, {35, -1.5, -35}}
            << QList<QPointF>{{0, 70}, {0, 0}, {70, 0}, {70, 70}};
        QTest::newRow("-x, whole wall at x = 36")
            << 1 << 36.0f << QList<int>{0, 0, 0, 0}
            << QList<QVector3D>{{36, 49.5, 35}, {36, 49.5, -35}, {36, -0.5, -35}, {36, -0.5, 35}}
            << QList<QPointF>{{50, 0}, {50, 70}, {0, 70}, {0, 0}};
        QTest::newRow("+x, whole wall at x = -36")
            << 2 << -36.0f << QList<int>{0, 0, 0, 0}
            << QList<QVector3D>{{-36, 49.5, 35},
                                {-36, -0.5, 35},
                                {-36, -0.5, -35},
                                {-36, 49.5, -35}}
            << QList<QPointF>{{0, 0}, {50, 0}, {50, 70}, {0, 70}};
        // Texture coordinates run in world units, so here s spans the height 48.5 - 1.5 = 47 and t
        // spans the width 31 - (-32) = 63.
        QTest::newRow("-z, inset 1 2 3 4")
            << 3 << 36.0f << QList<int>{1, 2, 3, 4}
            << QList<QVector3D>{{-32, 48.5, 36}, {31, 48.5, 36}, {31, 1.5, 36}, {-32, 1.5, 36}}
            << QList<QPointF>{{0, 63}, {0, 0}, {47, 0}, {47, 63}};
        QTest::newRow("+z, inset 3 5 11 17")
            << 4 << -35.0f << QList<int>{3, 5, 11, 17}
            << QList<QVector3D>{{-18, 4.5, -35}, {24, 4.5, -35}, {24, 46.5, -35}, {-18, 46.5, -35}}
            << QList<QPointF>{{0, 42}, {0, 0}, {42, 0}, {42, 42}};
    }
    void quadBuilders()
    {
        QFETCH(int, builder);
        QFETCH(float, plane);
        QFETCH(QList<int>, insets);
        QFETCH(QList<QVector3D>, positions);
        QFETCH(QList<QPointF>, texCoords);

        GameRoom room;
        // Writing at index 8 rather than 0 checks that the builder honours its start index.
        const int index = 8;
        // The vertex just past the quad is read before the call, so any write beyond the four
        // vertices shows at the end.
        const QVector3D untouched = room.vertexArrays[builder][index + 4].position;
        // The second argument selects the vertex array; it matches the face type here, so the quad
        // lands in vertexArrays[builder].
        QCOMPARE((room.*quadBuilderOf[builder])(index, builder, plane, insets[0], insets[1],
                                                insets[2], insets[3]),
                 index + 4);
        const RoomVertex *quad = room.vertexArrays[builder] + index;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(quad[i].position, positions[i]);
            QCOMPARE(quad[i].texCoord[0], float(texCoords[i].x()));
            QCOMPARE(quad[i].texCoord[1], float(texCoords[i].y()));
        }
        checkQuad(quad);
        QCOMPARE(room.vertexArrays[builder][index + 4].position, untouched);
    }

    void faceFrames_data()
    {
        QTest::addColumn<int>("builder");
        QTest::addColumn<QVector3D>("normal");
        QTest::addColumn<QVector3D>("tangent");
        QTest::addColumn<QVector3D>("bitangent");
        QTest::newRow("up") << 0 << QVector3D(0, 1, 0) << QVector3D(1, 0, 0) << QVector3D(0, 0, 1);
        QTest::newRow("-x") << 1 << QVector3D(-1, 0, 0) << QVector3D(0, 1, 0) << QVector3D(0, 0, 1);
        QTest::newRow("+x") << 2 << QVector3D(1, 0, 0) << QVector3D(0, -1, 0) << QVector3D(0, 0, 1);
        QTest::newRow("-z") << 3 << QVector3D(0, 0, -1) << QVector3D(0, -1, 0)
                            << QVector3D(1, 0, 0);
        QTest::newRow("+z") << 4 << QVector3D(0, 0, 1) << QVector3D(0, 1, 0) << QVector3D(1, 0, 0);
    }
    void faceFrames()
    {
        QFETCH(int, builder);
        QFETCH(QVector3D, normal);
        QFETCH(QVector3D, tangent);
        QFETCH(QVector3D, bitangent);
        GameRoom room;
        (room.*quadBuilderOf[builder])(0, builder, 0.0f, 5, 6, 7, 8);
        const RoomVertex *quad = room.vertexArrays[builder];
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(quad[i].faceType, builder);
            QCOMPARE(quad[i].normal, normal);
            // scaledNormal is expected to be the unit normal times 0.025.
            QCOMPARE(quad[i].scaledNormal, normal * 0.025f);
            QCOMPARE(quad[i].tangent, tangent);
            QCOMPARE(quad[i].bitangent, bitangent);
        }
        // s grows along the tangent and t falls along the bitangent.
        const QVector3D along = quad[2].position - quad[0].position;
        const float ds = quad[2].texCoord[0] - quad[0].texCoord[0];
        const float dt = quad[2].texCoord[1] - quad[0].texCoord[1];
        QCOMPARE(QVector3D::dotProduct(along, tangent), ds);
        QCOMPARE(QVector3D::dotProduct(along, bitangent), -dt);
    }

    void outlineSides_data()
    {
        QTest::addColumn<int>("surface");
        QTest::addColumn<QList<QPoint>>("outline");
        QTest::addColumn<int>("faces");
        QTest::addColumn<bool>("intoGroove");

        // The floor closes its outline, so all four square edges give faces. A wall walk drops the
        // closing edge and every edge running in -u.
        QTest::newRow("floor, square") << 0 << square << 4 << true;
        QTest::newRow("floor, square reversed") << 0 << reversed(square) << 4 << false;
        // The empty first name keeps walls[s] aligned with surface index s.
        const char *walls[] = {"", "x = +35", "x = -35", "z = +35", "z = -35"};
        for (int s = 1; s <= 4; ++s) {
            // The square's wall edges are (0,4), (4,0) and (0,-4), so three faces remain.
            // Reversed, the edges are (0,4), (-4,0) and (0,-4); the -u edge goes, leaving two.
            QTest::addRow("wall %s, square", walls[s]) << s << square << 3 << true;
            QTest::addRow("wall %s, square reversed", walls[s])
                << s << reversed(square) << 2 << false;
        }
        QTest::newRow("floor, no point") << 0 << QList<QPoint>{} << 0 << true;
        QTest::newRow("floor, one point") << 0 << QList<QPoint>{{3, 4}} << 0 << true;
        QTest::newRow("wall, one point") << 2 << QList<QPoint>{{3, 40}} << 0 << true;
        // Both walks of a two-point outline: faces back to back on the floor,
        // one face on a wall.
        QTest::newRow("floor, two points along v")
            << 0 << QList<QPoint>{{3, 4}, {3, 6}} << 2 << true;
        QTest::newRow("wall, two points along v")
            << 3 << QList<QPoint>{{3, 40}, {3, 42}} << 1 << true;
        // The edges are diagonal (2,2), zero (0,0) and, closing, diagonal (-2,-2). None is
        // axis-aligned, so no face is built.
        QTest::newRow("floor, diagonal and zero edges")
            << 0 << QList<QPoint>{{3, 4}, {5, 6}, {5, 6}} << 0 << true;
    }
    void outlineSides()
    {
        QFETCH(int, surface);
        QFETCH(QList<QPoint>, outline);
        QFETCH(int, faces);
        QFETCH(bool, intoGroove);

        GameRoom room;
        const int index = 8;
        // The return value is the next free index, so it counts the faces: 8 + 4 * faces.
        QCOMPARE((room.*sidesBuilderOf[surface])(index, outline), index + 4 * faces);

        // The edges that yield faces, in order.
        QList<QPair<QPoint, QPoint>> edges;
        const int n = int(outline.size());
        for (int i = 0; i + 1 < n; ++i)
            edges.append({outline[i], outline[i + 1]});
        // Only the floor gets the closing edge from the last point back to the first.
        if (surface == 0 && n > 0)
            edges.append({outline[n - 1], outline[0]});
        edges.erase(std::remove_if(edges.begin(), edges.end(),
                                   [surface](const QPair<QPoint, QPoint> &e) {
                                       const QPoint d = e.second - e.first;
                                       // Exactly one of dx and dy must be zero, which rejects both
                                       // diagonal and zero-length edges.
                                       const bool axis = (d.x() == 0) != (d.y() == 0);
                                       // On walls, edges stepping toward -u produce no face.
                                       return !axis || (surface != 0 && d.x() < 0);
                                   }),
                    edges.end());
        // This proves the builder skipped exactly the edges the filter skipped, so faces and edges
        // pair up by order in the loop below.
        QCOMPARE(int(edges.size()), faces);

        const QSet<QPoint> groove = cellsInside(outline);
        for (int f = 0; f < faces; ++f) {
            const RoomVertex *quad = room.vertexArrays[surface] + index + 4 * f;
            checkQuad(quad);
            // The face stands on its edge over the whole depth.
            QSet<QPair<int, int>> corners;
            for (int i = 0; i < 4; ++i) {
                const FramePoint p = toFrame(surface, quad[i].position);
                // Every corner sits at one end of the groove's depth, so the face spans the full
                // groove wall.
                QVERIFY(near(p.depth, 0) || near(p.depth, 1));
                corners.insert({qRound(p.u), qRound(p.v)});
                QVERIFY(near(p.u, qRound(p.u)) && near(p.v, qRound(p.v)));
            }
            const QSet<QPair<int, int>> edgeEnds{{edges[f].first.x(), edges[f].first.y()},
                                                 {edges[f].second.x(), edges[f].second.y()}};
            // The four corners collapse to two distinct (u, v) points, the edge's endpoints,
            // because the face is upright over that edge.
            QCOMPARE(corners, edgeEnds);
            // It looks into the groove (or out of it, for a reversed walk).
            if (groove.isEmpty())
                continue;
            QVector3D centre;
            for (int i = 0; i < 4; ++i)
                centre += quad[i].position / 4.0f;
            // Stepping a quarter unit off the face centre along its normal lands inside the
            // neighbouring cell rather than on the edge, and flooring u and v names that cell.
            const FramePoint ahead = toFrame(surface, centre + 0.25f * quad[0].normal);
            const QPoint cell(int(std::floor(ahead.u)), int(std::floor(ahead.v)));
            QCOMPARE(groove.contains(cell), intoGroove);
        }
    }

    void floorSquareFaces()
    {
        // The floor's square, face by face: the plane of each face and the
        // way it looks; reversed, the same planes look the other way.
        GameRoom room;
        // Four faces at index 0 end at 16.
        QCOMPARE(room.addOutlineSidesFloor(0, square), 16);
        const RoomVertex *v = room.vertexArrays[0];
        // The square's u 10..14 and v 20..24 lie at x -25..-21 and z -15..-11. Its edges give, in
        // order, a +x face at x = -25, a -z face at z = -11, a -x face at x = -21 and, closing, a
        // +z face at z = -15, each looking inward.
        const int types[4] = {2, 3, 1, 4};
        const QVector3D points[4] = {{-25, -1, 0}, {0, -1, -11}, {-21, -1, 0}, {0, -1, -15}};
        for (int f = 0; f < 4; ++f) {
            QCOMPARE(v[4 * f].faceType, types[f]);
            for (int i = 0; i < 4; ++i) {
                const QVector3D p = v[4 * f + i].position;
                // Side faces run only between the groove bottom at y = -1.5 and the floor level at
                // y = -0.5.
                QVERIFY(p.y() == -1.5f || p.y() == -0.5f);
                if (types[f] <= 2)
                    QCOMPARE(p.x(), points[f].x());
                else
                    QCOMPARE(p.z(), points[f].z());
            }
        }
        // The reversed walk overwrites the same sixteen vertices, with each plane now looking
        // outward.
        QCOMPARE(room.addOutlineSidesFloor(0, reversed(square)), 16);
        const int reversedTypes[4] = {2, 4, 1, 3}; // x = -21, z = -11, x = -25, z = -15
        const float reversedPlanes[4] = {-21, -11, -25, -15};
        for (int f = 0; f < 4; ++f) {
            QCOMPARE(v[4 * f].faceType, reversedTypes[f]);
            const QVector3D p = v[4 * f].position;
            QCOMPARE(reversedTypes[f] <= 2 ? p.x() : p.z(), reversedPlanes[f]);
        }
    }

    void updateLight_data()
    {
        QTest::addColumn<int>("faceType");
        QTest::addColumn<QVector3D>("position");
        QTest::addColumn<QVector3D>("light");
        QTest::addColumn<QVector3D>("lightVector");

        // Each expected vector is (T·d, B·d, N·d), with d the light minus the position. For the
        // floor bottom, d = (95, 201.5, 285) with T = x, B = z and N = y, giving (95, 285, 201.5).
        const QVector3D light(100, 200, 300);
        QTest::newRow("floor bottom keeps its place")
            << 0 << QVector3D(5, -1.5, 15) << light << QVector3D(95, 285, 201.5);
        // Here the position's x is taken as 35, so d = (65, 160.5, 295). The -x frame (T = +y, B =
        // +z, N = -x) gives (160.5, 295, -65).
        QTest::newRow("-x face in front of x = 35 is taken at x = 35")
            << 1 << QVector3D(30, 39.5, 5) << light << QVector3D(160.5, 295, -65);
        QTest::newRow("upward face of a wall groove is taken at y = -0.5")
            << 0 << QVector3D(-30, 25.5, 35.5) << light << QVector3D(130, 264.5, 200.5);
        QTest::newRow("+x face in front of x = -35")
            << 2 << QVector3D(-20, 10, 0) << light << QVector3D(-190, 300, 135);
        // The z of 36 lies behind z = 35, so it is used as is: d = (100, 200, 264), which gives
        // (-200, 100, -264).
        QTest::newRow("-z face behind z = 35 keeps its place")
            << 3 << QVector3D(0, 0, 36) << light << QVector3D(-200, 100, -264);
        QTest::newRow("+z face in front of z = -35")
            << 4 << QVector3D(5, 10, -30) << light << QVector3D(190, 95, 335);
    }
    void updateLight()
    {
        QFETCH(int, faceType);
        QFETCH(QVector3D, position);
        QFETCH(QVector3D, light);
        QFETCH(QVector3D, lightVector);

        GameRoom room;
        // A quad of the wanted face type on the floor's array, one corner moved.
        (room.*quadBuilderOf[faceType])(0, 0, 0.0f, 0, 0, 0, 0);
        RoomVertex &vertex = room.vertexArrays[0][0];
        vertex.position = position;
        // Builders leave the light vector zero, so the later comparison proves updateLight wrote
        // it.
        QCOMPARE(vertex.lightVector, QVector3D());
        room.updateLight(0, light);
        QCOMPARE(vertex.lightVector, lightVector);
        // Any move of the position happens only in the calculation; the stored vertex is left
        // unchanged.
        QCOMPARE(vertex.position, position);
    }

    void updateLightOtherSurfaces()
    {
        GameRoom room;
        const QVector3D light(1, 2, 3);
        // Surface indices outside 0..surfaceCount-1 must change nothing, as must surface 2 for any
        // other surface.
        room.updateLight(-1, light);
        room.updateLight(GameRoom::surfaceCount, light);
        room.updateLight(2, light);
        for (int s = 0; s < GameRoom::surfaceCount; ++s) {
            if (s == 2)
                continue;
            for (int i = 0; i < room.vertexCounts[s]; ++i)
                QVERIFY(room.vertexArrays[s][i].lightVector.isNull());
        }
        QVERIFY(!room.vertexArrays[2][0].lightVector.isNull());
        // An unknown face type leaves the position as it is.
        RoomVertex &vertex = room.vertexArrays[1][0];
        vertex.faceType = 7;
        vertex.position = QVector3D(0, 0, 0);
        room.updateLight(1, QVector3D(10, 20, 30));
        // With the position at the origin, d is the light itself, so the result is the light
        // projected onto the vertex's own frame.
        QCOMPARE(vertex.lightVector,
                 QVector3D(QVector3D::dotProduct(vertex.tangent, QVector3D(10, 20, 30)),
                           QVector3D::dotProduct(vertex.bitangent, QVector3D(10, 20, 30)),
                           QVector3D::dotProduct(vertex.normal, QVector3D(10, 20, 30))));
    }

    void arrays_data()
    {
        QTest::addColumn<int>("surface");
        for (int s = 0; s < GameRoom::surfaceCount; ++s)
            QTest::addRow("surface %d", s) << s;
    }
    void arrays()
    {
        QFETCH(int, surface);
        GameRoom room;
        QCOMPARE(int(room.vertexCounts.size()), GameRoom::surfaceCount);
        const int count = room.vertexCounts[surface];
        // More than four vertices means at least one quad beyond the base quad.
        QVERIFY(count > 4);
        QCOMPARE(count % 4, 0);
        // Each vertex is drawn exactly once through an identity index list, so index and vertex
        // counts match.
        QCOMPARE(room.indexCounts[surface], count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(room.indexArrays[surface][i], quint32(i));

        // Every vertex was written by a builder (an unwritten one has face
        // type -1 and no normal), and every quad is a proper quad.
        const RoomVertex *vertices = room.vertexArrays[surface];
        // Quads are checked from 0, the base included, so no vertex is left unwritten or
        // malformed.
        for (int q = 0; q < count; q += 4)
            checkQuad(vertices + q);

        // 4 x (base + tops + side faces): one face per outline edge on the
        // floor, per edge not running in -u on a wall.
        const GameRoomLayout::Surface layout = GameRoomLayout::surface(surface);
        int sideFaces = 0;
        for (const QList<QPoint> &outline : layout.grooves) {
            for (int i = 0; i < outline.size(); ++i) {
                const bool closing = i + 1 == outline.size();
                const QPoint d = outline[(i + 1) % outline.size()] - outline[i];
                // This mirrors outlineSides: the floor counts every edge including the closing
                // one, while a wall counts non-closing edges with d.x >= 0.
                if (surface == 0 || (!closing && d.x() >= 0))
                    ++sideFaces;
            }
        }
        int tops = 0;
        // Starting at 4 skips the base. A top is any quad facing the surface's own way at depth 0.
        for (int q = 4; q < count; q += 4) {
            const FramePoint p = toFrame(surface, vertices[q].position);
            if (vertices[q].faceType == surface && near(p.depth, 0))
                ++tops;
        }
        QCOMPARE(count, 4 * (1 + tops + sideFaces));
    }

    void baseQuadOfWallPosX()
    {
        GameRoom room;
        const RoomVertex *quad = room.vertexArrays[1];
        QCOMPARE(quad[0].faceType, 1);
        // The sentinels start beyond any room coordinate, so the first corner sets both bounds.
        float minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (int i = 0; i < 4; ++i) {
            // The base of the wall at x = +35 lies one unit behind it, at x = 36, like the floor's
            // base at y = -1.5.
            QCOMPARE(quad[i].position.x(), 36.0f);
            minY = std::min(minY, quad[i].position.y());
            maxY = std::max(maxY, quad[i].position.y());
            minZ = std::min(minZ, quad[i].position.z());
            maxZ = std::max(maxZ, quad[i].position.z());
        }
        QCOMPARE(minY, -0.5f);
        QCOMPARE(maxY, 49.5f);
        QCOMPARE(minZ, -35.0f);
        QCOMPARE(maxZ, 35.0f);
    }

    // One row per surface, as in arrays.
    void cellsCoveredOnce_data() { arrays_data(); }
    void cellsCoveredOnce()
    {
        // Read back from the mesh: the tops at the surface level and the
        // grooves' outlines cover each cell of the surface exactly once, and
        // every side face looks into a groove cell.
        QFETCH(int, surface);
        GameRoom room;
        // The floor is 70 by 70 cells; walls are 70 wide and 50 high. cover is indexed u * rows +
        // v.
        const int rows = surface == 0 ? 70 : 50;
        QList<int> cover(70 * rows, 0);
        QSet<QPoint> grooveCells;
        for (const QList<QPoint> &outline : GameRoomLayout::surface(surface).grooves) {
            for (const QPoint &cell : cellsInside(outline)) {
                // Each groove cell must lie on the surface before it is counted.
                QVERIFY(cell.x() >= 0 && cell.x() < 70 && cell.y() >= 0 && cell.y() < rows);
                ++cover[cell.x() * rows + cell.y()];
                grooveCells.insert(cell);
            }
        }
        const RoomVertex *vertices = room.vertexArrays[surface];
        for (int q = 4; q < room.vertexCounts[surface]; q += 4) {
            const RoomVertex *quad = vertices + q;
            FramePoint lo = toFrame(surface, quad[0].position), hi = lo;
            for (int i = 1; i < 4; ++i) {
                const FramePoint p = toFrame(surface, quad[i].position);
                lo = {std::min(lo.u, p.u), std::min(lo.v, p.v), std::min(lo.depth, p.depth)};
                hi = {std::max(hi.u, p.u), std::max(hi.v, p.v), std::max(hi.depth, p.depth)};
            }
            // A quad whose highest depth is 0 is a top. Its u and v bounds mark the half-open cell
            // range it covers, for example u 0 to 3 covers cells 0, 1 and 2.
            if (quad[0].faceType == surface && near(hi.depth, 0)) {
                for (int u = qRound(lo.u); u < qRound(hi.u); ++u) {
                    for (int v = qRound(lo.v); v < qRound(hi.v); ++v)
                        ++cover[u * rows + v];
                }
                continue;
            }
            QVector3D centre;
            for (int i = 0; i < 4; ++i)
                centre += quad[i].position / 4.0f;
            const FramePoint ahead = toFrame(surface, centre + 0.25f * quad[0].normal);
            // The point stepped off a side face must lie strictly between the surface and the
            // groove bottom, so the face looks across the groove and not out of the room.
            QVERIFY(ahead.depth > 0 && ahead.depth < 1);
            QVERIFY2(
                grooveCells.contains(QPoint(int(std::floor(ahead.u)), int(std::floor(ahead.v)))),
                qPrintable(QStringLiteral("side face %1 looks out of its groove").arg(q)));
        }
        // A count of 0 means a hole in the mesh; 2 or more means a top overlapping a groove or
        // another top.
        for (int u = 0; u < 70; ++u) {
            for (int v = 0; v < rows; ++v)
                QVERIFY2(cover[u * rows + v] == 1,
                         qPrintable(QStringLiteral("cell (%1, %2) covered %3 times")
                                        .arg(u)
                                        .arg(v)
                                        .arg(cover[u * rows + v])));
        }
    }
};

// The test needs no GUI. The moc include is required because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(TestGameRoom)
#include "tst_gameroom.moc"
