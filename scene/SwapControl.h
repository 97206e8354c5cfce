#ifndef BRIKWERK_SCENE_SWAPCONTROL_H
#define BRIKWERK_SCENE_SWAPCONTROL_H

class QWindow;

// Vertical sync through GLX_EXT_swap_control on the window's drawable. Where
// the X server does not offer it (Xvfb does not) it stays unsupported and
// setting the interval does nothing.
class SwapControl
{
public:
    // Looks for the extension; needs the widget's context current.
    bool detect();
    bool isSupported() const { return swapInterval != nullptr; }
    // 1 for on, 0 for off, on the top-level window that shows the widget.
    void setInterval(QWindow *window, bool on) const;

private:
    using SwapIntervalFunction = void (*)(void *display, unsigned long drawable, int interval);
    SwapIntervalFunction swapInterval = nullptr;
    void *display = nullptr;
};

#endif
