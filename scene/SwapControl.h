#ifndef BRIKWERK_SCENE_SWAPCONTROL_H
#define BRIKWERK_SCENE_SWAPCONTROL_H

class QWindow;

// The GLX extensions that set the swap interval. The EXT one names the
// drawable; the MESA one acts on the drawable of the current context.
enum class SwapControlKind
{
    Unavailable,
    Ext,
    Mesa
};

// Which of them the window system's and the driver's extension lists offer
// (either list may be null): EXT where it is listed, otherwise MESA.
SwapControlKind chooseSwapControl(const char *glxExtensions, const char *glExtensions);

// Vertical sync on the window the frames are shown in. Where the X server
// offers neither extension (Xvfb does not) it stays unsupported and setting
// the interval does nothing.
class SwapControl
{
public:
    // Looks for the extensions; needs the widget's context current.
    bool detect();
    bool isSupported() const { return kind != SwapControlKind::Unavailable; }
    // 1 for on, 0 for off, on the window the frames are shown in.
    void setInterval(QWindow *window, bool on) const;

private:
    using SwapIntervalExt = void (*)(void *display, unsigned long drawable, int interval);
    using SwapIntervalMesa = int (*)(unsigned int interval);
    SwapControlKind kind = SwapControlKind::Unavailable;
    SwapIntervalExt swapIntervalExt = nullptr;
    SwapIntervalMesa swapIntervalMesa = nullptr;
    void *display = nullptr;
};

#endif
