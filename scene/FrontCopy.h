#ifndef BRIKWERK_SCENE_FRONTCOPY_H
#define BRIKWERK_SCENE_FRONTCOPY_H

#include <QRegion>

class QOpenGLContext;
class QWindow;

// Shows part of a GL window's back buffer without swapping
// (GLX_MESA_copy_sub_buffer): the rectangles go to the screen and the back
// buffer keeps its whole picture, so the next frame can draw over it only
// what changed. Every Mesa driver offers it under X; elsewhere (another
// driver, Wayland) it is unsupported and frames are swapped.
class FrontCopy
{
public:
    // Whether an X server's GLX extension list offers it (the list may be
    // null).
    static bool offered(const char *glxExtensions);

    // Looks for it on the context's display; false for a context that is not
    // GLX.
    bool detect(QOpenGLContext *context);
    bool isSupported() const { return copySubBuffer != nullptr; }

    // Copies the area (device pixels, top-left origin) of the window's back
    // buffer to the screen, with the window's context current.
    void copy(QWindow *window, const QRegion &area, int deviceHeight) const;
    // Waits until the X server has carried out every request sent (a new
    // window size before a frame is drawn at it).
    void sync() const;

private:
    using CopySubBuffer = void (*)(void *display, unsigned long drawable, int x, int y, int width,
                                   int height);
    CopySubBuffer copySubBuffer = nullptr;
    void *display = nullptr;
};

#endif
