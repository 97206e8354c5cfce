/*
 * Prepares GL for the widget: it tests names against the current context's extension list, fills
 * the shared GlExtensions table with entry points, and uploads the 2D and cube-map textures. Each
 * loader resolves its whole group or clears it, so the table's has-checks see all or nothing. Both
 * uploads leave the unpack alignment at 4.
 */
#include "scene/GlSetup.h"

#include "scene/CubeMapTexels.h"
#include "scene/ExtensionList.h"
#include "scene/GlExtensions.h"

#include <QImage>
#include <QOpenGLContext>

#include <algorithm>
#include <memory>
#include <new>

namespace {

template <typename Pointer>
bool resolve(QOpenGLContext *context, Pointer &pointer, const char *name)
{
    // Writes the pointer whether or not the lookup succeeds, so a failed group can leave earlier
    // members set; that is why both loaders clear the whole group on failure.
    pointer = reinterpret_cast<Pointer>(context->getProcAddress(name));
    return pointer != nullptr;
}

} // namespace

bool isExtensionSupported(const char *name)
{
    return isExtensionListed(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)), name);
}

bool loadMultitextureEntryPoints(QOpenGLContext *context)
{
    GlExtensions &gl = glExtensions();
    // The && chain stops at the first name that does not resolve, and textureUnits is queried only
    // once all four exist.
    if (context && resolve(context, gl.clientActiveTexture, "glClientActiveTextureARB") &&
        resolve(context, gl.activeTexture, "glActiveTextureARB") &&
        resolve(context, gl.multiTexCoord2f, "glMultiTexCoord2f") &&
        resolve(context, gl.multiTexCoord3f, "glMultiTexCoord3f")) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        gl.textureUnits = units;
        return true;
    }
    gl.textureUnits = 0;
    gl.clientActiveTexture = nullptr;
    gl.activeTexture = nullptr;
    gl.multiTexCoord2f = nullptr;
    gl.multiTexCoord3f = nullptr;
    return false;
}

bool loadBufferEntryPoints(QOpenGLContext *context)
{
    GlExtensions &gl = glExtensions();
    if (context && resolve(context, gl.genBuffers, "glGenBuffersARB") &&
        resolve(context, gl.bindBuffer, "glBindBufferARB") &&
        resolve(context, gl.bufferData, "glBufferDataARB") &&
        resolve(context, gl.deleteBuffers, "glDeleteBuffersARB"))
        return true;
    gl.genBuffers = nullptr;
    gl.bindBuffer = nullptr;
    gl.bufferData = nullptr;
    gl.deleteBuffers = nullptr;
    return false;
}

GLuint uploadTexture(const QImage &image)
{
    // A null image becomes one texel filled white; mirrored() flips the rows so the image's top
    // row comes last, as GL reads the bottom row first.
    QImage pixels = image.isNull() ? QImage(1, 1, QImage::Format_RGBA8888) : image;
    if (image.isNull())
        pixels.fill(Qt::white);
    pixels = pixels.convertToFormat(QImage::Format_RGBA8888).mirrored();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Every level down to 1x1, each smoothed from the one before: a texture
    // repeated many times across a receding surface shimmers in moiré
    // without them.
    for (int level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.constBits());
        // Each axis halves with a floor of 1: 5x3 gives 2x1, then 1x1, which is uploaded before
        // the loop stops, so there are levels 0 to 2.
        if (pixels.width() == 1 && pixels.height() == 1)
            break;
        pixels = pixels
                     .scaled(std::max(1, pixels.width() / 2), std::max(1, pixels.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGBA8888);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

bool createNormalisationCubeMap(int size)
{
    const std::size_t bytes = cubeMapFaceBytes(size);
    if (bytes == 0)
        return false;
    // A nothrow allocation, so a size too large for memory returns false instead of throwing.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes]);
    if (!buffer)
        return false;
    // Rows of 3 x size bytes are not 4-byte aligned for every size.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The six face targets follow GL_TEXTURE_CUBE_MAP_POSITIVE_X consecutively; one buffer is
    // refilled and reused for each face.
    for (int face = 0; face < cubeMapFaceCount; ++face) {
        fillCubeMapFace(buffer.get(), face, size);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, size, size, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, buffer.get());
    }
    // Anything else left at 1 garbles the overlay's glyph cache.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}
