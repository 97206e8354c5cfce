#ifndef BRIKWERK_SCENE_ROOMDRAWING_H
#define BRIKWERK_SCENE_ROOMDRAWING_H

#include <QVector3D>
#include <QtGui/qopengl.h>

class GameRoom;

// The GL side of the scene's camera and of the room around the field. Both
// run inside the frame's GL state (depth test, culling, lighting with
// GL_LIGHT0 and colour material on) with the widget's context current.

struct SceneViewInputs
{
    int x = 0;      // the viewport's left edge, in pixels
    int width = 0;  // its width, in pixels
    int height = 0; // the widget's height, in pixels
    float aspect = 4.0f / 3.0f;
    bool splitscreen = false;
    int trackedX = 0;     // the local player's active block, fiftieths of a column
    int cameraOffset = 0; // the rotation's extra turn, fiftieths of a column
    int fieldsizeX = 12;
};

struct SceneView
{
    float column = 0;    // the column that faces the camera
    float radius = 0;    // the field's radius
    QVector3D roomLight; // the room light, in room coordinates
};

// Viewport, projection, depth clear, GL_LIGHT0's position and the camera
// transform. Pushes the model-view matrix; endSceneView pops it.
SceneView beginSceneView(const SceneViewInputs &inputs);
void endSceneView();

// What the room's drawing needs of the widget.
struct RoomDrawInputs
{
    int quality = 0; // 0 plain, 1 textured, 2 and above the relief
    bool bumpSupported = false;
    bool vboSupported = false;
    GLuint wallTexture = 0;
    GLuint boxTexture = 0;
    GLuint bumpTexture = 0;
    GLuint normalisationCubeMap = 0;
    // The relief (quality 2).
    GameRoom *room = nullptr;
    // The plain room of five quads (qualities 0 and 1): a display list, or
    // four buffer objects (vertices, indices, normals, texture coordinates).
    GLuint roomList = 0;
    const GLuint *roomBuffers = nullptr;
};

// The clear colour of the frame, which the plain room shares.
constexpr float plainRoomGrey = 127.0f / 255.0f;

// Draws the room for the camera at column of fieldsizeX columns, the relief
// lit from light (room coordinates). Leaves the GL state as it found it:
// texture unit 0 active, no client array enabled, no buffer bound, lighting
// and colour material on.
void drawRoom(const RoomDrawInputs &inputs, float column, int fieldsizeX, const QVector3D &light);

#endif
