// One viewport of the scene: the camera that follows the local player's
// block around the cylinder, the room, and the field itself.

#include "scene/BlockView.h"
#include "scene/RoomDrawing.h"
#include "scene/SceneRenderer.h"

#include <QMutexLocker>

// beginSceneView sets up the viewport, projection and camera transform and pushes the model-view
// matrix, so everything drawn before endSceneView is already turned to the camera column.
void SceneRenderer::drawScene(int x, int width, int player, const SceneState &state)
{
    // The lock is held for the whole viewport, so a rebuild from setQuality or setFieldsizeX
    // cannot replace the field objects while they are drawn.
    QMutexLocker lock(&geometryMutex);
    // Any player other than 1 maps to 0, which keeps the index inside the two-slot arrays.
    const int p = player == 1 ? 1 : 0;

    SceneViewInputs camera;
    camera.x = x;
    camera.width = width;
    camera.height = state.height;
    camera.aspect = state.aspect;
    camera.splitscreen = state.splitscreen;
    // Without a block view the camera tracks x 0, so the column comes from the offset alone
    // (offset/50 + 1.5).
    camera.trackedX = state.blocks ? state.blocks->trackedPosition(p).x() : 0;
    camera.cameraOffset = state.cameraOffset[p];
    camera.fieldsizeX = fieldsizeX;
    const SceneView view = beginSceneView(camera);

    drawField(view.column, view.roomLight);
    // The room is drawn in every frame, but floor, blocks and walls only when there are blocks.
    if (state.blocks && !state.blocks->isEmpty()) {
        drawFloor(view.radius);
        drawBlocks(p, state);
        drawWalls();
    }
    // This must pair with beginSceneView to pop its matrix.
    endSceneView();
}

void SceneRenderer::drawField(float column, const QVector3D &light)
{
    RoomDrawInputs inputs;
    inputs.quality = quality;
    inputs.bumpSupported = bumpSupported;
    inputs.vboSupported = vboSupported;
    inputs.wallTexture = wallTexture;
    inputs.boxTexture = boxTexture;
    inputs.bumpTexture = bumpTexture;
    inputs.normalisationCubeMap = normalisationCubeMap;
    inputs.room = &room;
    inputs.roomList = meshes.roomList;
    inputs.roomBuffers = &meshes.meshBuffers[FieldMeshes::RoomVertices];
    drawRoom(inputs, column, fieldsizeX, light);
}
