#include "scene/FrontCopy.h"

#include "scene/ExtensionList.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <GL/glx.h>

bool FrontCopy::offered(const char *glxExtensions)
{
    return isExtensionListed(glxExtensions, "GLX_MESA_copy_sub_buffer");
}

bool FrontCopy::detect(QOpenGLContext *context)
{
    copySubBuffer = nullptr;
    display = nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !context ||
        !context->nativeInterface<QNativeInterface::QGLXContext>())
        return false;
    Display *dpy = x11->display();
    // The lookup answers for any name, so only a listed extension is looked up.
    if (!offered(glXQueryExtensionsString(dpy, DefaultScreen(dpy))))
        return false;
    copySubBuffer = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXCopySubBufferMESA")));
    display = dpy;
    return isSupported();
}

void FrontCopy::copy(QWindow *window, const QRegion &area, int deviceHeight) const
{
    if (!copySubBuffer || !window || !window->handle())
        return;
    const auto drawable = static_cast<unsigned long>(window->winId());
    // GLX counts rows from the bottom.
    for (const QRect &r : area)
        copySubBuffer(display, drawable, r.x(), deviceHeight - r.y() - r.height(), r.width(),
                      r.height());
}

void FrontCopy::sync() const
{
    if (display)
        XSync(static_cast<Display *>(display), False);
}
