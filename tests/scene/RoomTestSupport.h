#ifndef BRIKWERK_TESTS_SCENE_ROOMTESTSUPPORT_H
#define BRIKWERK_TESTS_SCENE_ROOMTESTSUPPORT_H

// Reading the room back without the room's own code: outlines turned into
// cells by a point-in-polygon test, and room coordinates turned into the cell
// frame of a surface.

#include <QList>
#include <QPoint>
#include <QSet>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace RoomTest {

// The cells whose centres lie inside the polygon (even-odd rule).
inline QSet<QPoint> cellsInside(const QList<QPoint> &outline)
{
    QSet<QPoint> cells;
    if (outline.size() < 3)
        return cells;
    int minU = outline.first().x(), maxU = minU, minV = outline.first().y(), maxV = minV;
    for (const QPoint &p : outline) {
        minU = std::min(minU, p.x());
        maxU = std::max(maxU, p.x());
        minV = std::min(minV, p.y());
        maxV = std::max(maxV, p.y());
    }
    for (int v = minV; v < maxV; ++v) {
        for (int u = minU; u < maxU; ++u) {
            const double cu = u + 0.5, cv = v + 0.5;
            bool inside = false;
            for (int i = 0; i < outline.size(); ++i) {
                const QPoint a = outline[i];
                const QPoint b = outline[(i + 1) % outline.size()];
                if ((a.y() > cv) != (b.y() > cv)) {
                    const double x = a.x() + (cv - a.y()) * (b.x() - a.x()) / double(b.y() - a.y());
                    if (x > cu)
                        inside = !inside;
                }
            }
            if (inside)
                cells.insert(QPoint(u, v));
        }
    }
    return cells;
}

// Twice the signed area by the shoelace formula, in (u, v) with v downwards:
// negative when the groove lies on the left of the walk.
inline int twiceSignedArea(const QList<QPoint> &outline)
{
    int sum = 0;
    for (int i = 0; i < outline.size(); ++i) {
        const QPoint a = outline[i];
        const QPoint b = outline[(i + 1) % outline.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

// A point of the room in a surface's frame: u, v and the depth below the
// surface (0 at the surface, 1 at the groove bottoms).
struct FramePoint
{
    double u;
    double v;
    double depth;
};

inline FramePoint toFrame(int surface, const QVector3D &p)
{
    switch (surface) {
    case 0:
        return {p.x() + 35.0, p.z() + 35.0, -0.5 - p.y()};
    case 1:
        return {p.z() + 35.0, 49.5 - p.y(), p.x() - 35.0};
    case 2:
        return {35.0 - p.z(), 49.5 - p.y(), -35.0 - p.x()};
    case 3:
        return {35.0 - p.x(), 49.5 - p.y(), p.z() - 35.0};
    default:
        return {p.x() + 35.0, 49.5 - p.y(), -35.0 - p.z()};
    }
}

inline bool near(double a, double b, double tolerance = 1e-4)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace RoomTest

#endif
