// The playing field inside the camera's transform: one floor piece under
// every column, the blocks with their landing markers, and the translucent
// core of the cylinder last.

#include "model/GameBlock.h"
#include "scene/BlockView.h"
#include "scene/GlExtensions.h"
#include "scene/SceneRenderer.h"

#include <algorithm>

namespace {

// Points the vertex and normal arrays and the indices at one object's buffers.
void bindBuffers(GLuint vertices, GLuint normals, GLuint indices)
{
    const GlExtensions &gl = glExtensions();
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, vertices);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, normals);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
}

// Draws count indices of one object from its buffers.
void drawFromBuffers(GLenum mode, int count, GLuint vertices, GLuint normals, GLuint indices)
{
    bindBuffers(vertices, normals, indices);
    glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
}

void unbindBuffers()
{
    const GlExtensions &gl = glExtensions();
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

} // namespace

void SceneRenderer::drawFloor(float radius)
{
    const GLuint *b = meshes.meshBuffers;
    glPushMatrix();
    glColor3f(floorColor[0], floorColor[1], floorColor[2]);
    // Every piece is the same quad: its buffers are bound once for all.
    if (vboSupported) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        bindBuffers(b[FieldMeshes::FloorVertices], b[FieldMeshes::FloorNormals],
                    b[FieldMeshes::FloorIndices]);
    }
    for (int i = 0; i < fieldsizeX; ++i) {
        glPushMatrix();
        glRotatef(360.0f / float(fieldsizeX) * float(i), 0.0f, 1.0f, 0.0f);
        glTranslatef(0.0f, 0.0f, radius - 0.5f);
        if (vboSupported)
            glDrawElements(GL_QUADS, 4, GL_UNSIGNED_INT, nullptr);
        else
            glCallList(meshes.floorList);
        glPopMatrix();
    }
    if (vboSupported) {
        unbindBuffers();
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPopMatrix();
}

void SceneRenderer::drawBlocks(int player, const SceneState &state)
{
    if (!state.blocks)
        return;
    const int p = player == 1 ? 1 : 0;
    const GLuint *b = meshes.meshBuffers;
    // The landing markers are translucent; the boxes themselves have alpha 1.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // In id order, so that a frame looks the same on every run.
    QList<int> ids = state.blocks->blocks().keys();
    std::sort(ids.begin(), ids.end());
    for (int id : std::as_const(ids)) {
        GameBlock *block = state.blocks->blocks().value(id);
        const int drop =
            block->id == 0 || !state.showPointers ? 0 : state.blocks->landingDistance(block);
        block->draw(vboSupported, quality, state.overrideColor[p], drop,
                    b[FieldMeshes::BoxVertices], b[FieldMeshes::BoxIndices],
                    b[FieldMeshes::BoxNormals], meshes.boxList);
    }
    glDisable(GL_BLEND);
}

void SceneRenderer::drawWalls()
{
    const GLuint *b = meshes.meshBuffers;
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(wallColor);
    // With back faces culled the inner face shows the far half of the core
    // and the outer face the near half: far first, near blended over it.
    if (vboSupported) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        drawFromBuffers(GL_QUAD_STRIP, meshes.wallVertexCount(), b[FieldMeshes::InnerWallVertices],
                        b[FieldMeshes::InnerWallNormals], b[FieldMeshes::InnerWallIndices]);
        drawFromBuffers(GL_QUAD_STRIP, meshes.wallVertexCount(), b[FieldMeshes::OuterWallVertices],
                        b[FieldMeshes::OuterWallNormals], b[FieldMeshes::OuterWallIndices]);
        unbindBuffers();
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        glCallList(meshes.innerWallList);
        glCallList(meshes.outerWallList);
    }
    glDisable(GL_BLEND);
    glPopMatrix();
}
