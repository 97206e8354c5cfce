#ifndef BRIKWERK_SCENE_XCALLS_H
#define BRIKWERK_SCENE_XCALLS_H

struct _XDisplay;

// The game's own calls to the X server, beside Qt's.

// The display the game's windows are on: Qt's, on the X platform (xcb) only;
// null elsewhere. Another platform may hold an X connection too (the
// offscreen one opens $DISPLAY for its GL), but its windows are no X windows
// and the display is that platform's own.
_XDisplay *applicationXDisplay();

// While it lives, an X error is passed over instead of going to the handler
// before it: Xlib's default one ends the process. At its end it waits for
// the display's requests to be carried out, so that their errors arrive
// while it lives, and puts the handler before it back. For the GUI thread's
// own calls (the handler is the whole process's).
class XErrorTrap
{
public:
    explicit XErrorTrap(_XDisplay *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

private:
    // Xlib's handler type, whose event type cannot be declared ahead.
    using Handler = int (*)(_XDisplay *, void *);
    _XDisplay *display;
    Handler previous;
};

#endif
