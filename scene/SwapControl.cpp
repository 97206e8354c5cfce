#include "scene/SwapControl.h"

#include "scene/ExtensionList.h"
#include "scene/XCalls.h"

#include <QOpenGLContext>
#include <QWindow>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <GL/glx.h>

namespace {

bool listedInEither(const char *glxExtensions, const char *glExtensions, const char *name)
{
    return isExtensionListed(glxExtensions, name) || isExtensionListed(glExtensions, name);
}

template <typename Pointer> Pointer glxEntryPoint(const char *name)
{
    return reinterpret_cast<Pointer>(glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
}

} // namespace

SwapControlKind chooseSwapControl(const char *glxExtensions, const char *glExtensions)
{
    if (listedInEither(glxExtensions, glExtensions, "GLX_EXT_swap_control"))
        return SwapControlKind::Ext;
    if (listedInEither(glxExtensions, glExtensions, "GLX_MESA_swap_control"))
        return SwapControlKind::Mesa;
    return SwapControlKind::Unavailable;
}

bool SwapControl::detect()
{
    kind = SwapControlKind::Unavailable;
    swapIntervalExt = nullptr;
    swapIntervalMesa = nullptr;
    display = nullptr;
    Display *dpy = applicationXDisplay();
    if (!dpy || !QOpenGLContext::currentContext())
        return false;
    XErrorTrap trap(dpy);
    const char *glxList = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    const char *glList = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // The lookup answers for any name, so only a listed extension is looked up.
    switch (chooseSwapControl(glxList, glList)) {
    case SwapControlKind::Ext:
        swapIntervalExt = glxEntryPoint<SwapIntervalExt>("glXSwapIntervalEXT");
        if (swapIntervalExt)
            kind = SwapControlKind::Ext;
        break;
    case SwapControlKind::Mesa:
        swapIntervalMesa = glxEntryPoint<SwapIntervalMesa>("glXSwapIntervalMESA");
        if (swapIntervalMesa)
            kind = SwapControlKind::Mesa;
        break;
    case SwapControlKind::Unavailable:
        break;
    }
    display = dpy;
    return isSupported();
}

void SwapControl::setInterval(QWindow *window, bool on) const
{
    if (!window || !window->handle())
        return;
    const int interval = on ? 1 : 0;
    if (kind == SwapControlKind::Ext) {
        XErrorTrap trap(static_cast<Display *>(display));
        swapIntervalExt(display, static_cast<unsigned long>(window->winId()), interval);
        return;
    }
    if (kind != SwapControlKind::Mesa || window->surfaceType() != QSurface::OpenGLSurface)
        return;
    // The MESA call sets the interval of the current drawable, whatever the
    // caller has current (another surface, or none): a context of the
    // window's own format is made current on the window for the call, and
    // the caller's context current again afterwards.
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    QSurface *previousSurface = previous ? previous->surface() : nullptr;
    QOpenGLContext onWindow;
    onWindow.setFormat(window->format());
    onWindow.setScreen(window->screen());
    if (onWindow.create() && onWindow.makeCurrent(window)) {
        XErrorTrap trap(static_cast<Display *>(display));
        swapIntervalMesa(static_cast<unsigned int>(interval));
        onWindow.doneCurrent();
    }
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
}
