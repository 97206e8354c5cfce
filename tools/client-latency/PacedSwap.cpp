// A preload library for the latency tool's paced rows (LD_PRELOAD): the
// display offers swap control, as most desktop drivers do, where Xvfb offers
// none. GLX_EXT_swap_control is added to the GLX extension list, and the
// lookup of glXSwapIntervalEXT gives a function that does nothing. A program
// that finds the extension takes its swap to be paced by the display (vertical
// sync on); the swap itself still waits for nothing. Everything else goes to
// the real GLX library.

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

struct _XDisplay;

namespace {

using Function = void (*)();
using QueryExtensions = const char *(*)(_XDisplay *, int);
using GetProcAddress = Function (*)(const unsigned char *);

constexpr const char *added = "GLX_EXT_swap_control";

void swapIntervalDoesNothing(_XDisplay *, unsigned long, int) {}

template <typename Pointer> Pointer next(const char *name)
{
    return reinterpret_cast<Pointer>(dlsym(RTLD_NEXT, name));
}

bool listed(const char *list, const char *name)
{
    const std::size_t length = std::strlen(name);
    for (const char *at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

Function lookUp(const char *real, const unsigned char *name)
{
    if (name && std::strcmp(reinterpret_cast<const char *>(name), "glXSwapIntervalEXT") == 0)
        return reinterpret_cast<Function>(&swapIntervalDoesNothing);
    const auto original = next<GetProcAddress>(real);
    return original ? original(name) : nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char *glXQueryExtensionsString(_XDisplay *display,
                                                                              int screen)
{
    static const auto original = next<QueryExtensions>("glXQueryExtensionsString");
    const char *list = original ? original(display, screen) : nullptr;
    if (!list)
        return added;
    if (listed(list, added))
        return list;
    // One list per process is enough for a tool: every screen of Xvfb is alike.
    static std::once_flag once;
    static std::string extended;
    std::call_once(once, [list] { extended = std::string(list) + ' ' + added; });
    return extended.c_str();
}

__attribute__((visibility("default"))) Function glXGetProcAddressARB(const unsigned char *name)
{
    return lookUp("glXGetProcAddressARB", name);
}

__attribute__((visibility("default"))) Function glXGetProcAddress(const unsigned char *name)
{
    return lookUp("glXGetProcAddress", name);
}

} // extern "C"
