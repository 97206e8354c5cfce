// The room alone: milliseconds per frame of one viewport with an empty field
// (the camera, the room at each quality, nothing else), drawn by the scene
// renderer with the game's textures into an offscreen framebuffer, so that no
// window, overlay or buffer swap takes part. CPU time counts the software
// renderer's threads too.
//
//   room-draw [FRAMES per case, default 60] [WIDTH HEIGHT, default 1280 1024] [SAMPLES, default 4]
//
// Run it under the X server the game would use (Xvfb for the software
// renderer: xvfb-run -a -s '-screen 0 1280x1024x24' build-release/bench/room-draw).

#include "resources/ClientResources.h"
#include "scene/BlockView.h"
#include "scene/SceneRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTextStream>

#include <ctime>

namespace {

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Case
{
    const char *name;
    int quality;
    bool plain; // no buffer objects, no bump mapping
};

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
    bool bump = false;
    bool buffers = false;
};

Timing measure(const Case &c, int frames, QOpenGLFramebufferObject &target)
{
    if (c.plain)
        qputenv("BRIKWERK_GL_PLAIN", "1");
    SceneRenderer renderer(nullptr);
    renderer.setQuality(c.quality);
    renderer.initializeGL(false);
    qunsetenv("BRIKWERK_GL_PLAIN");

    BlockView empty;
    SceneState state;
    state.height = target.height();
    state.aspect = float(target.width()) / float(target.height());
    state.blocks = &empty;

    target.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_MULTISAMPLE);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.drawScene(0, target.width(), 0, state);
        glFinish();
    };
    for (int i = 0; i < 5; ++i)
        frame();
    const double wall = seconds(CLOCK_MONOTONIC);
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < frames; ++i)
        frame();
    Timing timing;
    timing.wallMs = (seconds(CLOCK_MONOTONIC) - wall) * 1000.0 / frames;
    timing.cpuMs = (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000.0 / frames;
    timing.bump = renderer.bumpSupported;
    timing.buffers = renderer.vboSupported;
    target.release();
    // Without a widget the renderer leaves its names to the context, which
    // goes at the end.
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    initClientResources();
    const QStringList args = app.arguments();
    const int frames = args.size() > 1 ? std::max(1, args[1].toInt()) : 60;
    const int width = args.size() > 3 ? std::max(16, args[2].toInt()) : 1280;
    const int height = args.size() > 3 ? std::max(16, args[3].toInt()) : 1024;
    const int samples = args.size() > 4 ? std::max(0, args[4].toInt()) : 4;

    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create()) {
        QTextStream(stderr) << "no OpenGL context: run it under an X server\n";
        return 1;
    }
    surface.setFormat(context.format());
    surface.create();
    context.makeCurrent(&surface);
    QOpenGLFramebufferObjectFormat targetFormat;
    targetFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    targetFormat.setSamples(samples);
    QOpenGLFramebufferObject target(width, height, targetFormat);

    QTextStream out(stdout);
    out << QStringLiteral("room alone at %1x%2, %3 samples per pixel, %4 frames per case\n")
               .arg(width)
               .arg(height)
               .arg(samples)
               .arg(frames);
    out << QStringLiteral("%1 %2 %3\n")
               .arg(QStringLiteral("case"), -34)
               .arg(QStringLiteral("wall ms"), 8)
               .arg(QStringLiteral("cpu ms"), 8);
    const Case cases[] = {
        {"quality 0", 0, false}, {"quality 0, display list", 0, true},
        {"quality 1", 1, false}, {"quality 1, display list", 1, true},
        {"quality 2", 2, false}, {"quality 2, plain GL", 2, true},
    };
    for (const Case &c : cases) {
        const Timing t = measure(c, frames, target);
        const QString name =
            QStringLiteral("%1 (%2%3)")
                .arg(QString::fromLatin1(c.name))
                .arg(t.buffers ? QStringLiteral("buffers") : QStringLiteral("lists"))
                .arg(c.quality >= 2
                         ? (t.bump ? QStringLiteral(", bump") : QStringLiteral(", no bump"))
                         : QString());
        out << QStringLiteral("%1 %2 %3\n")
                   .arg(name, -34)
                   .arg(t.wallMs, 8, 'f', 2)
                   .arg(t.cpuMs, 8, 'f', 2);
        out.flush();
    }
    return 0;
}
