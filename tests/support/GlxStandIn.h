#ifndef BRIKWERK_TESTS_SUPPORT_GLXSTANDIN_H
#define BRIKWERK_TESTS_SUPPORT_GLXSTANDIN_H

#include <dlfcn.h>

// The switches and the record of the GLX stand-in (GlxStandIn.cpp), found in
// the process when the test runs with it preloaded.
class GlxStandIn
{
public:
    enum SwapControl
    {
        NoSwapControl = 0,
        ExtSwapControl = 1,
        MesaSwapControl = 2
    };

    // The loud colour a spoilt back buffer holds (RGB).
    static constexpr unsigned int spoilColour = 0xff00ff;

    GlxStandIn()
        : offerFunction(look<void (*)(int)>("glxStandInOffer")),
          intervalFunction(look<int (*)(unsigned long)>("glxStandInInterval")),
          spoilFunction(look<void (*)(int)>("glxStandInSpoilAfterSwap"))
    {}

    bool isLoaded() const { return offerFunction && intervalFunction && spoilFunction; }
    // What the display's GLX extension list offers from now on.
    void offer(SwapControl which) const { offerFunction(int(which)); }
    // The swap interval last set for the drawable (an X window); -1 when none.
    int interval(unsigned long drawable) const { return intervalFunction(drawable); }
    // Whether each swap leaves the back buffer in spoilColour from now on.
    void spoilAfterSwap(bool on) const { spoilFunction(on ? 1 : 0); }

private:
    template <typename Pointer> static Pointer look(const char *name)
    {
        return reinterpret_cast<Pointer>(dlsym(RTLD_DEFAULT, name));
    }

    void (*offerFunction)(int);
    int (*intervalFunction)(unsigned long);
    void (*spoilFunction)(int);
};

#endif
