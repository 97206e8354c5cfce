/*
 * Turns the five meshes of a FieldGeometry into GL objects in one of two forms. compile replays
 * each mesh part as one glBegin/glEnd run inside a display list. upload makes one buffer each for
 * vertices, normals and an index list, plus texture coordinates for the room. Both create
 * functions also record the inner wall's vertex count, which wallVertexCount returns. The delete
 * functions reset every name to 0, so calling them twice, or creating again afterwards, is
 * harmless.
 */
#include "scene/FieldMeshes.h"

#include "scene/FieldGeometry.h"
#include "scene/GlExtensions.h"

#include <QVector>

namespace {

// Any value outside the three named cases falls through to GL_QUADS.
GLenum glPrimitive(Primitive primitive)
{
    switch (primitive) {
    case Primitive::QuadStrip:
        return GL_QUAD_STRIP;
    case Primitive::Triangles:
        return GL_TRIANGLES;
    case Primitive::Quads:
    default:
        return GL_QUADS;
    }
}

// Generates one buffer, binds it to the target and fills it with static data. The buffer stays
// bound afterwards, which is why createBuffers unbinds both targets at its end.
GLuint bufferOf(GLenum target, const void *data, qsizetype bytes)
{
    const GlExtensions &gl = glExtensions();
    GLuint name = 0;
    gl.genBuffers(1, &name);
    gl.bindBuffer(target, name);
    gl.bufferData(target, GLsizeiptrARB(bytes), data, GL_STATIC_DRAW_ARB);
    return name;
}

} // namespace

// For each vertex index i it reads normals[3i], texCoords[2i] and vertices[3i], so the normal
// array must be as long as the vertex array. Texture coordinates are sent only for a mesh that has
// any (the room).
GLuint FieldMeshes::compile(const Mesh &mesh)
{
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    const bool textured = !mesh.texCoords.isEmpty();
    for (const MeshPart &part : mesh.parts) {
        glBegin(glPrimitive(part.primitive));
        for (int i = part.first; i < part.first + part.count; ++i) {
            glNormal3fv(&mesh.normals[3 * i]);
            if (textured)
                glTexCoord2fv(&mesh.texCoords[2 * i]);
            glVertex3fv(&mesh.vertices[3 * i]);
        }
        glEnd();
    }
    glEndList();
    return list;
}

void FieldMeshes::upload(const Mesh &mesh, GLuint *vertices, GLuint *indices, GLuint *normals,
                         GLuint *texCoords)
{
    // Identity indices 0..n-1 keep the drawing order of the arrays; for example, a flat box of 24
    // vertices gets indices 0..23, which is 96 bytes.
    QVector<GLuint> order(mesh.vertexCount());
    for (int i = 0; i < order.size(); ++i)
        order[i] = GLuint(i);
    *vertices = bufferOf(GL_ARRAY_BUFFER_ARB, mesh.vertices.constData(),
                         mesh.vertices.size() * qsizetype(sizeof(float)));
    *normals = bufferOf(GL_ARRAY_BUFFER_ARB, mesh.normals.constData(),
                        mesh.normals.size() * qsizetype(sizeof(float)));
    *indices = bufferOf(GL_ELEMENT_ARRAY_BUFFER_ARB, order.constData(),
                        order.size() * qsizetype(sizeof(GLuint)));
    // A null pointer skips the texture-coordinate buffer; only the room passes one.
    if (texCoords)
        *texCoords = bufferOf(GL_ARRAY_BUFFER_ARB, mesh.texCoords.constData(),
                              mesh.texCoords.size() * qsizetype(sizeof(float)));
}

void FieldMeshes::createDisplayLists(const FieldGeometry &geometry)
{
    wallVertices = geometry.innerWall.vertexCount();
    innerWallList = compile(geometry.innerWall);
    outerWallList = compile(geometry.outerWall);
    floorList = compile(geometry.floorPiece);
    roomList = compile(geometry.room);
    boxList = compile(geometry.box);
}

void FieldMeshes::createBuffers(const FieldGeometry &geometry)
{
    const GlExtensions &gl = glExtensions();
    // Without buffer support nothing is uploaded, and both meshBuffers and wallVertices keep their
    // earlier values.
    if (!gl.hasBuffers())
        return;
    wallVertices = geometry.innerWall.vertexCount();
    GLuint *b = meshBuffers;
    upload(geometry.innerWall, &b[InnerWallVertices], &b[InnerWallIndices], &b[InnerWallNormals],
           nullptr);
    upload(geometry.outerWall, &b[OuterWallVertices], &b[OuterWallIndices], &b[OuterWallNormals],
           nullptr);
    upload(geometry.floorPiece, &b[FloorVertices], &b[FloorIndices], &b[FloorNormals], nullptr);
    upload(geometry.room, &b[RoomVertices], &b[RoomIndices], &b[RoomNormals], &b[RoomTexCoords]);
    upload(geometry.box, &b[BoxVertices], &b[BoxIndices], &b[BoxNormals], nullptr);
    // Unbinds the buffers the last upload left bound, so that later vertex-array calls and the
    // painter do not read from the box's buffers.
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void FieldMeshes::deleteDisplayLists()
{
    // A zero name is skipped, and every name is zeroed, so a second call deletes nothing.
    for (GLuint *list : {&boxList, &innerWallList, &outerWallList, &floorList, &roomList}) {
        if (*list)
            glDeleteLists(*list, 1);
        *list = 0;
    }
}

void FieldMeshes::deleteBuffers()
{
    const GlExtensions &gl = glExtensions();
    for (GLuint &buffer : meshBuffers) {
        // When the delete function is absent, the names are only zeroed.
        if (buffer && gl.deleteBuffers)
            gl.deleteBuffers(1, &buffer);
        buffer = 0;
    }
}
