#ifndef BRIKWERK_SCENE_GLEXTENSIONS_H
#define BRIKWERK_SCENE_GLEXTENSIONS_H

#include <GL/gl.h>
#include <GL/glext.h>

// Entry points of the optional OpenGL extensions. The widget fills them once
// its context lists the extension; until then they are null and the callers
// take the fixed-function path. There is one GL widget, hence one table.
struct GlExtensions
{
    // GL_ARB_vertex_buffer_object
    PFNGLBINDBUFFERARBPROC bindBuffer = nullptr;
    PFNGLGENBUFFERSARBPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSARBPROC deleteBuffers = nullptr;
    PFNGLBUFFERDATAARBPROC bufferData = nullptr;
    // GL_ARB_multitexture
    PFNGLACTIVETEXTUREARBPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2f = nullptr;
    PFNGLMULTITEXCOORD3FARBPROC multiTexCoord3f = nullptr;

    bool hasBuffers() const { return bindBuffer && genBuffers && deleteBuffers && bufferData; }
    // Texture units of the fixed-function pipeline (GL_MAX_TEXTURE_UNITS), 0
    // without multitexture.
    int textureUnits = 0;

    bool hasMultitexture() const { return activeTexture && clientActiveTexture && multiTexCoord2f; }
};

GlExtensions &glExtensions();

#endif
