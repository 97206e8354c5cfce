#include "scene/GameRoomLayout.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace GameRoomLayout {

namespace {

// The seven four-cell shapes of the game's blocks in (u, v), v downwards.
// Mirror images are different shapes.
struct Shape
{
    char name;
    int cells[4][2];
};

// clang-format off
constexpr Shape shapes[] = {
    {'O', {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {'I', {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    {'T', {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
    {'L', {{0, 0}, {0, 1}, {0, 2}, {1, 2}}},
    {'J', {{1, 0}, {1, 1}, {1, 2}, {0, 2}}},
    {'S', {{1, 0}, {2, 0}, {0, 1}, {1, 1}}},
    {'Z', {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
};
// clang-format on

// A decorative groove: a shape turned by quarter turns (clockwise with v
// drawn downwards) with the top left of its bounding box at (u, v).
struct Placement
{
    char shape;
    int turns;
    int u;
    int v;
};

// Placed by random draws, kept where no two grooves touch, not even at a
// corner; wall grooves stay in rows 29 to 49 (the layout tests hold it to that).
constexpr Placement floorGrooves[] = {
    {'J', 2, 0, 30},  {'I', 0, 8, 24},  {'J', 0, 7, 4},   {'T', 1, 30, 3},  {'S', 3, 41, 56},
    {'O', 1, 66, 29}, {'S', 2, 63, 0},  {'Z', 0, 58, 35}, {'J', 3, 10, 32}, {'I', 2, 29, 65},
    {'S', 0, 51, 13}, {'L', 1, 6, 60},  {'O', 3, 50, 53}, {'T', 0, 25, 34}, {'T', 2, 11, 39},
    {'T', 2, 1, 52},  {'I', 0, 17, 31}, {'O', 3, 62, 22}, {'O', 1, 57, 65}, {'T', 1, 16, 53},
    {'Z', 2, 38, 2},  {'O', 0, 42, 37}, {'S', 3, 16, 61}, {'J', 1, 49, 23}, {'J', 1, 39, 29},
    {'L', 1, 24, 20}, {'Z', 1, 49, 61}, {'I', 0, 53, 6},  {'I', 2, 30, 50}, {'L', 2, 17, 9},
    {'S', 0, 57, 47}, {'L', 3, 58, 56}, {'L', 0, 39, 11}, {'Z', 3, 30, 41}, {'Z', 3, 32, 25},
};

constexpr Placement wallPosXGrooves[] = {
    {'O', 0, 2, 44},  {'Z', 0, 11, 42}, {'J', 3, 8, 33},  {'O', 1, 29, 30}, {'Z', 3, 52, 43},
    {'L', 0, 42, 46}, {'T', 0, 19, 31}, {'I', 0, 60, 36}, {'S', 0, 25, 35}, {'J', 3, 49, 35},
    {'T', 2, 18, 46}, {'S', 3, 37, 40}, {'L', 3, 64, 41}, {'I', 1, 63, 29},
};

constexpr Placement wallNegXGrooves[] = {
    {'I', 1, 14, 32}, {'L', 2, 5, 45},  {'T', 3, 67, 42}, {'T', 0, 51, 39}, {'Z', 1, 26, 39},
    {'S', 3, 46, 36}, {'S', 0, 6, 34},  {'Z', 1, 48, 29}, {'L', 1, 61, 30}, {'I', 2, 27, 32},
    {'J', 2, 22, 46}, {'O', 2, 12, 41}, {'J', 2, 39, 35}, {'O', 0, 58, 35},
};

// The wall behind the word: one of each shape, clear of the lettering.
constexpr Placement wallPosZGrooves[] = {
    {'I', 0, 0, 41},  {'J', 2, 30, 29}, {'T', 3, 36, 46}, {'Z', 2, 49, 47},
    {'O', 0, 15, 47}, {'L', 0, 55, 38}, {'S', 1, 9, 40},
};

constexpr Placement wallNegZGrooves[] = {
    {'O', 0, 16, 32}, {'I', 0, 20, 43}, {'O', 2, 46, 41}, {'J', 2, 51, 29}, {'L', 0, 3, 46},
    {'S', 2, 57, 35}, {'L', 3, 1, 30},  {'I', 0, 62, 46}, {'J', 3, 15, 45}, {'Z', 0, 67, 38},
    {'T', 3, 3, 39},  {'Z', 3, 67, 31}, {'S', 3, 35, 36}, {'T', 3, 22, 32},
};

// The word on the wall at z = +35, one glyph per letter, rows 33 to 41
// (capitals and ascenders from row 33, lower-case bodies from row 37, the
// baseline under row 41). Each letter character is one groove; letters that
// would enclose a hole are made of two grooves that touch.
struct Glyph
{
    int u;
    const char *rows[9];
};

constexpr int glyphTop = 33;

// clang-format off
constexpr Glyph word[] = {
    {18, {"aaaa.", "a..b.", "a..b.", "a..b.", "abbbb", "a...b", "a...b", "a...b", "aaaaa"}},
    {24, {"...", "...", "...", "...", "aaa", "a..", "a..", "a..", "a.."}},
    {28, {".", ".", "b", ".", "a", "a", "a", "a", "a"}},
    {30, {"a..", "a..", "a..", "a..", "a.b", "a.b", "aa.", "a.c", "a.c"}},
    {34, {".....", ".....", ".....", ".....", "a...a", "a...a", "a.a.a", "a.a.a", "aaaaa"}},
    {40, {"....", "....", "....", "....", "aaaa", "a..b", "aaab", "a...", "aaaa"}},
    {45, {"...", "...", "...", "...", "aaa", "a..", "a..", "a..", "a.."}},
    {49, {"a..", "a..", "a..", "a..", "a.b", "a.b", "aa.", "a.c", "a.c"}},
};
// clang-format on

const Shape &shapeNamed(char name)
{
    for (const Shape &shape : shapes) {
        if (shape.name == name)
            return shape;
    }
    Q_UNREACHABLE();
}

QList<QPoint> placedCells(const Placement &placement)
{
    const Shape &shape = shapeNamed(placement.shape);
    QList<QPoint> cells;
    for (const auto &cell : shape.cells)
        cells.append(QPoint(cell[0], cell[1]));
    for (int turn = 0; turn < placement.turns; ++turn) {
        for (QPoint &cell : cells)
            cell = QPoint(-cell.y(), cell.x());
    }
    int minU = cells.first().x();
    int minV = cells.first().y();
    for (const QPoint &cell : cells) {
        minU = std::min(minU, cell.x());
        minV = std::min(minV, cell.y());
    }
    for (QPoint &cell : cells)
        cell += QPoint(placement.u - minU, placement.v - minV);
    return cells;
}

template <std::size_t N> QList<QList<QPoint>> placedGrooves(const Placement (&table)[N])
{
    QList<QList<QPoint>> grooves;
    for (const Placement &placement : table)
        grooves.append(placedCells(placement));
    return grooves;
}

QList<QList<QPoint>> decorativeCells(int surface)
{
    switch (surface) {
    case 0:
        return placedGrooves(floorGrooves);
    case 1:
        return placedGrooves(wallPosXGrooves);
    case 2:
        return placedGrooves(wallNegXGrooves);
    case 3:
        return placedGrooves(wallPosZGrooves);
    case 4:
        return placedGrooves(wallNegZGrooves);
    default:
        return {};
    }
}

QList<QList<QPoint>> letteringCells()
{
    QList<QList<QPoint>> grooves;
    for (const Glyph &glyph : word) {
        QList<QList<QPoint>> parts;
        QList<char> names;
        for (int row = 0; row < 9; ++row) {
            for (int column = 0; glyph.rows[row][column] != '\0'; ++column) {
                const char name = glyph.rows[row][column];
                if (name == '.')
                    continue;
                int part = int(names.indexOf(name));
                if (part < 0) {
                    part = int(names.size());
                    names.append(name);
                    parts.append(QList<QPoint>());
                }
                parts[part].append(QPoint(glyph.u + column, glyphTop + row));
            }
        }
        grooves += parts;
    }
    return grooves;
}

QList<QList<QPoint>> grooveCells(int surface)
{
    QList<QList<QPoint>> grooves = decorativeCells(surface);
    if (surface == 3)
        grooves += letteringCells();
    return grooves;
}

int floorDiv2(int value)
{
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

// The cells on the left and the right of the unit edge from p along d
// (v downwards, so the left of +v is +u).
QPoint cellLeftOf(QPoint p, QPoint d)
{
    return QPoint(floorDiv2(2 * p.x() + d.x() + d.y()), floorDiv2(2 * p.y() + d.y() - d.x()));
}

QPoint cellRightOf(QPoint p, QPoint d)
{
    return QPoint(floorDiv2(2 * p.x() + d.x() - d.y()), floorDiv2(2 * p.y() + d.y() + d.x()));
}

} // namespace

int rows(int surface)
{
    return surface == 0 ? floorRows : wallRows;
}

QList<Outline> decorativeGrooves(int surface)
{
    QList<Outline> outlines;
    for (const QList<QPoint> &cells : decorativeCells(surface))
        outlines.append(traceOutline(cells));
    return outlines;
}

QList<Outline> lettering()
{
    QList<Outline> outlines;
    for (const QList<QPoint> &cells : letteringCells())
        outlines.append(traceOutline(cells));
    return outlines;
}

Surface surface(int surfaceNumber)
{
    Surface result;
    if (surfaceNumber < 0 || surfaceNumber > 4)
        return result;
    result.rows = rows(surfaceNumber);
    const QList<QList<QPoint>> grooves = grooveCells(surfaceNumber);
    std::vector<char> grid(std::size_t(columns * result.rows), 0);
    for (const QList<QPoint> &cells : grooves) {
        for (const QPoint &cell : cells) {
            const bool inside =
                cell.x() >= 0 && cell.x() < columns && cell.y() >= 0 && cell.y() < result.rows;
            Q_ASSERT_X(inside, "GameRoomLayout::surface", "groove cell outside the surface");
            if (inside)
                grid[std::size_t(cell.x() * result.rows + cell.y())] = 1;
        }
        result.grooves.append(traceOutline(cells));
    }
    const int height = result.rows;
    result.tops = tops(columns, height, [&grid, height](int u, int v) {
        return grid[std::size_t(u * height + v)] != 0;
    });
    for (const Outline &outline : result.grooves)
        result.sideFaces += sideFaceCount(surfaceNumber, outline);
    return result;
}

Outline traceOutline(const QList<QPoint> &cells)
{
    if (cells.isEmpty())
        return {};
    const QSet<QPoint> set(cells.cbegin(), cells.cend());
    QPoint start = cells.first();
    for (const QPoint &cell : cells) {
        if (cell.x() < start.x() || (cell.x() == start.x() && cell.y() < start.y()))
            start = cell;
    }
    // A boundary edge has a cell of the set on its left and none on its right.
    auto isBoundary = [&set](QPoint p, QPoint d) {
        return set.contains(cellLeftOf(p, d)) && !set.contains(cellRightOf(p, d));
    };

    Outline outline{start};
    QPoint p = start;
    QPoint d(0, 1);
    // Each step takes one unit edge; a hole-free set has no more edges than
    // four per cell, which bounds the walk.
    const int maxSteps = 4 * int(set.size());
    for (int step = 0; step < maxSteps; ++step) {
        p += d;
        if (p == start)
            return outline;
        const QPoint turns[3] = {QPoint(d.y(), -d.x()), d, QPoint(-d.y(), d.x())};
        QPoint next = d;
        for (const QPoint &candidate : turns) {
            if (isBoundary(p, candidate)) {
                next = candidate;
                break;
            }
        }
        if (next != d)
            outline.append(p);
        d = next;
    }
    Q_ASSERT_X(false, "traceOutline", "cells are not one hole-free piece");
    return outline;
}

QList<QRect> tops(int width, int height, const std::function<bool(int u, int v)> &grooveCell)
{
    QList<QRect> result;
    if (width <= 0 || height <= 0)
        return result;
    std::vector<char> covered(std::size_t(width) * std::size_t(height), 0);
    // Column u has a maximal free run exactly from v0 to v1.
    auto hasRun = [&](int u, int v0, int v1) {
        if (v0 > 0 && !grooveCell(u, v0 - 1))
            return false;
        if (v1 < height && !grooveCell(u, v1))
            return false;
        for (int v = v0; v < v1; ++v) {
            if (grooveCell(u, v))
                return false;
        }
        return true;
    };
    for (int u = 0; u < width; ++u) {
        int v = 0;
        while (v < height) {
            if (grooveCell(u, v)) {
                ++v;
                continue;
            }
            const int v0 = v;
            while (v < height && !grooveCell(u, v))
                ++v;
            const int v1 = v;
            if (covered[std::size_t(u) * std::size_t(height) + std::size_t(v0)])
                continue;
            int u1 = u + 1;
            while (u1 < width && hasRun(u1, v0, v1))
                ++u1;
            for (int cu = u; cu < u1; ++cu) {
                for (int cv = v0; cv < v1; ++cv)
                    covered[std::size_t(cu) * std::size_t(height) + std::size_t(cv)] = 1;
            }
            result.append(QRect(u, v0, u1 - u, v1 - v0));
        }
    }
    return result;
}

void forEachSideEdge(int surface, const Outline &outline,
                     const std::function<void(QPoint from, QPoint to)> &edge)
{
    const int n = int(outline.size());
    auto take = [&](QPoint from, QPoint to, bool wall) {
        const bool alongU = from.y() == to.y() && from.x() != to.x();
        const bool alongV = from.x() == to.x() && from.y() != to.y();
        if (!alongU && !alongV)
            return;
        if (wall && alongU && to.x() < from.x())
            return; // an upper border: its face would look down
        edge(from, to);
    };
    if (surface == 0) {
        if (n == 0)
            return;
        for (int i = 1; i < n; ++i)
            take(outline[i - 1], outline[i], false);
        take(outline[n - 1], outline[0], false);
        return;
    }
    for (int i = 0; i + 1 < n; ++i)
        take(outline[i], outline[i + 1], true);
}

int sideFaceCount(int surface, const Outline &outline)
{
    int count = 0;
    forEachSideEdge(surface, outline, [&count](QPoint, QPoint) { ++count; });
    return count;
}

} // namespace GameRoomLayout
