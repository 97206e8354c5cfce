/*
 * Finds Qt's X connection on the xcb platform and lets a span of X calls have their errors
 * ignored.
 */
#include "scene/XCalls.h"

#include <QGuiApplication>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// Returning zero ignores the error.
int passOver(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

_XDisplay *applicationXDisplay()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

XErrorTrap::XErrorTrap(_XDisplay *display)
    : display(display), previous(reinterpret_cast<Handler>(XSetErrorHandler(passOver)))
{}

XErrorTrap::~XErrorTrap()
{
    // A null display skips the wait, so errors still in flight may reach the restored handler.
    if (display)
        XSync(display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous));
}
