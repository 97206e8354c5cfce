#include "scene/FrontCopy.h"

#include "scene/ExtensionList.h"
#include "scene/XCalls.h"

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
    Display *dpy = applicationXDisplay();
    if (!dpy || !context || !context->nativeInterface<QNativeInterface::QGLXContext>())
        return false;
    XErrorTrap trap(dpy);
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
    XErrorTrap trap(static_cast<Display *>(display));
    // GLX counts rows from the bottom.
    for (const QRect &r : area)
        copySubBuffer(display, drawable, r.x(), deviceHeight - r.y() - r.height(), r.width(),
                      r.height());
}

void FrontCopy::sync() const
{
    // The trap's end is the wait.
    if (display)
        XErrorTrap trap(static_cast<Display *>(display));
}
