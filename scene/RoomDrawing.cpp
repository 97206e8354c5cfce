#include "scene/RoomDrawing.h"

#include "scene/GameRoom.h"
#include "scene/GlExtensions.h"
#include "scene/SceneCamera.h"

#include <cstddef>

namespace {

constexpr GLsizei stride = sizeof(RoomVertex);
constexpr int plainRoomIndices = 20; // five quads

const GLvoid *field(const RoomVertex *vertices, std::size_t offset)
{
    return reinterpret_cast<const char *>(vertices) + offset;
}

// Surfaces drawn this frame: those facing the camera with arrays to draw.
QList<int> drawnSurfaces(const GameRoom &room, float column, int fieldsizeX)
{
    QList<int> surfaces;
    const unsigned visible = SceneCamera::visibleSurfaces(column, fieldsizeX);
    for (int s = 0; s < GameRoom::surfaceCount; ++s) {
        if ((visible & (1u << s)) && s < room.vertexArrays.size() && room.vertexArrays[s] &&
            room.indexCounts[s] >= 4)
            surfaces.append(s);
    }
    return surfaces;
}

// The surface level first, the base quad under the grooves (vertices 0-3)
// last: the depth test then rejects the base wherever the tops cover it, which
// saves a layer of texturing on the software renderer. The picture is the same.
void drawSurface(const GameRoom &room, int surface)
{
    const GLsizei count = room.indexCounts[surface];
    const quint32 *indices = room.indexArrays[surface];
    glDrawElements(GL_QUADS, count - 4, GL_UNSIGNED_INT, indices + 4);
    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, indices);
}

// The relief's bump mapping: the per-pixel diffuse term N.L from the bump map
// on unit 0 and the light vector normalised by the cube map on unit 1. With
// a third unit the surface's texture is multiplied on in the same pass;
// otherwise the caller draws it as a second pass, blended onto this one.
void drawLightPass(const RoomDrawInputs &inputs, const GameRoom &room, const QList<int> &surfaces,
                   bool withTexture)
{
    const GlExtensions &gl = glExtensions();
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glColor3f(1.0f, 1.0f, 1.0f);

    gl.activeTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputs.bumpTexture);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);

    gl.activeTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, inputs.normalisationCubeMap);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);

    if (withTexture) {
        gl.activeTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, inputs.boxTexture);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    gl.activeTexture(GL_TEXTURE0);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.clientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (withTexture) {
        gl.clientActiveTexture(GL_TEXTURE2);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl.clientActiveTexture(GL_TEXTURE0);

    for (int s : surfaces) {
        const RoomVertex *vertices = room.vertexArrays[s];
        const GLvoid *texCoord = field(vertices, offsetof(RoomVertex, texCoord));
        glVertexPointer(3, GL_FLOAT, stride, field(vertices, offsetof(RoomVertex, position)));
        glTexCoordPointer(2, GL_FLOAT, stride, texCoord);
        gl.clientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(3, GL_FLOAT, stride, field(vertices, offsetof(RoomVertex, lightVector)));
        if (withTexture) {
            gl.clientActiveTexture(GL_TEXTURE2);
            glTexCoordPointer(2, GL_FLOAT, stride, texCoord);
        }
        gl.clientActiveTexture(GL_TEXTURE0);
        drawSurface(room, s);
    }

    // Units 1 and 2 back to their defaults, so that nothing after the room
    // inherits the dot product or the texture.
    if (withTexture) {
        gl.activeTexture(GL_TEXTURE2);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl.clientActiveTexture(GL_TEXTURE2);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl.activeTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    gl.activeTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    gl.clientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.clientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    if (withTexture) {
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
        return;
    }
    // Pass 2 multiplies its colour onto pass 1.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, inputs.boxTexture);
}

void drawRelief(const RoomDrawInputs &inputs, float column, int fieldsizeX, const QVector3D &light)
{
    const GameRoom &room = *inputs.room;
    const QList<int> surfaces = drawnSurfaces(room, column, fieldsizeX);
    for (int s : surfaces)
        inputs.room->updateLight(s, light);

    // The dot-product pass needs both texture units' entry points; a third
    // unit saves the software renderer a second pass over the walls.
    const bool bump = inputs.bumpSupported && glExtensions().hasMultitexture();
    if (bump && glExtensions().textureUnits >= 3) {
        drawLightPass(inputs, room, surfaces, true);
        return;
    }
    if (bump) {
        drawLightPass(inputs, room, surfaces, false);
    } else {
        glBindTexture(GL_TEXTURE_2D, inputs.wallTexture);
        // The textured room of quality 1 sets this texture's minification to
        // GL_LINEAR; repeated as finely as the relief repeats it, it breaks
        // into moiré arcs without the mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glColor3f(1.0f, 1.0f, 1.0f);
    }

    // Pass 2: the texture, lit by GL without bump mapping (the normal
    // pre-scaled for the scene's 0.025 scale), unlit and multiplied onto
    // pass 1 with it.
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const std::size_t normal =
        bump ? offsetof(RoomVertex, normal) : offsetof(RoomVertex, scaledNormal);
    for (int s : surfaces) {
        const RoomVertex *vertices = room.vertexArrays[s];
        glVertexPointer(3, GL_FLOAT, stride, field(vertices, offsetof(RoomVertex, position)));
        glNormalPointer(GL_FLOAT, stride, field(vertices, normal));
        glTexCoordPointer(2, GL_FLOAT, stride, field(vertices, offsetof(RoomVertex, texCoord)));
        drawSurface(room, s);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);

    if (bump) {
        glDisable(GL_BLEND);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
    }
}

// The plain room of five quads from the field objects.
void drawPlainRoom(const RoomDrawInputs &inputs)
{
    const GlExtensions &gl = glExtensions();
    if (!inputs.vboSupported || !inputs.roomBuffers || !gl.hasBuffers()) {
        glCallList(inputs.roomList);
        return;
    }
    const bool textured = inputs.quality > 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (textured)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, inputs.roomBuffers[0]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, inputs.roomBuffers[2]);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    if (textured) {
        gl.bindBuffer(GL_ARRAY_BUFFER_ARB, inputs.roomBuffers[3]);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, inputs.roomBuffers[1]);
    glDrawElements(GL_QUADS, plainRoomIndices, GL_UNSIGNED_INT, nullptr);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    if (textured)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

} // namespace

SceneView beginSceneView(const SceneViewInputs &inputs)
{
    glViewport(inputs.x, 0, inputs.width, inputs.height);

    const SceneCamera::Frustum f = SceneCamera::frustum(inputs.aspect, inputs.splitscreen);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);

    SceneView view;
    view.radius = SceneCamera::fieldRadius(inputs.fieldsizeX);
    glLightfv(GL_LIGHT0, GL_POSITION, SceneCamera::eyeLight);

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, SceneCamera::eyeDistance);
    glScalef(SceneCamera::sceneScale, SceneCamera::sceneScale, SceneCamera::sceneScale);
    glRotatef(SceneCamera::tiltDegrees, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, SceneCamera::lookAtHeight, 0.0f);

    view.column =
        SceneCamera::cameraColumn(inputs.trackedX, inputs.cameraOffset, inputs.fieldsizeX);
    glRotatef(-SceneCamera::columnDegrees(view.column, inputs.fieldsizeX), 0.0f, 1.0f, 0.0f);
    view.roomLight = SceneCamera::roomLight(view.column, inputs.fieldsizeX);
    return view;
}

void endSceneView()
{
    glPopMatrix();
}

void drawRoom(const RoomDrawInputs &inputs, float column, int fieldsizeX, const QVector3D &light)
{
    glPushMatrix();
    if (inputs.quality >= 2) {
        if (inputs.room)
            drawRelief(inputs, column, fieldsizeX, light);
    } else if (inputs.quality == 1) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, inputs.wallTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawPlainRoom(inputs);
        glDisable(GL_TEXTURE_2D);
    } else {
        glColor3f(plainRoomGrey, plainRoomGrey, plainRoomGrey);
        drawPlainRoom(inputs);
    }
    glPopMatrix();
}
