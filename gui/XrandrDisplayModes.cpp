/*
 * Lists, reads and sets the screen's size and refresh rate through the X RandR extension, on a
 * connection that open() makes and the destructor closes after calling restore(). Each query
 * builds a fresh screen configuration in a ScreenConfig, reads it under an XErrorTrap and frees it
 * when leaving scope. apply() records the mode in force before its first change in desktop and
 * sets changed. restore() clears changed and sets that recorded mode again if the screen now
 * differs from it. setMode() picks the first size index matching width and height and keeps the
 * current rotation.
 */
#include "gui/XrandrDisplayModes.h"

#include "scene/XCalls.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Protocol errors on our connection are answers, not reasons to exit: each
// use of it is trapped.

namespace {

// Scoped holder of the root window's screen configuration. It frees the configuration only when
// XRRGetScreenInfo returned one, and it cannot be copied, so it is freed at most once.
class ScreenConfig
{
public:
    explicit ScreenConfig(Display *display)
        : config(XRRGetScreenInfo(display, DefaultRootWindow(display)))
    {}
    ~ScreenConfig()
    {
        if (config)
            XRRFreeScreenConfigInfo(config);
    }
    ScreenConfig(const ScreenConfig &) = delete;
    ScreenConfig &operator=(const ScreenConfig &) = delete;

    XRRScreenConfiguration *config;
};

// Bits per pixel of the default screen's depth. The last pixmap format of that depth in the
// server's list wins; the depth itself is returned when no format matches or the list cannot be
// read. Example: depth 24 with a 32-bit format for it gives 32.
int pixelBits(Display *display)
{
    const int depth = DefaultDepth(display, DefaultScreen(display));
    int count = 0;
    int bits = depth;
    if (XPixmapFormatValues *formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                bits = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return bits;
}

} // namespace

std::unique_ptr<XrandrDisplayModes> XrandrDisplayModes::open(const char *displayName)
{
    Display *display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    // The query is trapped, so a protocol error counts as no RandR. The connection is closed
    // before returning null, so it does not leak.
    int eventBase = 0, errorBase = 0;
    bool randr = false;
    {
        XErrorTrap trap(display);
        randr = XRRQueryExtension(display, &eventBase, &errorBase);
    }
    if (!randr) {
        XCloseDisplay(display);
        return nullptr;
    }
    // The pixel size is read once here, and every mode reported later carries it.
    return std::unique_ptr<XrandrDisplayModes>(new XrandrDisplayModes(display, pixelBits(display)));
}

XrandrDisplayModes::XrandrDisplayModes(_XDisplay *display, int bitsPerPixel)
    : display(display), bitsPerPixel(bitsPerPixel)
{}

XrandrDisplayModes::~XrandrDisplayModes()
{
    // Runs while the connection is still open, because setting the desktop mode back needs it.
    restore();
    XCloseDisplay(display);
}

QList<DisplayMode> XrandrDisplayModes::modes()
{
    QList<DisplayMode> list;
    XErrorTrap trap(display);
    ScreenConfig screen(display);
    if (!screen.config)
        return list;
    int sizeCount = 0;
    XRRScreenSize *sizes = XRRConfigSizes(screen.config, &sizeCount);
    for (int i = 0; i < sizeCount; ++i) {
        int rateCount = 0;
        short *rates = XRRConfigRates(screen.config, i, &rateCount);
        // A size with no rates still appears once, with refresh rate 0. Example: two sizes with 3
        // and 0 rates give 4 entries.
        if (rateCount == 0)
            list.append({sizes[i].width, sizes[i].height, bitsPerPixel, 0});
        for (int r = 0; r < rateCount; ++r)
            list.append({sizes[i].width, sizes[i].height, bitsPerPixel, rates[r]});
    }
    return list;
}

DisplayMode XrandrDisplayModes::current()
{
    DisplayMode mode;
    XErrorTrap trap(display);
    ScreenConfig screen(display);
    if (!screen.config)
        return mode;
    int sizeCount = 0;
    XRRScreenSize *sizes = XRRConfigSizes(screen.config, &sizeCount);
    Rotation rotation = 0;
    // An index outside the size list leaves the default-constructed mode.
    const int index = XRRConfigCurrentConfiguration(screen.config, &rotation);
    if (index < 0 || index >= sizeCount)
        return mode;
    mode.width = sizes[index].width;
    mode.height = sizes[index].height;
    mode.bitsPerPixel = bitsPerPixel;
    mode.refreshRate = XRRConfigCurrentRate(screen.config);
    return mode;
}

bool XrandrDisplayModes::apply(const DisplayMode &mode)
{
    // before is read on every call but kept as desktop only while nothing has changed, so a second
    // apply keeps the first desktop mode.
    const DisplayMode before = current();
    if (!changed)
        desktop = before;
    // The size is equal and the rate is 0 (any rate) or the same, so nothing is set and changed
    // keeps its value.
    if (mode.width == before.width && mode.height == before.height &&
        (mode.refreshRate == 0 || mode.refreshRate == before.refreshRate))
        return true;
    if (!setMode(mode.width, mode.height, mode.refreshRate))
        return false;
    changed = true;
    return true;
}

void XrandrDisplayModes::restore()
{
    if (!changed)
        return;
    // changed is cleared before setting, so each change is undone at most once. A failed setMode
    // is not tried again, and the destructor then does nothing more.
    changed = false;
    const DisplayMode now = current();
    if (now.width != desktop.width || now.height != desktop.height ||
        now.refreshRate != desktop.refreshRate)
        setMode(desktop.width, desktop.height, desktop.refreshRate);
}

bool XrandrDisplayModes::setMode(int width, int height, int rate)
{
    XErrorTrap trap(display);
    ScreenConfig screen(display);
    if (!screen.config)
        return false;
    int sizeCount = 0;
    XRRScreenSize *sizes = XRRConfigSizes(screen.config, &sizeCount);
    int index = 0;
    // A linear search for the first size with exactly this width and height.
    while (index < sizeCount && (sizes[index].width != width || sizes[index].height != height))
        ++index;
    if (index == sizeCount)
        return false;
    Rotation rotation = 0;
    // The current rotation is reused, so the change alters only size and rate.
    XRRConfigCurrentConfiguration(screen.config, &rotation);
    const Window root = DefaultRootWindow(display);
    // A rate of 0 or less sets the size alone; a positive rate is narrowed to short.
    const Status status =
        rate > 0 ? XRRSetScreenConfigAndRate(display, screen.config, root, index, rotation,
                                             short(rate), CurrentTime)
                 : XRRSetScreenConfig(display, screen.config, root, index, rotation, CurrentTime);
    return status == RRSetConfigSuccess;
}
