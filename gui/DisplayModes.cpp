#include "gui/DisplayModes.h"

#include "gui/XrandrDisplayModes.h"
#include "menus/ResolutionList.h"
#include "scene/XCalls.h"

#include <QGuiApplication>
#include <QScreen>

// After the Qt headers: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// Where there is no X display: the desktop mode only, never switched.
class DesktopDisplayModes : public DisplayModes
{
public:
    QList<DisplayMode> modes() override { return {current()}; }

    DisplayMode current() override
    {
        DisplayMode mode;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            mode.width = screen->size().width();
            mode.height = screen->size().height();
            mode.bitsPerPixel = screen->depth() == 24 ? 32 : screen->depth();
            mode.refreshRate = qRound(screen->refreshRate());
        }
        return mode;
    }

    bool apply(const DisplayMode &mode) override { return mode == current(); }
    void restore() override {}
};

} // namespace

std::unique_ptr<DisplayModes> DisplayModes::create()
{
    // The display Qt opened, by its name: -display counts before $DISPLAY,
    // and a mode is changed and given back on the screen the game is on.
    if (Display *display = applicationXDisplay()) {
        if (auto xrandr = XrandrDisplayModes::open(XDisplayString(display)))
            return xrandr;
    }
    return std::make_unique<DesktopDisplayModes>();
}

std::optional<DisplayMode> chooseDisplayMode(const QList<DisplayMode> &modes,
                                             const DisplayMode &current, int width, int height)
{
    for (const DisplayMode &mode : modes) {
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == 32 &&
            mode.refreshRate == current.refreshRate)
            return mode;
    }
    return std::nullopt;
}

void addResolutions(QMap<QString, QSizeF> &resolutions, const QList<DisplayMode> &modes)
{
    for (const DisplayMode &mode : modes) {
        if (ResolutionList::qualifies(mode.width, mode.height, mode.bitsPerPixel))
            resolutions.insert(ResolutionList::keyFor(mode.width, mode.height),
                               QSizeF(mode.width, mode.height));
    }
}
