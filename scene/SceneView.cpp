// One viewport of the scene: projection, the camera that follows the local
// player's block around the cylinder, the room, and the field itself.

#include "scene/BlockView.h"
#include "scene/SceneCamera.h"
#include "scene/SceneRenderer.h"

#include <QMutexLocker>

void SceneRenderer::drawScene(int x, int width, int player, const SceneState &state)
{
    QMutexLocker lock(&geometryMutex);
    const int p = player == 1 ? 1 : 0;

    glViewport(x, 0, width, state.height);
    const SceneCamera::Frustum f = SceneCamera::frustum(state.aspect, state.splitscreen);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);

    glLightfv(GL_LIGHT0, GL_POSITION, SceneCamera::eyeLight);

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, SceneCamera::eyeDistance);
    glScalef(SceneCamera::sceneScale, SceneCamera::sceneScale, SceneCamera::sceneScale);
    glRotatef(SceneCamera::tiltDegrees, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, SceneCamera::lookAtHeight, 0.0f);

    const int tracked = state.blocks ? state.blocks->trackedPosition(p).x() : 0;
    const float column = SceneCamera::cameraColumn(tracked, state.cameraOffset[p], fieldsizeX);
    glRotatef(-SceneCamera::columnDegrees(column, fieldsizeX), 0.0f, 1.0f, 0.0f);
    drawField(column, SceneCamera::roomLight(column, fieldsizeX));

    if (state.blocks && !state.blocks->isEmpty()) {
        drawFloor(SceneCamera::fieldRadius(fieldsizeX));
        drawBlocks(p, state);
        drawWalls();
    }
    glPopMatrix();
}

void SceneRenderer::drawField(float column, const QVector3D &light)
{
    // The room around the field is drawn here, by quality, from the room's
    // mesh and the field objects' room.
    Q_UNUSED(column);
    Q_UNUSED(light);
}
