#ifndef BRIKWERK_TESTS_GUI_PRIVATEXVFB_H
#define BRIKWERK_TESTS_GUI_PRIVATEXVFB_H

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

#include "XDrive.h"

struct _XDisplay;

// An X server of the test's own (Xvfb), so that changing its display mode
// disturbs no other test (it keeps added modes), and what the tests read off it.
class PrivateXvfb
{
public:
    explicit PrivateXvfb(QSize screen = QSize(1280, 1024));
    ~PrivateXvfb();

    bool isRunning() const { return server.isRunning(); }
    // ":N", for $DISPLAY.
    QByteArray displayName() const { return server.displayName(); }

    // Adds a mode of that size to the screen's output, as a monitor that
    // offers it would; false when the server refuses.
    bool addMode(QSize size);
    // The screen's size now, as a fresh client sees it.
    QSize screenSize() const;
    // Switches the screen to the mode of that size, as a killed game can
    // leave it otherwise; false when there is no such mode.
    bool setScreenSize(QSize size) const;
    // A mapped top-level window with this title: its id, 0 when there is none.
    unsigned long findWindow(const QByteArray &title) const;
    // Where the window is on the screen and how big; empty when it is gone.
    QRect windowGeometry(unsigned long window) const;
    // The window's pixels as the X server holds them (RGB32); null when unmapped.
    QImage grabWindow(unsigned long window) const;
    // How many pixels of the window are lit (grey above 64), 0 when unmapped.
    int litPixels(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    void requestClose(unsigned long window) const;
    // The window that has the X input focus; 0 when none has (no window
    // manager here: a window has it only if its program asked for it).
    unsigned long focusWindow() const;
    // A press and release of the key with this keysym, delivered as the
    // keyboard's are: to the window with the input focus. False when no
    // window has it (the keys would go nowhere). The state holds the
    // modifiers held meanwhile, as X's masks.
    bool typeKey(unsigned long keysym, unsigned int state = 0) const;
    // X's Mod1Mask: Alt.
    static constexpr unsigned int altMask = 1u << 3;

private:
    xdrive::Xvfb server;
};

#endif
