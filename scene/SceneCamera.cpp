#include "scene/SceneCamera.h"

#include <cmath>

namespace SceneCamera {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float halfExtent = 0.475f;
constexpr float nearDistance = 9.5f;
constexpr float farDistance = 15.0f;
// The light before turning: 0.25 eye units right, and 1.2374369 eye units
// (x 40 room units each) out along the camera's 25 degree tilt.
const QVector3D lightAtColumnZero(10.0f, 44.8599f, 20.9185f);

} // namespace

Frustum frustum(float aspect, bool splitscreen)
{
    if (!(aspect > 0.0f) || !std::isfinite(aspect))
        aspect = 4.0f / 3.0f;
    const float a = splitscreen ? aspect / 2.0f : aspect;
    return {-halfExtent * a, halfExtent * a, -halfExtent, halfExtent, nearDistance, farDistance};
}

float fieldRadius(int fieldsizeX)
{
    return float(double(fieldsizeX) / (2.0 * pi));
}

float cameraColumn(int trackedX, int cameraOffset, int fieldsizeX)
{
    // The sum in 64 bits: positions come from the server and may be anything.
    float column = float(qint64(trackedX) + qint64(cameraOffset)) / 50.0f + 1.5f;
    const float width = float(fieldsizeX);
    if (column > width)
        column -= width;
    else if (column < 0.0f)
        column += width;
    return column;
}

float columnDegrees(float column, int fieldsizeX)
{
    if (fieldsizeX <= 0)
        return 0.0f;
    return 360.0f * column / float(fieldsizeX);
}

QVector3D roomLight(float column, int fieldsizeX)
{
    const double phi = double(columnDegrees(column, fieldsizeX)) * pi / 180.0;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double x = lightAtColumnZero.x();
    const double z = lightAtColumnZero.z();
    return QVector3D(float(x * c + z * s), lightAtColumnZero.y(), float(-x * s + z * c));
}

unsigned visibleSurfaces(float column, int fieldsizeX)
{
    unsigned surfaces = 1u;
    if (fieldsizeX <= 0)
        return surfaces;
    // The column as twelfths of a turn; at the exact boundaries neither of
    // the two walls is drawn.
    const float t = 12.0f * column / float(fieldsizeX);
    if (t > 6.0f && t < 12.0f)
        surfaces |= 1u << 1;
    if (t < 6.0f || t > 12.0f)
        surfaces |= 1u << 2;
    if (t > 3.0f && t < 9.0f)
        surfaces |= 1u << 3;
    if (t < 3.0f || t > 9.0f)
        surfaces |= 1u << 4;
    return surfaces;
}

} // namespace SceneCamera
