#ifndef BRIKWERK_TESTS_GUI_WINDOWMANAGERRIG_H
#define BRIKWERK_TESTS_GUI_WINDOWMANAGERRIG_H

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

struct _XDisplay;

// A window manager (openbox) on an X server of the test's own, started and
// stopped by the test, and what the X server holds that Qt does not report:
// the window manager's state and frame of a window, and the screen's picture.
class WindowManagerRig
{
public:
    explicit WindowManagerRig(const QByteArray &display);
    ~WindowManagerRig();
    WindowManagerRig(const WindowManagerRig &) = delete;
    WindowManagerRig &operator=(const WindowManagerRig &) = delete;

    // Starts openbox and waits until it manages the screen; false when it
    // cannot be started (not installed) or never does.
    bool start();
    // Ends it, and waits until the screen has no window manager.
    void stop();
    bool isRunning() const { return openbox.state() != QProcess::NotRunning; }
    // Returns once the window manager has handled everything the X server
    // had sent it before the call (a request it answers, queued behind
    // them); at once without one. False when it did not answer.
    bool settle();

    // Returns once the X server has handled every request this process's
    // application (Qt) has sent so far.
    static void syncApplication();
    // Asks the window manager to make the window fullscreen or not, as its
    // own key for it would.
    void requestFullscreen(unsigned long window, bool on);
    // Paints the desktop (the root window) in one colour, as a desktop
    // background would show where no window is.
    void paintDesktop(unsigned int rgb);
    // The atoms' names in the window's _NET_WM_STATE.
    QByteArrayList netWmState(unsigned long window) const;
    // _NET_FRAME_EXTENTS (left, right, top, bottom); empty when not set.
    QList<long> frameExtents(unsigned long window) const;
    // The whole screen as the X server holds it (RGB32).
    QImage grabScreen() const;

private:
    bool managed() const;

    _XDisplay *display = nullptr;
    unsigned long probe = 0;
    QProcess openbox;
    QTemporaryDir home;
};

#endif
