#include "gui/WidgetFrames.h"

#include "gui/FrameLoop.h"
#include "gui/GLWidget.h"
#include "scene/FrameLayout.h"

#include <algorithm>

FrameLoop *makeWidgetFrameLoop(GLWidget &w)
{
    auto *loop = new FrameLoop(
        &w, w.frameTimer, [&w] { w.drawFrameNow(); },
        [&w] {
            return blocksFalling(w.stack.guiStates, w.stack.errorShown,
                                 w.playTime.playTimeRunning);
        });
    loop->ignoreEventsOf(&w.fpsTimer);
    loop->ignoreEventsOf(&w.blinkTimer);
    loop->ignoreEventsOf(&w.cameraTimer);
    // A points popup moves on every frame until a frame has taken it away,
    // where the scene (and with it the popup) is drawn.
    loop->setMoving([&w] {
        return w.hud && w.hud->popupsShown() && sceneShown(w.stack.guiStates, w.stack.errorShown);
    });
    loop->setAnimationPace([&w] {
        const bool blinking = w.blinkTimer.isActive() && blinkOnScreen(w);
        const bool orbiting = w.cameraTimer.isActive() && orbitOnScreen(w);
        // With both on the screen the quicker one sets the pace.
        if (blinking && orbiting)
            return std::min(w.blinkTimer.interval(), w.cameraTimer.interval());
        return blinking ? w.blinkTimer.interval() : orbiting ? w.cameraTimer.interval() : 0;
    });
    return loop;
}

bool blinkOnScreen(const GLWidget &w)
{
    return blinkShown(w.stack.guiStates, w.stack.errorShown, w.waitingForMaster);
}

bool orbitOnScreen(const GLWidget &w)
{
    return sceneShown(w.stack.guiStates, w.stack.errorShown);
}

namespace {

void runWhile(QTimer &timer, bool needed)
{
    if (needed && !timer.isActive())
        timer.start();
    else if (!needed && timer.isActive())
        timer.stop();
}

} // namespace

void keepAnimationTimers(GLWidget &w)
{
    runWhile(w.blinkTimer, blinkOnScreen(w));
    runWhile(w.cameraTimer, w.rotating && orbitOnScreen(w));
}
