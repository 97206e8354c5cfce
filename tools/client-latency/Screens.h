#pragma once

// CPU and frames per second on each screen a player rests on, one client
// going through them by keys as a player would (see the header of main.cpp
// for the order). The lobby's frames are set against the ping lists that
// reached the client meanwhile: each list is news the lobby shows.

#include "Rig.h"

class ScreenTour
{
public:
    // marksOnly: the screens whose only change is a blinking mark (a text
    // cursor, the pause sign), no others measured, the game not played to
    // its end; `environment` for the client, and `label` for its directory.
    ScreenTour(const Options &options, int quality, bool paced, bool marksOnly = false,
               const QStringList &environment = {}, const QString &label = QString());

    // The screens of marksOnly.
    static bool isMarkScreen(const QString &name);

    bool execute();
    void report() const;

    Rig rig;

private:
    bool menus();
    bool lobby();
    bool game();
    bool gameOver();
    bool menuThenLeave(const QString &beneath, const QString &left);
    bool spectator();
    void measure(const QString &name);

    bool marksOnly;

    // The game kept running through the window of a spectator (it may end).
    bool ranThrough = true;
};
