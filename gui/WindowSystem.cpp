#include "gui/WindowSystem.h"

#include "scene/XCalls.h"

#include <QWindow>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

// The property's 32-bit items (windows, atoms); empty when it is not set
// or the window is gone.
std::vector<unsigned long> items(Display *display, Window window, const char *name, Atom type)
{
    std::vector<unsigned long> result;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data) {
        // Format 32 comes as longs, whatever their width.
        if (actualType == type && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            result.assign(longs, longs + count);
        }
        XFree(data);
    }
    return result;
}

} // namespace

bool windowManagerKeepsFullscreen()
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    XErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    // A window manager that has gone leaves the root naming its check
    // window: one that runs has that window name itself.
    const std::vector<unsigned long> check =
        items(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1)
        return false;
    // Reading a window that has gone is an error, which the trap passes over.
    if (items(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
        return false;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (const unsigned long atom : items(display, root, "_NET_SUPPORTED", XA_ATOM)) {
        if (atom == fullscreen)
            return true;
    }
    return false;
}

void setBlackBackground(QWindow *window)
{
    Display *display = applicationXDisplay();
    if (!window || !window->handle() || !display)
        return;
    XErrorTrap trap(display);
    XSetWindowBackground(display, static_cast<Window>(window->winId()),
                         BlackPixel(display, DefaultScreen(display)));
}
