/*
 * Starts a private Xvfb, which reports its display number back through a pipe, and wraps one Xlib
 * connection for reading the top-level window tree, changing focus and mapping, sending XTEST
 * pointer and key events, and reading pixels. Key input goes through keyFor, which finds a keycode
 * for a keysym or borrows an empty one, and then through fakeKey, which time-stamps each press
 * against that keycode's last release using the connection's clock and the releasedAt table. Most
 * state-changing calls end in sync(), so the server has acted before the call returns. The error
 * handler set by the Display constructor applies to the whole process.
 */
#include "XDrive.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace xdrive {

namespace {

// Windows come and go while they are looked at: an error about one that has
// just gone is an answer, not a reason for Xlib to end the process.
int ignoreXError(::Display *, XErrorEvent *)
{
    // Returning 0 lets Xlib carry on, and the call that hit the error reports its own failure
    // through its return value.
    return 0;
}

// The top-level windows, bottom first.
QList<Window> topLevelWindows(::Display *display)
{
    QList<Window> result;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the children in stacking order, which gives the bottom-first order.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return result;
    for (unsigned int i = 0; i < count; ++i)
        result.append(children[i]);
    // children may be null when the root has no children, so it is freed only when it was set.
    if (children)
        XFree(children);
    return result;
}

qint64 windowPid(::Display *display, Window window)
{
    // With only_if_exists set, a display where no client ever interned the atom answers None, and
    // no window can carry the property, so -1 is returned without creating the atom.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    qint64 pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        // Xlib hands format-32 items back as longs, so reading an unsigned long has the right
        // width on any host.
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = qint64(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
    }
    return pid;
}

} // namespace

// --- Xvfb --------------------------------------------------------------------

Xvfb::Xvfb(QSize screen)
{
    // The pipe carries the display number that Xvfb writes to fd 3. In the child, the write end is
    // duplicated onto fd 3, and PR_SET_PDEATHSIG kills Xvfb when this process dies.
    int pipe[2];
    if (::pipe(pipe) != 0)
        return;
    // -displayfd: the server picks a free display and writes its number.
    server.setChildProcessModifier([pipe] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipe[0]);
        ::dup2(pipe[1], 3);
    });
    // It reports each display number it found taken: noise.
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    ::close(pipe[1]);
    QByteArray number;
    char c = 0;
    // Reads one byte at a time up to the first newline, so only the display number is taken, as in
    // "1\n" giving name ":1".
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipe[0]);
    // name stays empty whenever the pipe, the read or the start fails, and an empty name is what
    // isRunning() reports as false.
    if (number.isEmpty() || !server.waitForStarted(5000))
        return;
    name = ":" + number;
}

bool Xvfb::becomeDisplay() const
{
    if (!isRunning()) {
        std::fprintf(stderr, "No X server of the process's own (Xvfb)\n");
        return false;
    }
    // These take effect only if they are set before the application opens its platform connection.
    // xcb forces Qt onto X rather than another platform.
    qputenv("DISPLAY", name);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

Xvfb::~Xvfb()
{
    if (server.state() != QProcess::NotRunning) {
        // The second waitForFinished after kill() waits again for the process, which also covers
        // the case where terminate() was ignored.
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
}

// --- Display -----------------------------------------------------------------

Display::Display(const QByteArray &name) : display(XOpenDisplay(name.constData()))
{
    // The handler is set even when the open fails.
    XSetErrorHandler(ignoreXError);
    clock.start();
    // -1000 ms marks every keycode as released long ago, so the first press at clock 50 gives 50 -
    // (-1000) = 1050 ≥ 100 and is sent with CurrentTime.
    std::fill(std::begin(releasedAt), std::end(releasedAt), -1000);
    if (!display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTEST, the input methods do nothing or return false.
    xtest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    // Our own input must not wait behind another client's grab.
    if (xtest)
        XTestGrabControl(display, True);
}

Display::~Display()
{
    if (display)
        XCloseDisplay(display);
}

unsigned long Display::findWindow(qint64 pid) const
{
    if (!display)
        return 0;
    unsigned long found = 0;
    // Among viewable windows of the process, the largest area wins. An 800×600 window (480000)
    // beats a 200×100 one. On equal areas the strict comparison keeps the lower window in the
    // stacking order.
    qint64 largest = 0;
    for (const Window window : topLevelWindows(display)) {
        XWindowAttributes attributes;
        if (windowPid(display, window) != pid ||
            !XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        const qint64 area = qint64(attributes.width) * attributes.height;
        if (area > largest) {
            largest = area;
            found = window;
        }
    }
    return found;
}

unsigned long Display::findWindow(const QByteArray &title) const
{
    if (!display)
        return 0;
    for (const Window window : topLevelWindows(display)) {
        char *windowName = nullptr;
        XWindowAttributes attributes;
        bool match = false;
        // The match is exact byte equality with WM_NAME, and the first viewable match from the
        // bottom is returned.
        if (XFetchName(display, window, &windowName) && windowName) {
            match = title == windowName;
            XFree(windowName);
        }
        if (match && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable)
            return window;
    }
    return 0;
}

QRect Display::geometry(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!display || !window || !XGetWindowAttributes(display, window, &attributes))
        return QRect();
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's origin into root coordinates, so the rectangle stays right even for
    // a window nested inside a frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

bool Display::isViewable(unsigned long window) const
{
    XWindowAttributes attributes;
    return display && window && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

QSize Display::screenSize() const
{
    if (!display)
        return QSize();
    return QSize(DisplayWidth(display, DefaultScreen(display)),
                 DisplayHeight(display, DefaultScreen(display)));
}

bool Display::activate(unsigned long window)
{
    if (!isViewable(window))
        return false;
    XRaiseWindow(display, window);
    // CurrentTime makes the server accept the focus change regardless of earlier focus time
    // stamps. The sync before reading the focus back ensures the check sees the result of this
    // request.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    sync();
    return focusWindow() == window;
}

unsigned long Display::focusWindow() const
{
    if (!display)
        return 0;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // None and PointerRoot name no window.
    return focus == None || focus == PointerRoot ? 0 : focus;
}

void Display::unmap(unsigned long window)
{
    if (!display)
        return;
    XUnmapWindow(display, window);
    sync();
}

void Display::map(unsigned long window)
{
    if (!display)
        return;
    XMapWindow(display, window);
    sync();
}

void Display::movePointer(QPoint screenPosition)
{
    if (!xtest)
        return;
    XTestFakeMotionEvent(display, DefaultScreen(display), screenPosition.x(), screenPosition.y(),
                         CurrentTime);
    sync();
}

void Display::pressButton(int button)
{
    if (!xtest)
        return;
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    sync();
}

void Display::releaseButton(int button)
{
    if (!xtest)
        return;
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    sync();
}

void Display::click(QPoint screenPosition, int button)
{
    movePointer(screenPosition);
    pressButton(button);
    releaseButton(button);
}

bool Display::keyFor(unsigned long keysym, unsigned char *keycode, bool *shift)
{
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display, KeySym(keysym));
    // shift is true only when the keysym is absent from level 0 but present at level 1 of group 0.
    // For example, XK_A shares a key with XK_a, so it needs Shift.
    if (code != 0) {
        *keycode = code;
        *shift = XkbKeycodeToKeysym(display, code, 0, 0) != KeySym(keysym) &&
                 XkbKeycodeToKeysym(display, code, 0, 1) == KeySym(keysym);
        return true;
    }
    // No key carries it: put it on a key without keysyms, at both levels.
    if (spareKeycode == 0) {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(display, &minCode, &maxCode);
        KeySym *map =
            XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        if (!map)
            return false;
        // Searches from the highest keycode down for one whose every keysym is NoSymbol. The
        // result is cached, so later keysyms reuse the same key.
        for (int c = maxCode; c >= minCode && spareKeycode == 0; --c) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(c - minCode) * perCode + k] == NoSymbol;
            if (empty)
                spareKeycode = (unsigned char)c;
        }
        XFree(map);
        if (spareKeycode == 0)
            return false;
    }
    KeySym both[2] = {KeySym(keysym), KeySym(keysym)};
    // Both levels get the keysym, so Shift makes no difference and shift is reported false. Each
    // new keysym overwrites the spare key, so only the latest one has a key.
    XChangeKeyboardMapping(display, spareKeycode, 2, both, 1);
    sync();
    *keycode = spareKeycode;
    *shift = false;
    return true;
}

bool Display::sendKey(unsigned long keysym, bool press)
{
    unsigned char code = 0;
    bool shift = false;
    if (!xtest || !keyFor(keysym, &code, &shift))
        return false;
    fakeKey(code, press);
    sync();
    return true;
}

void Display::fakeKey(unsigned char keycode, bool press)
{
    // XTEST's delay is counted on the server's clock from its current time,
    // which is at least that of the release: the press gets a later stamp.
    const qint64 now = clock.elapsed();
    // A press within 100 ms of the same keycode's release gets a delay of 1 ms on the server. For
    // example, a release at 1000 and a press at 1030 give 30 < 100, so the delay is 1. A press at
    // 1200 goes with CurrentTime. The 256 entries cover every unsigned char keycode.
    const unsigned long delay = press && now - releasedAt[keycode] < 100 ? 1 : CurrentTime;
    XTestFakeKeyEvent(display, keycode, press ? True : False, delay);
    if (!press)
        releasedAt[keycode] = now;
}

bool Display::pressKey(unsigned long keysym)
{
    return sendKey(keysym, true);
}

bool Display::releaseKey(unsigned long keysym)
{
    return sendKey(keysym, false);
}

bool Display::tapKey(unsigned long keysym)
{
    unsigned char code = 0;
    bool shift = false;
    if (!xtest || !keyFor(keysym, &code, &shift))
        return false;
    // Both in one go: a pause between them (a busy machine) would reach the
    // program as a held key, and a held key repeats.
    fakeKey(code, true);
    fakeKey(code, false);
    sync();
    return true;
}

bool Display::typeText(const QString &text)
{
    for (const QChar c : text) {
        // Latin-1 characters are their own keysyms.
        if (c.unicode() < 0x20 || (c.unicode() > 0x7e && c.unicode() < 0xa0) || c.unicode() > 0xff)
            return false;
        // The range check above guarantees the code point is itself the keysym, as with 'é' 0xe9.
        const unsigned long keysym = c.unicode();
        unsigned char code = 0;
        bool shift = false;
        if (!xtest || !keyFor(keysym, &code, &shift))
            return false;
        // Shift goes through pressKey, so it also gets its keycode from keyFor and its stamp from
        // fakeKey.
        if (shift)
            pressKey(XK_Shift_L);
        fakeKey(code, true);
        fakeKey(code, false);
        sync();
        if (shift)
            releaseKey(XK_Shift_L);
    }
    return true;
}

QImage Display::grab(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!display || !window || !XGetWindowAttributes(display, window, &attributes) ||
        attributes.map_state != IsViewable)
        return QImage();
    XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
    // With this layout the pixel words already hold the RGB32 channels, so whole lines are copied
    // and only the top byte is forced to 0xff.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    for (int y = 0; y < attributes.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        if (direct) {
            std::memcpy(line, image->data + qsizetype(y) * image->bytes_per_line,
                        size_t(attributes.width) * 4);
            for (int x = 0; x < attributes.width; ++x)
                line[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Scales each masked channel to 0–255. For a 16-bit red_mask of 0xf800, a value of
            // 0xf800 gives 255 and 0x8000 gives 32768 × 255 / 63488 = 131.
            line[x] = qRgb(int((p & image->red_mask) * 255 / image->red_mask),
                           int((p & image->green_mask) * 255 / image->green_mask),
                           int((p & image->blue_mask) * 255 / image->blue_mask));
        }
    }
    // XDestroyImage frees both the XImage and its pixel data.
    XDestroyImage(image);
    return result;
}

void Display::sync() const
{
    if (display)
        XSync(display, False);
}

bool Display::setKeyRepeat(int delayMs, int intervalMs)
{
    if (!display ||
        !XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs)))
        return false;
    // Reading the values back after the sync makes the result true only when the server kept both
    // rates exactly and global auto-repeat is on.
    XAutoRepeatOn(display);
    sync();
    unsigned int delay = 0, interval = 0;
    XKeyboardState state;
    XGetKeyboardControl(display, &state);
    return XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) &&
           int(delay) == delayMs && int(interval) == intervalMs &&
           state.global_auto_repeat == AutoRepeatModeOn;
}

} // namespace xdrive
