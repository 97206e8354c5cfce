/*
 * Sets up and keeps the scene's GL objects. initializeGL tests extensions, loads textures and the
 * normalisation cube map, chooses between buffer objects and display lists, and builds the field
 * objects. setQuality and setFieldsizeX rebuild them under geometryMutex, with the target's
 * context made current through withContext, and releaseGL deletes every name. Each build or
 * release increments builds, which SceneKey reads to tell frames drawn with different objects
 * apart.
 */
#include "scene/SceneRenderer.h"

#include "scene/FieldGeometry.h"
#include "scene/GLTarget.h"
#include "scene/GlExtensions.h"
#include "scene/GlSetup.h"

#include <QImage>
#include <QMutexLocker>
#include <QOpenGLContext>

namespace {

// The cube map's edge length in texels, as passed to createNormalisationCubeMap.
constexpr int cubeMapSize = 32;

// The four extensions of the DOT3 relief, tested in this order.
const char *const bumpExtensions[] = {"GL_ARB_multitexture", "GL_ARB_texture_cube_map",
                                      "GL_ARB_texture_env_combine", "GL_ARB_texture_env_dot3"};

bool plainGlRequested()
{
    // Any non-zero integer switches the plain path on; an unset or non-numeric value reads as 0.
    return qEnvironmentVariableIntValue("BRIKWERK_GL_PLAIN") != 0;
}

// The parameters act on whatever is bound to GL_TEXTURE_2D, so this relies on uploadTexture
// leaving the new texture bound; GL_REPEAT tiles coordinates beyond 1.
GLuint loadRepeatingTexture(const char *resource)
{
    const GLuint name = uploadTexture(QImage(QString::fromLatin1(resource)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return name;
}

} // namespace

SceneRenderer::SceneRenderer(GLTarget *target) : target(target) {}

template <typename F> void SceneRenderer::withContext(F f)
{
    QOpenGLContext *own = target ? target->glContext() : nullptr;
    // Without a target or a context, f is skipped without notice.
    if (!own)
        return;
    // A context is made current and released again only when it was not already current, so calls
    // made during painting leave the current context as it is.
    const bool wasCurrent = QOpenGLContext::currentContext() == own;
    if (!wasCurrent)
        target->makeGLCurrent();
    f();
    if (!wasCurrent)
        target->doneGLCurrent();
}

void SceneRenderer::initializeGL(bool enableVSync)
{
    // A second call means a new context: the old names went with the old one.
    meshes = FieldMeshes();
    bumpSupported = vboSupported = swapControlSupported = false;
    boxTexture = bumpTexture = normalisationCubeMap = 0;
    const bool plain = plainGlRequested();
    QOpenGLContext *context = QOpenGLContext::currentContext();

    wallTexture = uploadTexture(QImage(QStringLiteral(":/textures/wall")));
    {
        QMutexLocker lock(&geometryMutex);
        // The relief needs every listed extension and no plain request; the && chain stops
        // querying after the first missing one.
        bool bump = !plain;
        for (const char *name : bumpExtensions)
            bump = bump && isExtensionSupported(name);
        if (bump && loadMultitextureEntryPoints(context)) {
            bumpSupported = true;
            bumpTexture = loadRepeatingTexture(":/textures/box_bm");
            boxTexture = loadRepeatingTexture(":/textures/box");
            glGenTextures(1, &normalisationCubeMap);
            glBindTexture(GL_TEXTURE_CUBE_MAP, normalisationCubeMap);
            // A failed cube map turns the relief off, but its textures keep their names until
            // releaseGL deletes them.
            if (!createNormalisationCubeMap(cubeMapSize))
                bumpSupported = false;
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
        // Leaves no 2D texture bound once set-up is done.
        glBindTexture(GL_TEXTURE_2D, 0);
        // This must be decided before rebuildGeometry, which builds buffers or display lists from
        // vboSupported.
        vboSupported = !plain && isExtensionSupported("GL_ARB_vertex_buffer_object") &&
                       loadBufferEntryPoints(context);
        // Set before the rebuild, so that later setters rebuild on their own.
        initialized = true;
        rebuildGeometry();
    }
    // Swap control is detected outside the lock, still with the context current.
    swapControlSupported = swapControl.detect();
    if (swapControlSupported)
        setVSync(enableVSync);
}

void SceneRenderer::rebuildGeometry()
{
    ++builds;
    const FieldGeometry geometry = buildFieldGeometry(fieldsizeX, quality);
    // Each path deletes the previous objects of its own kind before creating new ones.
    if (vboSupported) {
        meshes.deleteBuffers();
        meshes.createBuffers(geometry);
    } else {
        meshes.deleteDisplayLists();
        meshes.createDisplayLists(geometry);
    }
}

void SceneRenderer::setQuality(int newQuality)
{
    QMutexLocker lock(&geometryMutex);
    quality = newQuality;
    // Before set-up the value is only stored, and initializeGL builds with it later.
    if (initialized)
        withContext([this] { rebuildGeometry(); });
}

bool SceneRenderer::setFieldsizeX(int newFieldsizeX)
{
    // A refused width returns before taking the lock, so the stored width is left untouched.
    if (!isValidFieldWidth(newFieldsizeX))
        return false;
    QMutexLocker lock(&geometryMutex);
    fieldsizeX = newFieldsizeX;
    if (initialized)
        withContext([this] { rebuildGeometry(); });
    return true;
}

void SceneRenderer::setVSync(bool on)
{
    // Without swap support or a target, nothing happens.
    if (swapControlSupported && target)
        swapControl.setInterval(target->swapWindow(), on);
}

void SceneRenderer::releaseGL()
{
    if (!initialized)
        return;
    withContext([this] {
        QMutexLocker lock(&geometryMutex);
        // Each name is reset to 0, so a later release deletes nothing twice.
        for (GLuint *texture : {&boxTexture, &bumpTexture, &wallTexture, &normalisationCubeMap}) {
            if (*texture)
                glDeleteTextures(1, texture);
            *texture = 0;
        }
        // Deletion follows the same vboSupported flag that chose how the objects were built.
        if (vboSupported)
            meshes.deleteBuffers();
        else
            meshes.deleteDisplayLists();
    });
    initialized = false;
    // Incremented even on release, so a key taken afterwards differs from one taken before.
    ++builds;
}
