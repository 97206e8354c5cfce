#ifndef BRIKWERK_GUI_DISPLAYPROBE_H
#define BRIKWERK_GUI_DISPLAYPROBE_H

// The X display named by $DISPLAY can be opened: a server answers there and
// lets this process in. Qt's X plug-in aborts the program when it cannot.
bool xDisplayOpens();

#endif
