// Frames per second of the game's frame at a window size, for each visual
// quality and each storage of the field objects (buffer objects, display
// lists), with the empty field and with a four-player game, and the time of
// a frame spent in the scene and in the 2D overlay (medians of single frames
// waited for; the rest of a frame is the copy to the window and the swap).
// The frame is the game's own widget with its head-up display.
//
//   scene-fps [SECONDS per case, default 5] [WIDTH HEIGHT, default 1280 1024]
//             [CASE: a part of the row's name, e.g. "4 players buffers 1", to run
//              only the rows that contain it (for a profiler)]
//
// Each case runs in windows of one second; on a shared machine the best
// window is the closest to what the renderer can do, the median what it did.
//
// The samples per pixel are the game's choice for the renderer (none on a
// software rasteriser); BRIKWERK_SAMPLES=N forces N, as in the game.
//
// Run it under the X server the game would use (Xvfb for the software
// renderer: xvfb-run -a -s '-screen 0 1280x1024x24' build-release/bench/scene-fps).

#include "gui/ClientMain.h"
#include "gui/GLWidget.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "scene/SurfaceSamples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace {

// A game of four players on 48 columns: a stack of three rows with gaps,
// four falling blocks and four parked next blocks, the player list with
// pings, a score, the play time and two chat lines.
void fourPlayerGame(GLWidget &widget)
{
    widget.setFieldsizeX(48);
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
    widget.processNewBlock(ground);
    for (int player = 0; player < 4; ++player) {
        widget.processNewBlock(new GameBlock(1 + player, player, player + 1, player * 600,
                                             700 + 150 * player, player % 4, 48));
        const int parked = -500 * (player + 1);
        widget.processNewBlock(new GameBlock(5 + player, player, player, parked, parked, 0, 48));
    }
    widget.updatePlayerlist(
        {0, 1, 2, 3}, {"Ann", "Bea", "Cid", "Dan"}, {0, 1, 2, 3},
        {GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing});
    widget.updatePinglist({0, 1, 2, 3}, {0, 12, 40, 85});
    widget.setScore(120, true);
    widget.displayChatMessage(1, QStringLiteral("nice one"));
    widget.displayChatMessage(-3, QStringLiteral("Dan has joined the game."));
}

// The game's widget, its frame timed on request.
class BenchWidget : public GLWidget
{
public:
    BenchWidget(const GuiSettings &options, const Services &services)
        : GLWidget(nullptr, options, 0, 0, services)
    {}

    FrameTiming *timing = nullptr;
    int paintedFrames = 0;

    void paintGL() override
    {
        paintFrame(surface, scene, *this, frameInputs(), timing);
        ++frames;
        ++paintedFrames;
    }
};

// The window as the game builds it: the widget fills a plain top-level.
struct BenchWindow
{
    BenchWindow(bool plain, int quality, bool game)
    {
        GuiSettings options;
        options.showIntro = false;
        options.showFPS = true;
        options.playSounds = false;
        options.quality = quality;
        GLWidget::Services services;
        services.animate = false; // the frames follow the swaps below
        widget = new BenchWidget(options, services);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        widget->resetGui(true, 4, false, true, false, 0);
        widget->setBaseState(GuiGame, QString());
        widget->startPlayTime();
        if (game)
            fourPlayerGame(*widget);
        if (plain)
            qputenv("BRIKWERK_GL_PLAIN", "1");
    }
    ~BenchWindow() { qunsetenv("BRIKWERK_GL_PLAIN"); }

    QWidget window;
    BenchWidget *widget;
};

struct Result
{
    double bestFps = 0;
    double medianFps = 0;
    double sceneMs = 0;
    double overlayMs = 0;
    double cpuMs = 0;  // CPU time of all the process's threads per frame
    double mainMs = 0; // of the GUI thread alone: what does not overlap the renderer's threads
};

// CPU time of the whole process (the renderer's threads included), ms.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU time of the calling thread, ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

Result measure(bool plain, int quality, bool game, int seconds, int width, int height)
{
    BenchWindow bench(plain, quality, game);
    bench.window.resize(width, height);
    bench.window.show();
    BenchWidget &widget = *bench.widget;
    // Repaint as soon as the last frame is on screen.
    QObject::connect(widget.surface, &GLSurface::frameShown, &widget, [&widget] {
        QMetaObject::invokeMethod(
            &widget, [&widget] { widget.drawFrameNow(); }, Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) // warm up: set-up, caches, the first frames
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qunsetenv("BRIKWERK_GL_PLAIN");

    Result result;
    QList<double> windows;
    int frames = 0;
    const double cpuStart = processCpuMs();
    const double mainStart = threadCpuMs();
    for (int w = 0; w < seconds; ++w) {
        widget.paintedFrames = 0;
        clock.restart();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        windows.append(widget.paintedFrames * 1000.0 / double(clock.elapsed()));
        frames += widget.paintedFrames;
    }
    result.cpuMs = (processCpuMs() - cpuStart) / std::max(1, frames);
    result.mainMs = (threadCpuMs() - mainStart) / std::max(1, frames);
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
    setClientSurfaceFormat(preferredSamples);
    QApplication app(argc, argv);
    const GlProbe probe = probeOpenGL();
    if (!probe.available) {
        QTextStream(stderr) << "scene-fps: no OpenGL on this display\n";
        return 1;
    }
    const int samples = samplesForRenderer(probe);
    setClientSurfaceFormat(samples);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    const int width = args.size() > 3 ? args[2].toInt() : 1280;
    const int height = args.size() > 3 ? args[3].toInt() : 1024;
    const QString only = args.size() > 4 ? args[4].simplified() : QString();

    QTextStream out(stdout);
    out << QStringLiteral("frame at %1x%2 on %3, %4 samples per pixel, %5 s per case\n")
               .arg(width)
               .arg(height)
               .arg(QString::fromLatin1(probe.renderer))
               .arg(samples)
               .arg(seconds);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("field"), -12)
               .arg(QStringLiteral("objects"), -14)
               .arg(QStringLiteral("quality"), -8)
               .arg(QStringLiteral("best fps"), 9)
               .arg(QStringLiteral("median fps"), 11)
               .arg(QStringLiteral("scene ms"), 9)
               .arg(QStringLiteral("overlay ms"), 11)
               .arg(QStringLiteral("CPU ms"), 7)
               .arg(QStringLiteral("main ms"), 8);
    out.flush();
    for (bool game : {false, true}) {
        for (bool plain : {false, true}) {
            for (int quality = 0; quality <= 2; ++quality) {
                const QString name =
                    QStringLiteral("%1 %2 %3")
                        .arg(game ? QStringLiteral("4 players") : QStringLiteral("empty"),
                             plain ? QStringLiteral("lists") : QStringLiteral("buffers"))
                        .arg(quality);
                if (!name.contains(only))
                    continue;
                const Result r = measure(plain, quality, game, seconds, width, height);
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                           .arg(game ? QStringLiteral("4 players") : QStringLiteral("empty"), -12)
                           .arg(plain ? QStringLiteral("lists") : QStringLiteral("buffers"), -14)
                           .arg(quality, -8)
                           .arg(r.bestFps, 9, 'f', 1)
                           .arg(r.medianFps, 11, 'f', 1)
                           .arg(r.sceneMs, 9, 'f', 2)
                           .arg(r.overlayMs, 11, 'f', 2)
                           .arg(r.cpuMs, 7, 'f', 1)
                           .arg(r.mainMs, 8, 'f', 2);
                out.flush();
            }
        }
    }
    return 0;
}
