#include "gui/DisplayProbe.h"

#include <QtGlobal>

#include <X11/Xlib.h>

namespace {

// Qt reads "--name" as "-name".
QByteArray optionName(const QByteArray &argument)
{
    return argument.startsWith("--") ? argument.mid(1) : argument;
}

// Options of the application object that take the next argument as their
// value, whatever it is; -geometry, -title and -icon only while the platform
// chosen so far is xcb.
bool takesValue(const QByteArray &name, bool xcbSoFar)
{
    static const QByteArrayList always = {"-platformpluginpath", "-platformtheme",
                                          "-qwindowgeometry", "-qwindowtitle", "-qwindowicon"};
    static const QByteArrayList xcbOnly = {"-geometry", "-title", "-icon"};
    return always.contains(name) || (xcbSoFar && xcbOnly.contains(name));
}

// The X plug-in alone: one platform named (a list's empty entries do not
// count), xcb with or without parameters. A list would fall back to its
// next entry where the X display cannot be opened.
bool onlyXcb(const QByteArray &platforms)
{
    QByteArrayList named;
    for (const QByteArray &entry : platforms.split(';')) {
        if (!entry.isEmpty())
            named.append(entry);
    }
    return named.size() == 1 && named.first().split(':').first().toLower() == "xcb";
}

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
}

DisplayTarget displayTarget(const QByteArrayList &arguments, const DisplayEnvironment &environment)
{
    // The application object takes its options out first: -platform (the
    // last one counts, over $QT_QPA_PLATFORM) and those with a value.
    QByteArray platform = environment.platform;
    bool named = !platform.isEmpty();
    QByteArrayList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        if (!argument.startsWith('-')) {
            rest.append(argument);
            continue;
        }
        const QByteArray name = optionName(argument);
        const bool xcbSoFar = !named || platform.startsWith("xcb");
        if (name == "-platform") {
            if (++i < arguments.size()) {
                platform = arguments.at(i);
                named = true;
            }
        } else if (takesValue(name, xcbSoFar)) {
            ++i;
        } else {
            rest.append(argument);
        }
    }
    // Nothing named: X, unless a Wayland session is there to be taken.
    const bool x11 = named ? onlyXcb(platform) : environment.waylandDisplay.isEmpty();
    if (!x11)
        return {};

    // Then the X plug-in: -display, -name and -visual take the next argument
    // when there is one; the last -display counts, and an empty name is
    // $DISPLAY's.
    QByteArray display;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QByteArray name = optionName(rest.at(i));
        if ((name == "-display" || name == "-name" || name == "-visual") && i + 1 < rest.size()) {
            ++i;
            if (name == "-display")
                display = rest.at(i);
        }
    }
    return {true, display.isEmpty() ? environment.display : display};
}

bool xDisplayOpens(const QByteArray &name)
{
    Display *display = XOpenDisplay(name.constData());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}
