#include "scene/SwapControl.h"

#include "scene/ExtensionList.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <GL/glx.h>

bool SwapControl::detect()
{
    swapInterval = nullptr;
    display = nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!x11 || !x11->display() || !context)
        return false;
    Display *dpy = x11->display();
    const char *glxList = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    const char *glList = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    const char *name = "GLX_EXT_swap_control";
    if (!isExtensionListed(glxList, name) && !isExtensionListed(glList, name))
        return false;
    swapInterval = reinterpret_cast<SwapIntervalFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXSwapIntervalEXT")));
    display = dpy;
    return swapInterval != nullptr;
}

void SwapControl::setInterval(QWindow *window, bool on) const
{
    if (!swapInterval || !window || !window->handle())
        return;
    swapInterval(display, static_cast<unsigned long>(window->winId()), on ? 1 : 0);
}
