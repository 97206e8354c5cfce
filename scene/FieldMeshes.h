#ifndef BRIKWERK_SCENE_FIELDMESHES_H
#define BRIKWERK_SCENE_FIELDMESHES_H

#include <QtGui/qopengl.h>

struct FieldGeometry;
struct Mesh;

// The five field objects in GL: five display lists, or sixteen buffer
// objects where the driver has them, both filled from the same arrays. All
// operations need the widget's context current.
class FieldMeshes
{
public:
    // Order of meshBuffers.
    enum Buffer
    {
        BoxVertices,
        BoxIndices,
        BoxNormals,
        InnerWallVertices,
        InnerWallIndices,
        InnerWallNormals,
        OuterWallVertices,
        OuterWallIndices,
        OuterWallNormals,
        FloorVertices,
        FloorIndices,
        FloorNormals,
        RoomVertices,
        RoomIndices,
        RoomNormals,
        RoomTexCoords,
        BufferCount
    };

    void createDisplayLists(const FieldGeometry &geometry);
    void createBuffers(const FieldGeometry &geometry);
    void deleteDisplayLists();
    void deleteBuffers();

    // Vertices of one core-wall strip, 2 x (columns + 1).
    int wallVertexCount() const { return wallVertices; }

    GLuint meshBuffers[BufferCount] = {};
    GLuint boxList = 0;
    GLuint innerWallList = 0;
    GLuint outerWallList = 0;
    GLuint floorList = 0;
    GLuint roomList = 0;

private:
    static GLuint compile(const Mesh &mesh);
    static void upload(const Mesh &mesh, GLuint *vertices, GLuint *indices, GLuint *normals,
                       GLuint *texCoords);

    int wallVertices = 0;
};

#endif
