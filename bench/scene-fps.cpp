// Frames per second of the game's frame at a window size, for each visual
// quality and each storage of the field objects (buffer objects, display
// lists), with the empty field and with a four-player game, and the time of
// a frame spent in the scene and in the 2D overlay (medians of single frames
// waited for; the rest of a frame is Qt's composition and the buffer swap).
//
//   scene-fps [SECONDS per case, default 5] [WIDTH HEIGHT, default 1280 1024]
//
// Each case runs in windows of one second; on a shared machine the best
// window is the closest to what the renderer can do, the median what it did.
//
// BRIKWERK_SAMPLES=N asks for N samples per pixel instead of the game's 4.
//
// Run it under the X server the game would use (Xvfb for the software
// renderer: xvfb-run -a -s '-screen 0 1280x1024x24' build-release/bench/scene-fps).

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "resources/ClientResources.h"
#include "scene/BlockView.h"
#include "scene/FramePainter.h"
#include "scene/OverlayDrawers.h"
#include "scene/SceneRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTextStream>

#include <algorithm>

namespace {

// A game of four players on 48 columns: a stack of three rows with gaps,
// four falling blocks and four parked next blocks.
void fourPlayerGame(BlockView &view)
{
    view.setFieldsizeX(48);
    auto *ground = new GameBlock(0, 0, 0, 48);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 48; ++column) {
            if ((column + row) % 7 == 0)
                continue;
            const int x[4] = {column * 50, column * 50, column * 50, column * 50};
            const int y[4] = {row * 50, row * 50, row * 50, row * 50};
            ground->boxes.append(new GameBox((column + row) % 6, x, y, 48));
        }
    }
    view.addBlock(ground);
    for (int player = 0; player < 4; ++player) {
        view.addBlock(new GameBlock(1 + player, player, player + 1, player * 600,
                                    700 + 150 * player, player % 4, 48));
        const int parked = -500 * (player + 1);
        view.addBlock(new GameBlock(5 + player, player, player, parked, parked, 0, 48));
    }
}

class BenchWidget : public QOpenGLWidget, public OverlayDrawers
{
public:
    BenchWidget(bool plain, int quality, bool game) : plain(plain)
    {
        renderer.setQuality(quality);
        if (game) {
            renderer.setFieldsizeX(48);
            fourPlayerGame(view);
            inputs.scene.showPointers = true;
        }
        inputs.overlay.states = {GuiGame};
        inputs.overlay.showFPS = true;
        inputs.overlay.score = 12345;
        inputs.overlay.playTimeMs = 754000;
        inputs.scene.blocks = &view;
        hud.setPixelSize(30);
        hud.setBold(true);
    }
    ~BenchWidget() override { renderer.releaseGL(); }

    SceneRenderer renderer{this};
    BlockView view;
    FrameInputs inputs;
    FrameTiming *timing = nullptr;
    int frames = 0;

    // A head-up display of a few texts stands in for the overlay.
    void drawFPS(QPainter &p) override { text(p, 5, 40, QStringLiteral("FPS: 60")); }
    void drawScore(QPainter &p, int y, int score) override
    {
        text(p, width() - 250, y + 30, QStringLiteral("Score: %1").arg(score));
    }
    void drawTime(QPainter &p, int y, QTime time) override
    {
        text(p, width() - 250, y + 30, time.toString(QStringLiteral("hh:mm:ss")));
    }
    void drawPlayerlist(QPainter &p, bool) override
    {
        for (int i = 0; i < 4; ++i)
            text(p, 5, height() - 40 * (i + 1), QStringLiteral("Player %1   42 ms").arg(i + 1));
    }

protected:
    void initializeGL() override
    {
        if (plain)
            qputenv("BRIKWERK_GL_PLAIN", "1");
        renderer.initializeGL(false);
        qunsetenv("BRIKWERK_GL_PLAIN");
    }
    void resizeGL(int w, int h) override
    {
        inputs.scene.aspect = sceneAspect(w, h);
        inputs.overlay.scale = overlayScale(w, h);
    }
    void paintGL() override
    {
        paintFrame(this, renderer, *this, inputs, timing);
        ++frames;
    }

private:
    void text(QPainter &p, int x, int y, const QString &s)
    {
        p.setFont(hud);
        p.setPen(Qt::white);
        p.drawText(x, y, s);
    }

    bool plain;
    QFont hud;
};

struct Result
{
    double bestFps = 0;
    double medianFps = 0;
    double sceneMs = 0;
    double overlayMs = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

Result measure(bool plain, int quality, bool game, int seconds, int width, int height)
{
    BenchWidget widget(plain, quality, game);
    widget.resize(width, height);
    widget.show();
    // Repaint as soon as the last frame is on screen.
    QObject::connect(&widget, &QOpenGLWidget::frameSwapped, &widget,
                     [&widget] { widget.update(); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) // warm up: set-up, caches, the first frames
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    Result result;
    QList<double> windows;
    for (int w = 0; w < seconds; ++w) {
        widget.frames = 0;
        clock.restart();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        windows.append(widget.frames * 1000.0 / double(clock.elapsed()));
    }
    result.bestFps = *std::max_element(windows.cbegin(), windows.cend());
    result.medianFps = median(windows);

    // The split between scene and overlay, measured on frames of their own
    // since measuring waits for the pipeline.
    FrameTiming timing;
    widget.timing = &timing;
    const int timedFrames = 21;
    QList<double> scene;
    QList<double> overlay;
    for (int i = 0; i < timedFrames; ++i) {
        widget.grabFramebuffer();
        scene.append(timing.sceneNs / 1e6);
        overlay.append(timing.overlayNs / 1e6);
    }
    result.sceneMs = median(scene);
    result.overlayMs = median(overlay);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    const int samples = qEnvironmentVariableIsSet("BRIKWERK_SAMPLES")
                            ? qEnvironmentVariableIntValue("BRIKWERK_SAMPLES")
                            : 4;
    format.setSamples(samples);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    initClientResources();
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    const int width = args.size() > 3 ? args[2].toInt() : 1280;
    const int height = args.size() > 3 ? args[3].toInt() : 1024;

    QTextStream out(stdout);
    out << QStringLiteral("frame at %1x%2, %3 samples per pixel, %4 s per case\n")
               .arg(width)
               .arg(height)
               .arg(samples)
               .arg(seconds);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("field"), -12)
               .arg(QStringLiteral("objects"), -14)
               .arg(QStringLiteral("quality"), -8)
               .arg(QStringLiteral("best fps"), 9)
               .arg(QStringLiteral("median fps"), 11)
               .arg(QStringLiteral("scene ms"), 9)
               .arg(QStringLiteral("overlay ms"), 11);
    out.flush();
    for (bool game : {false, true}) {
        for (bool plain : {false, true}) {
            for (int quality = 0; quality <= 2; ++quality) {
                const Result r = measure(plain, quality, game, seconds, width, height);
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                           .arg(game ? QStringLiteral("4 players") : QStringLiteral("empty"), -12)
                           .arg(plain ? QStringLiteral("lists") : QStringLiteral("buffers"), -14)
                           .arg(quality, -8)
                           .arg(r.bestFps, 9, 'f', 1)
                           .arg(r.medianFps, 11, 'f', 1)
                           .arg(r.sceneMs, 9, 'f', 2)
                           .arg(r.overlayMs, 11, 'f', 2);
                out.flush();
            }
        }
    }
    return 0;
}
