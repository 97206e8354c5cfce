#ifndef BRIKWERK_SCENE_GAMEROOMLAYOUT_H
#define BRIKWERK_SCENE_GAMEROOMLAYOUT_H

#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>

// The fixed layout of the room relief, in each surface's own cell grid
// (u: 0-70 to the right seen from inside the room; v: 0-H, on the walls
// downwards from the top, on the floor along z). Pure data and arithmetic;
// GameRoom turns it into quads.
namespace GameRoomLayout {

// A groove's corner points, the first not repeated: it starts at the corner
// with the smallest u (then the smallest v), runs in +v first and keeps the
// groove on its left when u is drawn to the right and v downwards, so the
// closing edge runs in -u.
using Outline = QList<QPoint>;

constexpr int columns = 70;
constexpr int floorRows = 70;
constexpr int wallRows = 50;

int rows(int surface);

// The surface's layout as the room builds it, in build order.
struct Surface
{
    int rows = 0;
    QList<QRect> tops;      // cells U0..U1-1 x V0..V1-1 at the surface level
    QList<Outline> grooves; // decorative grooves, then (wall z = +35) the lettering
    int sideFaces = 0;      // quads the side-face builder writes for all grooves

    // Base quad, tops and side faces, four vertices each.
    int vertexCount() const { return 4 * (1 + int(tops.size()) + sideFaces); }
};

Surface surface(int surface);

// The decorative grooves of a surface (the seven four-cell shapes) and the
// grooves of the word on the wall at z = +35.
QList<Outline> decorativeGrooves(int surface);
QList<Outline> lettering();

// The canonical outline of a set of cells that is edge-connected and has no
// hole; an empty list for no cells.
Outline traceOutline(const QList<QPoint> &cells);

// The tops rule: the cells outside the grooves (grooveCell(u, v) true) are
// covered column by column with rectangles; a run of free cells starts a
// rectangle unless one begun in an earlier column covers it, and the
// rectangle takes in the following columns while they have the same run.
QList<QRect> tops(int width, int height, const std::function<bool(int u, int v)> &grooveCell);

// Calls edge(from, to) for every outline edge that yields a side face, in
// build order: on the floor every edge of the closed outline, on a wall the
// edges between consecutive points except those running in -u. Edges of
// length zero or not along an axis yield nothing.
void forEachSideEdge(int surface, const Outline &outline,
                     const std::function<void(QPoint from, QPoint to)> &edge);
int sideFaceCount(int surface, const Outline &outline);

} // namespace GameRoomLayout

#endif
