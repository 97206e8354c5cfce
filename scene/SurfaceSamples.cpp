/*
 * Decides the multisample count for the game's surfaces. probeOpenGL makes a throwaway context on
 * an offscreen surface to read GL_RENDERER. samplesForRenderer then passes that name, together
 * with BRIKWERK_SAMPLES, to chooseSamples, where a valid override wins, a software rasteriser gets
 * 0 and any other renderer gets preferredSamples.
 */
#include "scene/SurfaceSamples.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

bool isSoftwareRenderer(const QByteArray &renderer)
{
    // Lowercasing and substring matching let a name such as "llvmpipe (…)" match regardless of
    // case or suffix.
    const QByteArray name = renderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

int chooseSamples(const QByteArray &renderer, const QByteArray &override)
{
    bool number = false;
    // Trimming accepts " 8 "; empty text, non-numbers and values outside 0..16 (for example 32)
    // fall through to the renderer.
    const int forced = override.trimmed().toInt(&number);
    if (number && forced >= 0 && forced <= maximumSamples)
        return forced;
    return isSoftwareRenderer(renderer) ? 0 : preferredSamples;
}

GlProbe probeOpenGL()
{
    GlProbe probe;
    QOpenGLContext context;
    probe.available = context.create();
    if (!probe.available)
        return probe;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // Without a current context the renderer stays unknown: taken for hardware.
    if (!context.makeCurrent(&surface))
        return probe;
    const GLubyte *renderer = context.functions()->glGetString(GL_RENDERER);
    if (renderer)
        probe.renderer = QByteArray(reinterpret_cast<const char *>(renderer));
    context.doneCurrent();
    return probe;
}

int samplesForRenderer(const GlProbe &probe)
{
    return chooseSamples(probe.renderer, qgetenv("BRIKWERK_SAMPLES"));
}
