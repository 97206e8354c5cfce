// The game's own X calls on a platform other than xcb that holds an X
// connection too: the offscreen one opens $DISPLAY (an X server of the
// test's own) for its GL, but its windows are no X windows and none of the
// game's calls goes there, not even with a window manager on the display.
// And an X error within a trap reaches no handler, where Xlib's default one
// (the offscreen platform sets none) would end the process; the handler
// before it is back afterwards.

#include "WindowManagerRig.h"
#include "XDrive.h"
#include "gui/WindowSystem.h"
#include "scene/FrontCopy.h"
#include "scene/XCalls.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTest>
#include <QWindow>

#include <cstdio>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

int errorsSeen = 0;

int countError(Display *, XErrorEvent *)
{
    ++errorsSeen;
    return 0;
}

// The root window's _NET_SUPPORTED names the fullscreen state, read on a
// connection of the test's own.
bool fullscreenAnnounced()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool named = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTED", False), 0, 1024, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        // Format 32 comes as longs, whatever their width.
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; type == XA_ATOM && format == 32 && i < count; ++i)
            named = named || atoms[i] == fullscreen;
        XFree(data);
    }
    XCloseDisplay(display);
    return named;
}

} // namespace

class TestXCalls : public QObject
{
    Q_OBJECT

private slots:
    void noCallsOffTheXPlatform()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        // Its GL is GLX on its X connection, opened with the first context,
        // and the display offers the front copy.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        QVERIFY(context.create());
        QVERIFY(context.nativeInterface<QNativeInterface::QGLXContext>());
        QVERIFY(context.makeCurrent(&surface));
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY2(x11 && x11->display(), "the offscreen platform holds no X connection ($DISPLAY)");
        QCOMPARE(applicationXDisplay(), nullptr);
        QVERIFY(FrontCopy::offered(
            glXQueryExtensionsString(x11->display(), DefaultScreen(x11->display()))));
        FrontCopy copy;
        QVERIFY(!copy.detect(&context));
        context.doneCurrent();

        // Its window as an X window would end the process (BadWindow).
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setBlackBackground(&window);
    }

    // A window manager that keeps fullscreen windows runs on the display;
    // it keeps none of the game's here, which fills the screen itself.
    void noWindowManagerOffTheXPlatform()
    {
        // The rig's connection passes X errors over for the whole process:
        // Xlib's default handler is back afterwards.
        const XErrorHandler before = XSetErrorHandler(nullptr);
        XSetErrorHandler(before);
        {
            WindowManagerRig wm(qgetenv("DISPLAY"));
            QVERIFY2(wm.start(), "openbox did not start on the test's X server (is it installed?)");
            QVERIFY(fullscreenAnnounced());
            QVERIFY(!windowManagerKeepsFullscreen());
        }
        XSetErrorHandler(before);
    }

    void trapPassesErrorsOver()
    {
        // A connection of the test's own, with a window that is gone.
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const Window gone =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(display, gone);
        XSync(display, False);
        errorsSeen = 0;
        const XErrorHandler before = XSetErrorHandler(countError);
        {
            XErrorTrap trap(display);
            // An error in a reply, then one of a request without a reply,
            // which arrives only when the server has got that far.
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            XGetWindowProperty(display, gone, XA_WM_NAME, 0, 1, False, XA_STRING, &type, &format,
                               &count, &after, &data);
            if (data)
                XFree(data);
            XSetWindowBackground(display, gone, 0);
        }
        const int withinTrap = errorsSeen;
        XSetWindowBackground(display, gone, 0);
        XSync(display, False);
        const int afterTrap = errorsSeen - withinTrap;
        XSetErrorHandler(before);
        XCloseDisplay(display);
        QCOMPARE(withinTrap, 0);
        // The handler before the trap has the next one.
        QCOMPARE(afterTrap, 1);
    }
};

// The X server is the test's own, started before the application connects:
// the window manager takes nothing from another test's display.
int main(int argc, char *argv[])
{
    const xdrive::Xvfb server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "No X server of the test's own (Xvfb)\n");
        return 1;
    }
    qputenv("DISPLAY", server.displayName());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestXCalls test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xcalls.moc"
