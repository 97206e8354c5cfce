#ifndef BRIKWERK_SCENE_SCENERENDERER_H
#define BRIKWERK_SCENE_SCENERENDERER_H

#include "scene/FieldMeshes.h"
#include "scene/GameRoom.h"
#include "scene/SwapControl.h"

#include <QMutex>
#include <QVector3D>
#include <QtGui/qopengl.h>

class BlockView;
class GLTarget;

// What one viewport of the scene draws from, filled by the widget each frame.
struct SceneState
{
    int height = 0;             // widget height in device pixels
    float aspect = 4.0f / 3.0f; // projection aspect of the whole widget
    bool splitscreen = false;
    const BlockView *blocks = nullptr;
    int cameraOffset[2] = {0, 0};    // extra camera turn per local player, 1/50 column
    bool showPointers = false;       // the landing marker under falling blocks
    int overrideColor[2] = {-1, -1}; // one colour for every block, per local player; -1 none
};

// The GL side of the 3D scene, owned by the GL widget: the set-up with its
// extension tests, textures and cube map, the field objects and their
// rebuilds, and the drawing of one viewport. The widget's slots keep the
// names; this does the work.
//
// The environment variable BRIKWERK_GL_PLAIN=1 switches vertex buffers and
// bump mapping off, so that the plain path runs on drivers that have both.
class SceneRenderer
{
public:
    explicit SceneRenderer(GLTarget *target);
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // From the widget's initializeGL, context current: textures, the
    // extension tests, the cube map, the field objects for the width and
    // quality set so far, swap control and the vertical-sync option.
    void initializeGL(bool enableVSync);
    bool isInitialized() const { return initialized; }

    // Store the value and rebuild the field objects. Before the GL set-up
    // the value is kept for it; afterwards the widget's context is made
    // current for the rebuild. A width other than 12, 24, 36 or 48 is
    // refused (false) and changes nothing.
    void setQuality(int quality);
    bool setFieldsizeX(int fieldsizeX);
    int getQuality() const { return quality; }
    int getFieldsizeX() const { return fieldsizeX; }
    // Counts the builds of the GL objects (set-up, rebuilds, release): a
    // frame drawn with other objects differs even where the values agree.
    quint64 buildCount() const { return builds; }

    // Swap interval 1 or 0 where the window system offers it.
    void setVSync(bool on);

    // Frees every GL name, making the widget's context current; does nothing
    // when the set-up never ran.
    void releaseGL();

    // One viewport: x and width in device pixels, the local player whose
    // camera it shows. Holds geometryMutex throughout.
    void drawScene(int x, int width, int player, const SceneState &state);

    // Drawn by drawScene inside the field's transform.
    void drawFloor(float radius);
    void drawBlocks(int player, const SceneState &state);
    void drawWalls();

    // What the set-up found and made; the room's drawing reads them.
    bool bumpSupported = false;
    bool vboSupported = false;
    bool swapControlSupported = false;
    GLuint wallTexture = 0;
    GLuint boxTexture = 0;
    GLuint bumpTexture = 0;
    GLuint normalisationCubeMap = 0;
    FieldMeshes meshes;
    // The relief around the field at the highest quality.
    GameRoom room;
    // The floor pieces' colour (RGB used) and the translucent core's.
    GLfloat floorColor[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    GLfloat wallColor[4] = {0.0f, 0.0f, 0.0f, 0.45f};
    // Held while the field objects are built, rebuilt or drawn.
    QMutex geometryMutex;

private:
    // The room around the field at the camera column, with the room light
    // (room coordinates).
    void drawField(float column, const QVector3D &light);
    // Rebuild with the context current and geometryMutex held.
    void rebuildGeometry();
    // Runs f with the target's context current (made current only if needed).
    template <typename F> void withContext(F f);

    GLTarget *target;
    SwapControl swapControl;
    bool initialized = false;
    int quality = 1;
    int fieldsizeX = 12;
    quint64 builds = 0;
};

#endif
