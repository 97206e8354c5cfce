#ifndef BRIKWERK_GUI_DISPLAYPROBE_H
#define BRIKWERK_GUI_DISPLAYPROBE_H

#include <QByteArray>
#include <QByteArrayList>

// Where Qt's platform plug-in will open the program's windows. Qt decides it
// from the command line and the environment when the application object is
// made; the probe runs before that and reads them the same way.
struct DisplayTarget
{
    // Qt's X plug-in, and no other, will be loaded: it aborts the program
    // when its display cannot be opened.
    bool x11 = false;
    // The X display it opens: the one -display names, else $DISPLAY; empty
    // when neither names one.
    QByteArray xDisplay;
};

// The environment variables that take part in the choice.
struct DisplayEnvironment
{
    QByteArray platform;       // $QT_QPA_PLATFORM
    QByteArray display;        // $DISPLAY
    QByteArray waylandDisplay; // $WAYLAND_DISPLAY

    static DisplayEnvironment current();
};

// arguments: the command line after the program's name.
DisplayTarget displayTarget(const QByteArrayList &arguments, const DisplayEnvironment &environment);

// The X display of that name can be opened: a server answers there and lets
// this process in.
bool xDisplayOpens(const QByteArray &name);

#endif
