#ifndef BRIKWERK_GUI_DISPLAYMODES_H
#define BRIKWERK_GUI_DISPLAYMODES_H

#include <QList>
#include <QMap>
#include <QSizeF>

#include <memory>
#include <optional>

// One display mode of the primary display.
struct DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // Hz; 0 where the display does not say.
    int refreshRate = 0;

    bool operator==(const DisplayMode &o) const
    {
        return width == o.width && height == o.height && bitsPerPixel == o.bitsPerPixel &&
               refreshRate == o.refreshRate;
    }
};

// The windowing system's display modes: list them, switch the primary
// display to one for the time being, and go back to the desktop mode. A mode
// once changed must be given back: restore() does, and so does destroying
// the object.
class DisplayModes
{
public:
    virtual ~DisplayModes() = default;

    virtual QList<DisplayMode> modes() = 0;
    virtual DisplayMode current() = 0;
    // A temporary change; false when the display refused it.
    virtual bool apply(const DisplayMode &mode) = 0;
    // Back to the mode the desktop had before the first change; nothing
    // when nothing was changed.
    virtual void restore() = 0;

    // XRandR on the X display the application's windows are on (Qt's, on
    // the xcb platform); elsewhere a layer that lists only the desktop mode
    // and never switches. After the application object.
    static std::unique_ptr<DisplayModes> create();
};

// The mode a fullscreen window of width x height gets: the first listed mode
// of that size at 32 bits per pixel and the current refresh rate. None when
// no mode matches (the display stays as it is).
std::optional<DisplayMode> chooseDisplayMode(const QList<DisplayMode> &modes,
                                             const DisplayMode &current, int width, int height);

// The resolutions the options offer: each distinct size of at least 640x480
// at 32 bits per pixel, keyed "%1x%2" with both numbers zero-filled to four
// digits, so the keys sort by width, then height. Added to what is there.
void addResolutions(QMap<QString, QSizeF> &resolutions, const QList<DisplayMode> &modes);

#endif
