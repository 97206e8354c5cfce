#ifndef BRIKWERK_GUI_WIDGETFRAMES_H
#define BRIKWERK_GUI_WIDGETFRAMES_H

class FrameLoop;
class GLSurface;
class GLWidget;
class QWidget;

// The GL window the widget draws on, its hooks calling the widget's GL
// set-up, size and frame; and the container that places it over the whole
// widget (it takes neither keys nor the pointer).
GLSurface *makeWidgetSurface(GLWidget &widget);
QWidget *placeWidgetSurface(GLWidget &widget, GLSurface *surface);

// The game widget's frame loop (a child of the widget, on its frame timer):
// each frame drawn in the loop's slot; falling blocks drawn back to back; the
// frame rate's clock and the blink and camera timers drawing nothing by
// themselves (their slots ask for a frame while their animation shows); a
// points popup asking for frames while it rises and fades; and the pace of
// the animation on the screen, so that its screen gets no more frames than it
// steps.
FrameLoop *makeWidgetFrameLoop(GLWidget &widget);

// Whether the blink (a cursor, the pause sign) or the camera's orbit is on
// the current screen: only then do their timers' steps ask for a frame.
bool blinkOnScreen(const GLWidget &widget);
bool orbitOnScreen(const GLWidget &widget);

// Runs the blink timer while the blink is on the screen and the camera timer
// while the orbit is (the view rotating, its scene shown), and stops each when
// its screen has gone: no wakeups for what nobody sees. A timer that runs on
// keeps its phase and its interval. Called after every change of what they
// depend on (the state stack, the rotation, the browser's wait).
void keepAnimationTimers(GLWidget &widget);

#endif
