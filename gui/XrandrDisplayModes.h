#ifndef BRIKWERK_GUI_XRANDRDISPLAYMODES_H
#define BRIKWERK_GUI_XRANDRDISPLAYMODES_H

#include "gui/DisplayModes.h"

struct _XDisplay;

// Display modes through the X RandR extension, on a connection of our own to
// the X server. X keeps a changed mode after the process has gone, so the
// desktop mode is given back by restore() and by the destructor; the program
// also calls restore() when it is told to terminate.
class XrandrDisplayModes : public DisplayModes
{
public:
    // The display of that name (the game's: DisplayModes::create). Null
    // when it cannot be opened or lacks RandR.
    static std::unique_ptr<XrandrDisplayModes> open(const char *displayName);
    ~XrandrDisplayModes() override;

    XrandrDisplayModes(const XrandrDisplayModes &) = delete;
    XrandrDisplayModes &operator=(const XrandrDisplayModes &) = delete;

    QList<DisplayMode> modes() override;
    DisplayMode current() override;
    bool apply(const DisplayMode &mode) override;
    void restore() override;

private:
    XrandrDisplayModes(_XDisplay *display, int bitsPerPixel);
    bool setMode(int width, int height, int rate);

    _XDisplay *display;
    // X has no colour depth per mode: every mode has the screen's pixel size.
    int bitsPerPixel;
    // The desktop mode before the first change, while a change is in force.
    bool changed = false;
    DisplayMode desktop;
};

#endif
