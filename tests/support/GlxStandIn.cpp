// A preload library (LD_PRELOAD) that makes Mesa's software GLX under Xvfb
// behave as other drivers do, for the tests of what the game relies on:
//
// - Swap control. Xvfb offers none; here GLX_EXT_swap_control or
//   GLX_MESA_swap_control is offered, whichever the test asks for, and each
//   interval set is recorded for its drawable (the named one for EXT, the
//   current one for MESA). Swaps still wait for nothing.
// - The back buffer after a swap. GLX leaves its contents undefined; Mesa's
//   software path keeps the picture. When asked, the back buffer is filled
//   with one loud colour (spoilColour) right after each swap.
//
// The test reaches the switches and the record through the exported
// functions below (GlxStandIn.h). Everything else goes to the real GLX
// library.

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct _XDisplay;

namespace {

using Function = void (*)();
using QueryExtensions = const char *(*)(_XDisplay *, int);
using GetProcAddress = Function (*)(const unsigned char *);
using SwapBuffers = void (*)(_XDisplay *, unsigned long);
using GetCurrentDrawable = unsigned long (*)();

// GL's names, without its headers (they would clash with the definitions of
// the GLX functions below).
using GLenum = unsigned int;
using GLint = int;
using GLfloat = float;
using GLboolean = unsigned char;
constexpr GLenum colorBufferBit = 0x4000;
constexpr GLenum scissorTest = 0x0C11;
constexpr GLenum colorClearValue = 0x0C22;
constexpr GLenum colorWritemask = 0x0C23;
constexpr GLenum drawFramebuffer = 0x8CA9;
constexpr GLenum drawFramebufferBinding = 0x8CA6;

std::mutex mutex;
int offered = 0; // 0 none, 1 EXT, 2 MESA
bool spoil = false;
std::map<unsigned long, int> intervals;

template <typename Pointer> Pointer next(const char *name)
{
    return reinterpret_cast<Pointer>(dlsym(RTLD_NEXT, name));
}

Function realLookUp(const char *name)
{
    static const auto original = next<GetProcAddress>("glXGetProcAddressARB");
    return original ? original(reinterpret_cast<const unsigned char *>(name)) : nullptr;
}

template <typename Pointer> Pointer gl(const char *name)
{
    return reinterpret_cast<Pointer>(realLookUp(name));
}

void record(unsigned long drawable, int interval)
{
    std::lock_guard<std::mutex> lock(mutex);
    intervals[drawable] = interval;
}

void swapIntervalExt(_XDisplay *, unsigned long drawable, int interval)
{
    record(drawable, interval);
}

int swapIntervalMesa(unsigned int interval)
{
    static const auto current = next<GetCurrentDrawable>("glXGetCurrentDrawable");
    const unsigned long drawable = current ? current() : 0;
    if (!drawable)
        return 1; // GLX_BAD_CONTEXT
    record(drawable, int(interval));
    return 0;
}

Function lookUp(const char *real, const unsigned char *name)
{
    const char *text = reinterpret_cast<const char *>(name);
    if (text && std::strcmp(text, "glXSwapIntervalEXT") == 0)
        return reinterpret_cast<Function>(&swapIntervalExt);
    if (text && std::strcmp(text, "glXSwapIntervalMESA") == 0)
        return reinterpret_cast<Function>(&swapIntervalMesa);
    const auto original = next<GetProcAddress>(real);
    return original ? original(name) : nullptr;
}

// The default framebuffer's back buffer in the loud colour, the context's
// state as it was.
void spoilBackBuffer()
{
    static const auto getIntegerv = gl<void (*)(GLenum, GLint *)>("glGetIntegerv");
    static const auto getFloatv = gl<void (*)(GLenum, GLfloat *)>("glGetFloatv");
    static const auto getBooleanv = gl<void (*)(GLenum, GLboolean *)>("glGetBooleanv");
    static const auto isEnabled = gl<GLboolean (*)(GLenum)>("glIsEnabled");
    static const auto enable = gl<void (*)(GLenum)>("glEnable");
    static const auto disable = gl<void (*)(GLenum)>("glDisable");
    static const auto bindFramebuffer = gl<void (*)(GLenum, unsigned)>("glBindFramebuffer");
    static const auto colorMask =
        gl<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
    static const auto clearColor = gl<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    static const auto clear = gl<void (*)(GLenum)>("glClear");
    if (!getIntegerv || !getFloatv || !getBooleanv || !isEnabled || !enable || !disable ||
        !bindFramebuffer || !colorMask || !clearColor || !clear)
        return;
    GLint framebuffer = 0;
    getIntegerv(drawFramebufferBinding, &framebuffer);
    GLfloat colour[4] = {};
    getFloatv(colorClearValue, colour);
    GLboolean mask[4] = {};
    getBooleanv(colorWritemask, mask);
    const GLboolean scissor = isEnabled(scissorTest);

    bindFramebuffer(drawFramebuffer, 0);
    disable(scissorTest);
    colorMask(1, 1, 1, 1);
    clearColor(1.0f, 0.0f, 1.0f, 1.0f);
    clear(colorBufferBit);

    clearColor(colour[0], colour[1], colour[2], colour[3]);
    colorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        enable(scissorTest);
    bindFramebuffer(drawFramebuffer, unsigned(framebuffer));
}

} // namespace

extern "C" {

// Which swap control the display offers from now on: 0 none, 1 EXT, 2 MESA.
__attribute__((visibility("default"))) void glxStandInOffer(int which)
{
    std::lock_guard<std::mutex> lock(mutex);
    offered = which;
}

// The interval last set for the drawable; -1 when none was.
__attribute__((visibility("default"))) int glxStandInInterval(unsigned long drawable)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = intervals.find(drawable);
    return found == intervals.end() ? -1 : found->second;
}

// Whether each swap from now on leaves the loud colour in the back buffer.
__attribute__((visibility("default"))) void glxStandInSpoilAfterSwap(int on)
{
    std::lock_guard<std::mutex> lock(mutex);
    spoil = on != 0;
}

__attribute__((visibility("default"))) const char *glXQueryExtensionsString(_XDisplay *display,
                                                                            int screen)
{
    static const auto original = next<QueryExtensions>("glXQueryExtensionsString");
    const char *list = original ? original(display, screen) : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (offered == 0)
        return list;
    // Kept per extension offered: a caller may hold on to the text.
    static std::string extended[3];
    std::string &text = extended[offered];
    if (text.empty())
        text = std::string(list ? list : "") +
               (offered == 1 ? " GLX_EXT_swap_control" : " GLX_MESA_swap_control");
    return text.c_str();
}

__attribute__((visibility("default"))) Function glXGetProcAddressARB(const unsigned char *name)
{
    return lookUp("glXGetProcAddressARB", name);
}

__attribute__((visibility("default"))) Function glXGetProcAddress(const unsigned char *name)
{
    return lookUp("glXGetProcAddress", name);
}

__attribute__((visibility("default"))) void glXSwapBuffers(_XDisplay *display,
                                                           unsigned long drawable)
{
    static const auto original = next<SwapBuffers>("glXSwapBuffers");
    static const auto current = next<GetCurrentDrawable>("glXGetCurrentDrawable");
    if (original)
        original(display, drawable);
    bool spoiling = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        spoiling = spoil;
    }
    // Only the back buffer of the drawable the calling thread draws on.
    if (spoiling && current && current() == drawable)
        spoilBackBuffer();
}

} // extern "C"
