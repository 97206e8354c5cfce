#ifndef BRIKWERK_TOOLS_XDRIVE_XDRIVE_H
#define BRIKWERK_TOOLS_XDRIVE_XDRIVE_H

// Drives programs on an X server from outside, as a player at the keyboard
// and mouse would: real input events through the XTEST extension, windows
// found by their process, their pixels read back. For the end-to-end tests
// and the measuring tools; the game and the server never link it.

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

struct _XDisplay;

namespace xdrive {

// An X server of the caller's own (Xvfb): a free display number, a screen of
// the given size at 24 bits, added modes kept (-noreset), no TCP. It goes
// with the process that started it, however that ends.
class Xvfb
{
public:
    explicit Xvfb(QSize screen = QSize(1280, 1024));
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    bool isRunning() const { return !name.isEmpty(); }
    // ":N", for $DISPLAY.
    QByteArray displayName() const { return name; }
    // Makes it this process's display (DISPLAY, the xcb platform), before
    // the application connects; false, said on stderr, when it is not running.
    bool becomeDisplay() const;

private:
    QProcess server;
    QByteArray name;
};

// One connection to an X server. Not thread-safe: use it from one thread.
class Display
{
public:
    explicit Display(const QByteArray &name);
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool isOpen() const { return display != nullptr; }
    // True when the server offers XTEST (without it no input can be made).
    bool hasXTest() const { return xtest; }

    // A mapped top-level window of that process (_NET_WM_PID, which Qt sets),
    // the largest if there are several; 0 when there is none.
    unsigned long findWindow(qint64 pid) const;
    // A mapped top-level window with exactly this title; 0 when none.
    unsigned long findWindow(const QByteArray &title) const;
    // Position on the screen and size; an empty rectangle for no window.
    QRect geometry(unsigned long window) const;
    bool isViewable(unsigned long window) const;
    QSize screenSize() const;

    // Raises the window and gives it the keyboard, as a window manager does
    // on a click; true once the server reports the focus there.
    bool activate(unsigned long window);
    unsigned long focusWindow() const;
    void unmap(unsigned long window);
    void map(unsigned long window);

    // Pointer and buttons (1 left, 2 middle, 3 right), in screen coordinates.
    void movePointer(QPoint screenPosition);
    void pressButton(int button);
    void releaseButton(int button);
    // Moves there, presses and releases.
    void click(QPoint screenPosition, int button = 1);

    // Keys by keysym (X11/keysym.h); a keysym without a key on the keyboard
    // is put on a spare key first. false when that is impossible. A key
    // pressed again right after its release is pressed a millisecond later
    // on the server's clock: with one time stamp, the release and the press
    // would be a held key's repeat.
    bool pressKey(unsigned long keysym);
    bool releaseKey(unsigned long keysym);
    // Press and release, sent together.
    bool tapKey(unsigned long keysym);
    // Each character as its key, with Shift held where the keyboard needs it
    // (Latin-1 only); false at the first character that cannot be typed.
    bool typeText(const QString &text);

    // The window's pixels now (RGB32); a null image when it is not viewable.
    QImage grab(unsigned long window) const;

    // Waits until the server has handled every request sent so far.
    void sync() const;

    // The server repeats a held key after delayMs, every intervalMs, as a
    // release and a press with one time stamp (`xset r rate`, `xset r on`).
    bool setKeyRepeat(int delayMs, int intervalMs);

private:
    // The keycode that yields keysym, and whether Shift must be held.
    bool keyFor(unsigned long keysym, unsigned char *keycode, bool *shift);
    bool sendKey(unsigned long keysym, bool press);
    // One key event of the keyboard through XTEST.
    void fakeKey(unsigned char keycode, bool press);

    _XDisplay *display = nullptr;
    // When each key code was last released (clock's milliseconds).
    QElapsedTimer clock;
    qint64 releasedAt[256] = {};
    bool xtest = false;
    unsigned char spareKeycode = 0;
};

} // namespace xdrive

#endif
