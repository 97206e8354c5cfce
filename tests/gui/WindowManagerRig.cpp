#include "WindowManagerRig.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace {

// Windows come and go while the test looks at them (the window manager's
// check window among them): an error is an answer, not a reason to end.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

QList<unsigned long> property(Display *display, Window window, const char *name, Atom type)
{
    QList<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                           &actualType, &format, &items, &after, &data) == Success &&
        data) {
        // Format 32 comes as longs, whatever their width.
        if (actualType == type && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < items; ++i)
                values.append(longs[i]);
        }
        XFree(data);
    }
    return values;
}

bool waitFor(const std::function<bool()> &done)
{
    // Generous: a loaded machine may keep the window manager waiting.
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

WindowManagerRig::WindowManagerRig(const QByteArray &name) : display(XOpenDisplay(name.constData()))
{
    XSetErrorHandler(ignoreXError);
    if (display)
        probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    openbox.setProcessEnvironment([&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(name));
        // Nothing of the user's configuration, nothing written there.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
        return environment;
    }());
    openbox.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    openbox.setStandardOutputFile(QProcess::nullDevice());
    openbox.setStandardErrorFile(QProcess::nullDevice());
}

WindowManagerRig::~WindowManagerRig()
{
    stop();
    if (display)
        XCloseDisplay(display);
}

bool WindowManagerRig::managed() const
{
    // EWMH: the root names a check window that names itself while a window
    // manager runs; and it owns the screen's manager selection.
    const Window root = DefaultRootWindow(display);
    const QList<unsigned long> check =
        property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None &&
           check.size() == 1 &&
           property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

bool WindowManagerRig::start()
{
    if (!display)
        return false;
    if (isRunning())
        return true;
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!openbox.waitForStarted(10000))
        return false;
    // It claims the screen before it has taken the windows already there; a
    // window mapped meanwhile is lost. Its answer to a request comes from its
    // event loop, after that.
    return waitFor([this] { return managed() || !isRunning(); }) && isRunning() && settle();
}

void WindowManagerRig::stop()
{
    if (!isRunning())
        return;
    openbox.terminate();
    if (!openbox.waitForFinished(10000))
        openbox.kill();
    openbox.waitForFinished(10000);
    waitFor([this] { return !managed(); });
}

bool WindowManagerRig::settle()
{
    if (!isRunning())
        return true;
    // The window manager handles its events in order: the frame extents it
    // sets on the probe come after everything queued before the request.
    // Asked again now and then: while it starts it drops what it gets.
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XDeleteProperty(display, probe, extents);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    QDeadlineTimer resend;
    return waitFor([&] {
        if (resend.hasExpired()) {
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XSync(display, False);
            resend.setRemainingTime(500);
        }
        return !property(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).isEmpty();
    });
}

void WindowManagerRig::syncApplication()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Its requests go out on one connection, in order, before the round trip.
    if (x11 && x11->display())
        XSync(x11->display(), False);
}

void WindowManagerRig::requestFullscreen(unsigned long window, bool on)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    // From a pager, as the window manager's own key acts.
    event.xclient.data.l[3] = 2;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

void WindowManagerRig::paintDesktop(unsigned int rgb)
{
    const Window root = DefaultRootWindow(display);
    // TrueColor at 24 bits: the pixel is the colour.
    XSetWindowBackground(display, root, rgb);
    XClearWindow(display, root);
    XSync(display, False);
}

QByteArrayList WindowManagerRig::netWmState(unsigned long window) const
{
    QByteArrayList names;
    for (const unsigned long atom : property(display, window, "_NET_WM_STATE", XA_ATOM)) {
        char *name = XGetAtomName(display, atom);
        names.append(name ? QByteArray(name) : QByteArray());
        if (name)
            XFree(name);
    }
    return names;
}

QList<long> WindowManagerRig::frameExtents(unsigned long window) const
{
    QList<long> result;
    for (const unsigned long value : property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL))
        result.append(long(value));
    return result;
}

QImage WindowManagerRig::grabScreen() const
{
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return QImage();
    XImage *image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                       image->blue_mask == 0xff;
    for (int y = 0; y < attributes.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        if (plain) {
            std::memcpy(line, image->data + qsizetype(y) * image->bytes_per_line,
                        size_t(attributes.width) * 4);
            for (int x = 0; x < attributes.width; ++x)
                line[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < attributes.width; ++x)
            line[x] = 0xff000000u | QRgb(XGetPixel(image, x, y) & 0xffffffu);
    }
    XDestroyImage(image);
    return result;
}
