#include "gui/WidgetFrames.h"

#include "gui/FrameLoop.h"
#include "gui/GLWidget.h"
#include "scene/FrameLayout.h"
#include "scene/GLSurface.h"

#include <algorithm>

GLSurface *makeWidgetSurface(GLWidget &w)
{
    GLSurface::Hooks hooks;
    hooks.initialize = [&w] { w.initializeGL(); };
    hooks.resize = [&w](int width, int height) { w.resizeGL(width, height); };
    hooks.paint = [&w] {
        w.paintGL();
        return FrameChange{w.frameReuse.lastChanged(), w.frameReuse.lastKeepable()};
    };
    // The swap interval belongs to the native window: a new one starts with
    // the driver's (or Qt's) default, not the player's choice.
    hooks.windowMade = [&w] { w.setVSync(w.enableVSync); };
    return new GLSurface(w, std::move(hooks));
}

QWidget *placeWidgetSurface(GLWidget &w, GLSurface *surface)
{
    QWidget *container = QWidget::createWindowContainer(surface, &w);
    // Keys and the pointer stay with the widget: the window takes none.
    container->setFocusPolicy(Qt::NoFocus);
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setGeometry(w.rect());
    return container;
}

FrameLoop *makeWidgetFrameLoop(GLWidget &w)
{
    auto *loop = new FrameLoop(
        &w, w.frameTimer, [&w] { w.drawFrameNow(); },
        [&w] {
            return blocksFalling(w.stack.guiStates, w.stack.errorShown, w.playTime.playTimeRunning);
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
