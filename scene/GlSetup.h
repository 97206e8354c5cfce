#ifndef BRIKWERK_SCENE_GLSETUP_H
#define BRIKWERK_SCENE_GLSETUP_H

#include <QtGui/qopengl.h>

class QImage;
class QOpenGLContext;

// GL helpers of the widget's set-up. All of them need the widget's context
// current.

// Whole-word test of an extension in the current context's extension list.
bool isExtensionSupported(const char *name);

// Fill the process-wide entry-point table for a feature group once the
// extension list names it. A listed extension whose entry points do not all
// resolve counts as missing: the table stays empty for it and false is returned.
bool loadMultitextureEntryPoints(QOpenGLContext *context);
bool loadBufferEntryPoints(QOpenGLContext *context);

// Uploads an image as an RGBA 2D texture, bottom row first as GL expects,
// with its complete chain of mipmap levels, a trilinear minification filter
// and a linear magnification filter. A null image gives a one-texel white
// texture. Leaves the texture bound.
GLuint uploadTexture(const QImage &image);

// Fills the six faces of the bound cube-map texture with unit directions.
// False, uploading nothing, when the working memory cannot be had.
bool createNormalisationCubeMap(int size);

#endif
