/*
 * Drives a private X server for GUI tests through Xlib and its RandR extension. Each request opens
 * a short-lived connection to the server's display through DisplayConnection and closes it on
 * return, so no connection state is kept between calls. The methods add and switch screen modes,
 * find a viewable top-level window by title, read its geometry and pixels, ask it to close, and
 * send key presses to the focused window. A method that cannot connect returns an empty answer:
 * false, 0, an empty QSize, QRect or QImage.
 */
#include "PrivateXvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <QDeadlineTimer>
#include <QThread>


namespace {

// Windows come and go while the test looks at them: an error about one that
// has just gone is an answer, not a reason for Xlib to end the test.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// Opens the display on construction and closes it on destruction, so every early return also
// closes it; the error handler is installed process-wide, even when the open failed.
struct DisplayConnection
{
    explicit DisplayConnection(const QByteArray &name) : display(XOpenDisplay(name.constData()))
    {
        XSetErrorHandler(ignoreXError);
    }
    ~DisplayConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    Display *display;
};

} // namespace

PrivateXvfb::PrivateXvfb(QSize screen) : server(screen) {}

PrivateXvfb::~PrivateXvfb() = default;

// Creates a mode named after its size (1024 by 768 gives "1024x768") and adds it to the first
// output only; a screen with no outputs gives false.
bool PrivateXvfb::addMode(QSize size)
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return false;
    const Window root = DefaultRootWindow(x.display);
    XRRScreenResources *resources = XRRGetScreenResources(x.display, root);
    if (!resources || resources->noutput < 1)
        return false;
    const QByteArray modeName =
        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toLatin1();
    XRRModeInfo info = {};
    info.width = size.width();
    info.height = size.height();
    info.name = const_cast<char *>(modeName.constData());
    info.nameLength = modeName.size();
    // A zero mode id means the server made no mode, which is what the result reports.
    const RRMode mode = XRRCreateMode(x.display, root, &info);
    XRRAddOutputMode(x.display, resources->outputs[0], mode);
    XRRFreeScreenResources(resources);
    // XSync makes the server handle the requests before the connection closes at return.
    XSync(x.display, False);
    return mode != 0;
}

// The current configuration's index picks its size from the RandR size list; an index beyond that
// list gives an empty QSize.
QSize PrivateXvfb::screenSize() const
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return QSize();
    XRRScreenConfiguration *config = XRRGetScreenInfo(x.display, DefaultRootWindow(x.display));
    int count = 0;
    XRRScreenSize *sizes = XRRConfigSizes(config, &count);
    Rotation rotation = 0;
    const int index = XRRConfigCurrentConfiguration(config, &rotation);
    const QSize result = index < count ? QSize(sizes[index].width, sizes[index].height) : QSize();
    XRRFreeScreenConfigInfo(config);
    return result;
}

// Only a size already in the RandR list can be set, matched exactly in width and height, and the
// current rotation is kept; an unlisted size gives false without asking the server.
bool PrivateXvfb::setScreenSize(QSize size) const
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return false;
    const Window root = DefaultRootWindow(x.display);
    XRRScreenConfiguration *config = XRRGetScreenInfo(x.display, root);
    int count = 0;
    XRRScreenSize *sizes = XRRConfigSizes(config, &count);
    int index = 0;
    while (index < count && QSize(sizes[index].width, sizes[index].height) != size)
        ++index;
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config, &rotation);
    const bool done = index < count && XRRSetScreenConfig(x.display, config, root, index, rotation,
                                                          CurrentTime) == RRSetConfigSuccess;
    XRRFreeScreenConfigInfo(config);
    return done;
}

// Looks only at direct children of the root window and returns the first one whose name equals the
// title exactly and which is viewable, so an unmapped window of that title is passed over; 0 when
// none matches.
unsigned long PrivateXvfb::findWindow(const QByteArray &title) const
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return 0;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (!XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *windowName = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(x.display, children[i], &windowName) && windowName) {
            if (title == windowName && XGetWindowAttributes(x.display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(windowName);
        }
    }
    if (children)
        XFree(children);
    return found;
}

QRect PrivateXvfb::windowGeometry(unsigned long window) const
{
    DisplayConnection x(server.displayName());
    XWindowAttributes attributes;
    if (!x.display || !XGetWindowAttributes(x.display, window, &attributes))
        return QRect();
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The window's corner (0, 0) is translated into root coordinates, so the rectangle gives the
    // window's place on the screen, not within its parent.
    XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &rootX, &rootY,
                          &child);
    return QRect(rootX, rootY, attributes.width, attributes.height);
}

// A window that is not viewable gives an empty image, as does a failed XGetImage.
QImage PrivateXvfb::grabWindow(unsigned long window) const
{
    DisplayConnection x(server.displayName());
    XWindowAttributes attributes;
    if (!x.display || !XGetWindowAttributes(x.display, window, &attributes) ||
        attributes.map_state != IsViewable)
        return QImage();
    XImage *image = XGetImage(x.display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    // XGetPixel follows the image's own layout and masks.
    QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int xx = 0; xx < attributes.width; ++xx)
            line[xx] = 0xff000000u | QRgb(XGetPixel(image, xx, y) & 0xffffffu);
    }
    XDestroyImage(image);
    return result;
}

// A pixel counts as lit when the mean of its three channels is above 64: (100, 50, 50) has a mean
// of 66 and counts, (64, 64, 64) does not. An empty grab counts 0.
int PrivateXvfb::litPixels(unsigned long window) const
{
    const QImage image = grabWindow(window);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int xx = 0; xx < image.width(); ++xx) {
            if ((qRed(line[xx]) + qGreen(line[xx]) + qBlue(line[xx])) / 3 > 64)
                ++lit;
        }
    }
    return lit;
}

// Sends the WM_PROTOCOLS message with WM_DELETE_WINDOW that a window manager sends, so the
// application handles it as a close request; XSync makes sure it leaves before the connection
// closes.
void PrivateXvfb::requestClose(unsigned long window) const
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XSync(x.display, False);
}

unsigned long PrivateXvfb::focusWindow() const
{
    DisplayConnection x(server.displayName());
    if (!x.display)
        return 0;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(x.display, &focus, &revertTo);
    // None and PointerRoot name no window.
    return focus == None || focus == PointerRoot ? 0 : focus;
}

// Sends a press and then a release of the keysym, with the given modifier state, to the focused
// window; with no focused window nothing is sent and the result is false.
bool PrivateXvfb::typeKey(unsigned long keysym, unsigned int state) const
{
    const unsigned long focus = focusWindow();
    DisplayConnection x(server.displayName());
    if (!x.display || focus == 0)
        return false;
    XEvent event = {};
    event.xkey.display = x.display;
    event.xkey.window = focus;
    event.xkey.root = DefaultRootWindow(x.display);
    event.xkey.subwindow = None;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.same_screen = True;
    event.xkey.state = state;
    event.xkey.keycode = XKeysymToKeycode(x.display, KeySym(keysym));
    // A release and a press with the same time would make a held key's
    // repeat: each event gets a later time.
    static Time clock = 1000;
    for (const int type : {KeyPress, KeyRelease}) {
        event.xkey.type = type;
        event.xkey.time = clock += 50;
        if (!XSendEvent(x.display, InputFocus, False, NoEventMask, &event))
            return false;
    }
    XSync(x.display, False);
    return true;
}
