#ifndef BRIKWERK_GUI_WINDOWSYSTEM_H
#define BRIKWERK_GUI_WINDOWSYSTEM_H

class QWindow;

// What the main window needs of the X server beyond what Qt offers; off Qt's
// X platform (xcb) each answers no and does nothing. An X error of these
// calls is passed over.

// A window manager runs that keeps windows in the fullscreen state (EWMH's
// _NET_WM_STATE_FULLSCREEN): it sizes, places and stacks such a window
// itself. False without one (a bare X server, a kiosk, a window manager
// without that state).
bool windowManagerKeepsFullscreen();

// What the X server shows where the window has not drawn yet: the area it
// gains when it grows, until the game draws there. Qt gives its windows no
// background, which shows whatever the screen held there (the desktop, a
// window manager's frame). Black instead, on the window's native window as
// it is now.
void setBlackBackground(QWindow *window);

#endif
