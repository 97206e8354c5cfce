#ifndef BRIKWERK_SCENE_SCENECAMERA_H
#define BRIKWERK_SCENE_SCENECAMERA_H

#include <QVector3D>

// The arithmetic of the scene's camera and of the room light, without GL:
// the camera circles the field's axis at a fixed distance and tilt and turns
// so that the tracked column faces it.
namespace SceneCamera {

struct Frustum
{
    float left;
    float right;
    float bottom;
    float top;
    float nearPlane;
    float farPlane;
};

// The projection of one viewport. In split-screen each viewport is half as
// wide, so the horizontal extent halves. An aspect that is not a positive
// number (no sensible widget size) falls back to 4:3.
Frustum frustum(float aspect, bool splitscreen);

// The camera transform applied after the projection, in this order:
// translate (0, 0, eyeDistance), scale by sceneScale, tilt about x, lift.
constexpr float eyeDistance = -10.0f;
constexpr float sceneScale = 0.025f;
constexpr float tiltDegrees = 25.0f;
constexpr float lookAtHeight = -12.5f;
// GL_LIGHT0 in eye coordinates: above and to the right of the camera.
constexpr float eyeLight[4] = {10.0f, 10.0f, 0.0f, 1.0f};

// The field's radius: fieldsizeX columns of one unit around the axis.
float fieldRadius(int fieldsizeX);

// The column the camera faces: the tracked block's x plus the rotation
// offset, both in fiftieths of a column, moved 1.5 columns on and brought
// back into 0..fieldsizeX by one turn at most.
float cameraColumn(int trackedX, int cameraOffset, int fieldsizeX);

// Degrees about y that bring column into view (the scene turns by minus this).
// No width (fieldsizeX 0 or less) gives 0.
float columnDegrees(float column, int fieldsizeX);

// The room light: a point above and behind the camera, turned with it.
QVector3D roomLight(float column, int fieldsizeX);

// Which room surfaces face the camera at this column: bit s for surface s
// (0 the floor, always; 1 to 4 the walls at x = +35, x = -35, z = +35, z = -35).
unsigned visibleSurfaces(float column, int fieldsizeX);

} // namespace SceneCamera

#endif
