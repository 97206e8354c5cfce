#ifndef BRIKWERK_SCENE_SURFACESAMPLES_H
#define BRIKWERK_SCENE_SURFACESAMPLES_H

#include <QByteArray>

// How many samples per pixel the game's GL surfaces ask for. Multisampling
// smooths the edges of the blocks and the room; a GPU does it almost for
// free, but a software rasteriser resolves every frame on the CPU (at
// 1280x1024 on llvmpipe about 16 ms a frame), which alone keeps the game
// below 60 frames per second. So software rasterisers get none.

// Samples per pixel where the renderer does them cheaply.
constexpr int preferredSamples = 4;
// The most samples an override may ask for.
constexpr int maximumSamples = 16;

// GL_RENDERER names one of Mesa's software rasterisers (llvmpipe,
// softpipe, swrast), also behind a layered driver.
bool isSoftwareRenderer(const QByteArray &renderer);

// The samples for a renderer. The override is the value of
// BRIKWERK_SAMPLES: a whole number 0 to 16 wins over the renderer (0 turns
// multisampling off); anything else is ignored.
int chooseSamples(const QByteArray &renderer, const QByteArray &override);

struct GlProbe
{
    bool available = false; // a context could be made
    QByteArray renderer;    // its GL_RENDERER (empty when it could not be made current)
};

// Makes a context of the default surface format on an offscreen surface and
// reads its renderer. Needs the application object.
GlProbe probeOpenGL();

// chooseSamples for the probed renderer and the environment.
int samplesForRenderer(const GlProbe &probe);

#endif
