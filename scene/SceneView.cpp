// One viewport of the scene: projection, the camera that follows the local
// player's block around the cylinder, the room, and the field itself.

#include "scene/BlockView.h"
#include "scene/FieldGeometry.h"
#include "scene/SceneRenderer.h"

#include <QMutexLocker>

#include <cmath>

void SceneRenderer::drawScene(int x, int width, int player, const SceneState &state)
{
    QMutexLocker lock(&geometryMutex);
    const int n = fieldsizeX;
    const int p = player == 1 ? 1 : 0;

    glViewport(x, 0, width, state.height);
    const float a = state.splitscreen ? state.aspect / 2.0f : state.aspect;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.475 * a, 0.475 * a, -0.475, 0.475, 9.5, 15.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);

    const float radius = float(double(n) / (2.0 * M_PI));
    // A positional light above and to the right of the camera, in eye space.
    const GLfloat lightPosition[4] = {10.0f, 10.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -10.0f);
    glScalef(0.025f, 0.025f, 0.025f);
    glRotatef(25.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, -12.5f, 0.0f);

    // The column that faces the camera, corrected once into 0 .. n.
    const int tracked = state.blocks ? state.blocks->trackedPosition(p).x() : 0;
    float column = float(tracked + state.cameraOffset[p]) / 50.0f + 1.5f;
    if (column > float(n))
        column -= float(n);
    else if (column < 0.0f)
        column += float(n);
    glRotatef(-360.0f / float(n) * column, 0.0f, 1.0f, 0.0f);

    // The room light: a point of the room that turns with the camera.
    const double phi = 2.0 * M_PI * double(column) / double(n);
    const double lx = 10.0, ly = 44.8599, lz = 20.9185;
    const float light[3] = {float(lx * std::cos(phi) + lz * std::sin(phi)), float(ly),
                            float(-lx * std::sin(phi) + lz * std::cos(phi))};
    drawField(column, light);

    if (state.blocks && !state.blocks->isEmpty()) {
        drawFloor(radius);
        drawBlocks(p, state);
        drawWalls();
    }
    glPopMatrix();
}

void SceneRenderer::drawField(float column, const float light[3])
{
    // The room around the field is drawn here, by quality, from the room's
    // own mesh and the field objects' room.
    Q_UNUSED(column);
    Q_UNUSED(light);
}
