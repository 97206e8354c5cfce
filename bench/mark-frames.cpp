// CPU time per frame of the screens whose only change is a blinking mark
// (a text cursor's fade, the pause sign's pulse), in the game's own widget:
//   kept     the game's frames, which keep what the last frame drew;
//   whole    every frame drawn whole (as BRIKWERK_FRAME_REUSE=0 makes the game do);
//   nothing  frames in which nothing changes: what a frame costs without any
//            drawing.
// Per case the whole process's CPU time per frame (the renderer's threads
// included), that of the GUI thread, and the frame's own drawing: the CPU
// time from paintGL's start to the end of its GL work, waited for (so the
// frames are drawn one after another, without overlap); and the text runs
// laid out per frame to measure their reach (kept frames only).
//
// The screens are 1280x1024, but for one: the in-game menu over a lobby that
// shows twelve chat lines of a peer, each 200 letters in pairs of Latin,
// Cyrillic and Greek in turn (every pair a text run of its own: 1,200
// distinct runs in each frame), on a window of 640x3072, tall enough to show
// them all.
//
//   mark-frames [FRAMES per case, default 300] [QUALITY ..., default 0 2]
//
// Run it under the X server the game would use, 3072 high (Xvfb for the
// software renderer:
// xvfb-run -a -s '-screen 0 1280x3072x24' build-release/bench/mark-frames).

#include "gui/ClientMain.h"
#include "gui/GLWidget.h"
#include "gui/TextInput.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "network/MessageContent.h"
#include "scene/SurfaceSamples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QVBoxLayout>

#include <memory>

#include <time.h>

namespace {

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum class MarkScreen
{
    OptionsName,
    HostName,
    ChatOverLobby,
    MenuOverLobby,
    MenuOverPausedGame,
    MenuOverChatLines,
};

const char *screenName(MarkScreen screen)
{
    switch (screen) {
    case MarkScreen::OptionsName:
        return "options, a name edited";
    case MarkScreen::HostName:
        return "host form, its name edited";
    case MarkScreen::ChatOverLobby:
        return "chat input over the lobby";
    case MarkScreen::MenuOverLobby:
        return "in-game menu over the lobby";
    case MarkScreen::MenuOverPausedGame:
        return "in-game menu over a paused game";
    case MarkScreen::MenuOverChatLines:
        return "in-game menu over 12 chat lines";
    }
    return "";
}

QSize windowSize(MarkScreen screen)
{
    return screen == MarkScreen::MenuOverChatLines ? QSize(640, 3072) : QSize(1280, 1024);
}

// A peer's chat line of letter pairs, Latin, Cyrillic and Greek in turn:
// each pair a text run of its own, none alike in lines 0 to 16.
QString scriptPairs(int line)
{
    static constexpr std::pair<char16_t, int> alphabets[3] = {
        {u'a', 26}, {u'\u0430', 32}, {u'\u03b1', 24}};
    QString text;
    for (int k = line * 100; text.size() < MessageContent::maxChatLength; ++k) {
        const auto [first, letters] = alphabets[k % 3];
        const int n = k / 3;
        text += QChar(first + n % letters);
        text += QChar(first + n / letters % letters);
    }
    return text;
}

// Time that stands still: chat lines stay however long the frames take.
class StillClock : public GameClock
{
public:
    qint64 nowMs() const override { return 1000; }
};

enum class Frames
{
    Kept,
    Whole,
    Nothing,
};

// The game's widget, each frame's drawing timed.
class TimedWidget : public GLWidget
{
public:
    using GLWidget::GLWidget;
    double drawingMs = 0;

protected:
    void paintGL() override
    {
        glFinish();
        const double start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        GLWidget::paintGL();
        glFinish();
        drawingMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start;
    }
};

// Four players on 48 columns: a stack with gaps, four falling blocks, the
// player list with pings.
void fourPlayers(GLWidget &w, GuiState base)
{
    w.resetGui(true, 4, false, true, false, 0);
    w.setFieldsizeX(48);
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
    w.processNewBlock(ground);
    for (int player = 0; player < 4; ++player)
        w.processNewBlock(new GameBlock(1 + player, player, player + 1, player * 600,
                                        700 + 150 * player, player % 4, 48));
    w.updatePlayerlist(
        {0, 1, 2, 3}, {"Ann", "Bea", "Cid", "Dan"}, {0, 1, 2, 3},
        {GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing});
    w.updatePinglist({0, 1, 2, 3}, {0, 12, 40, 85});
    w.setBaseState(base, QString());
}

void enter(GLWidget &w, MarkScreen screen)
{
    switch (screen) {
    case MarkScreen::OptionsName:
        w.pushGuiState(GuiOptions, true);
        w.textInput->startEditing(GuiPlayerName1);
        break;
    case MarkScreen::HostName:
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.pushGuiState(GuiHostMenu, true);
        w.textInput->startEditing(GuiHostName);
        break;
    case MarkScreen::ChatOverLobby:
        fourPlayers(w, GuiLobby);
        w.openChatInput(Qt::Key_T);
        break;
    case MarkScreen::MenuOverLobby:
        fourPlayers(w, GuiLobby);
        w.pushGuiState(GuiGameMenu, true);
        break;
    case MarkScreen::MenuOverPausedGame:
        fourPlayers(w, GuiGame);
        w.startPlayTime();
        w.pausePlayTime(true);
        w.pushGuiState(GuiGameMenu, true);
        break;
    case MarkScreen::MenuOverChatLines:
        // The lines come once the window has its size (a line that reaches
        // the player panel as it is drawn goes).
        fourPlayers(w, GuiLobby);
        w.pushGuiState(GuiGameMenu, true);
        break;
    }
}

struct Result
{
    double processMs = 0;
    double guiMs = 0;
    double drawingMs = 0;
    double layouts = 0; // text runs laid out per frame
};

Result measure(MarkScreen screen, Frames frames, int quality, int count)
{
    GuiSettings options;
    options.showIntro = false;
    options.playSounds = false;
    options.quality = quality;
    GLWidget::Services services;
    services.animate = false; // the frames are drawn below
    const StillClock still;
    if (screen == MarkScreen::MenuOverChatLines)
        services.clock = &still;
    QWidget window;
    auto *w = new TimedWidget(nullptr, options, 0, 0, services);
    w->frameReuse.setEnabled(frames != Frames::Whole);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
    enter(*w, screen);
    window.resize(windowSize(screen));
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (screen == MarkScreen::MenuOverChatLines) {
        for (int line = 0; line < 12; ++line)
            w->displayChatMessage(1, scriptPairs(line));
        w->drawFrameNow();
    }

    w->drawingMs = 0;
    const quint64 layouts = w->frameReuse.textLayouts();
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double gui = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < count; ++i) {
        if (frames != Frames::Nothing)
            w->blink();
        w->drawFrameNow();
        QCoreApplication::processEvents();
    }
    Result r;
    r.processMs = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process) / count;
    r.guiMs = (cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui) / count;
    r.drawingMs = w->drawingMs / count;
    r.layouts = double(w->frameReuse.textLayouts() - layouts) / count;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    setClientSurfaceFormat(preferredSamples);
    QApplication app(argc, argv);
    const GlProbe probe = probeOpenGL();
    if (!probe.available) {
        QTextStream(stderr) << "mark-frames: no OpenGL on this display\n";
        return 1;
    }
    const int samples = samplesForRenderer(probe);
    setClientSurfaceFormat(samples);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? std::max(10, args[1].toInt()) : 300;
    QList<int> qualities;
    for (int i = 2; i < args.size(); ++i)
        qualities.append(std::clamp(args[i].toInt(), 0, 2));
    if (qualities.isEmpty())
        qualities = {0, 2};

    QTextStream out(stdout);
    out << QStringLiteral("%1 samples per pixel on %2, %3 frames per case; CPU ms per frame: "
                          "process / GUI thread / the frame's drawing (kept frames: and the "
                          "text runs laid out per frame)\n")
               .arg(samples)
               .arg(QString::fromLatin1(probe.renderer))
               .arg(count);
    for (const int quality : qualities) {
        out << QStringLiteral("quality %1%2%3%4%5\n")
                   .arg(quality)
                   .arg(QString(), 27)
                   .arg(QStringLiteral("kept (runs laid out)"), 33)
                   .arg(QStringLiteral("whole"), 24)
                   .arg(QStringLiteral("nothing changes"), 24);
        for (const MarkScreen screen :
             {MarkScreen::OptionsName, MarkScreen::HostName, MarkScreen::ChatOverLobby,
              MarkScreen::MenuOverLobby, MarkScreen::MenuOverPausedGame,
              MarkScreen::MenuOverChatLines}) {
            out << QStringLiteral("  %1").arg(QString::fromLatin1(screenName(screen)), -34);
            for (const Frames frames : {Frames::Kept, Frames::Whole, Frames::Nothing}) {
                const Result r = measure(screen, frames, quality, count);
                out << QStringLiteral("  %1 / %2 / %3")
                           .arg(r.processMs, 5, 'f', 1)
                           .arg(r.guiMs, 4, 'f', 1)
                           .arg(r.drawingMs, 5, 'f', 1);
                if (frames == Frames::Kept)
                    out << QStringLiteral(" (%1)").arg(r.layouts, 6, 'f', 1);
                out.flush();
            }
            out << '\n';
        }
    }
    return 0;
}
