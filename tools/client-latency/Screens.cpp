#include "Screens.h"

#include <QElapsedTimer>

#include <X11/keysym.h>

#include <cstdio>

ScreenTour::ScreenTour(const Options &options, int quality, bool paced, bool marksOnly,
                       const QStringList &environment, const QString &label)
    : rig(options, quality, paced,
          QStringLiteral("%1-%2").arg(paced ? QStringLiteral("paced") : QStringLiteral("plain"),
                                      label.isEmpty() ? QStringLiteral("screens") : label),
          environment),
      marksOnly(marksOnly)
{
}

bool ScreenTour::isMarkScreen(const QString &name)
{
    return name == QLatin1String("options, a name edited") ||
           name == QLatin1String("host form, its name edited") ||
           name == QLatin1String("chat input over the lobby") ||
           name == QLatin1String("in-game menu over the lobby") ||
           name == QLatin1String("in-game menu over a paused game");
}

void ScreenTour::measure(const QString &name)
{
    if (!marksOnly || isMarkScreen(name))
        rig.measureCpu(name);
}

// The main menu, Options, the host form and the server browser (no master
// server is configured: it shows its status line).
bool ScreenTour::menus()
{
    rig.idle(3000);
    measure(QStringLiteral("main menu"));
    // Main menu: Options; its first entry, the player's name, edited (the
    // cursor fades); Escape ends the edit, Escape goes back.
    rig.keys({XK_Down, XK_Down, XK_Down, XK_Down, XK_Return}, 1000);
    measure(QStringLiteral("options"));
    rig.keys({XK_Return}, 1000);
    measure(QStringLiteral("options, a name edited"));
    rig.keys({XK_Escape, XK_Escape}, 500);
    // Main menu: Multiplayer; its menu: Host; the server's name edited as
    // above; back with Escape.
    rig.keys({XK_Down, XK_Return, XK_Return}, 1000);
    measure(QStringLiteral("host form"));
    rig.keys({XK_Return}, 1000);
    measure(QStringLiteral("host form, its name edited"));
    rig.keys({XK_Escape, XK_Escape}, 500);
    if (marksOnly) {
        rig.keys({XK_Escape}, 500);
        return true;
    }
    // The Multiplayer menu: Join (serverlist); back to the main menu.
    rig.keys({XK_Down, XK_Return}, 1500);
    measure(QStringLiteral("server browser"));
    rig.keys({XK_Escape, XK_Escape}, 500);
    return true;
}

// The lobby, the in-game menu over it, and the main menu after leaving it
// through that menu's "Exit game".
bool ScreenTour::lobby()
{
    if (!rig.joinByKeys())
        return false;
    rig.idle(2000);
    measure(QStringLiteral("lobby"));
    // T opens the chat input over it; Escape closes it.
    rig.keys({XK_t}, 1000);
    measure(QStringLiteral("chat input over the lobby"));
    rig.keys({XK_Escape}, 500);
    return menuThenLeave(QStringLiteral("the lobby"), QStringLiteral("a lobby"));
}

// The in-game menu over what shows, then the main menu after its "Exit game".
bool ScreenTour::menuThenLeave(const QString &beneath, const QString &left)
{
    rig.keys({XK_Escape}, 1000);
    measure(QStringLiteral("in-game menu over %1").arg(beneath));
    // "Restart game" is for the host only: one step down is "Exit game".
    rig.keys({XK_Down, XK_Return}, 250);
    if (!rig.waitForLeaving())
        return false;
    rig.idle(1500);
    measure(QStringLiteral("main menu after leaving %1").arg(left));
    return true;
}

// The running game, the in-game menu over the game it paused, and the game
// paused by another player with no menu open.
bool ScreenTour::game()
{
    Observer &seen = rig.seen;
    if (!rig.joinByKeys())
        return false;
    for (auto &bot : rig.bots)
        bot->ready();
    rig.idle(1000);
    if (!rig.getReady() || !rig.waitFor([&] { return seen.running; }, 30000)) {
        rig.fail(QStringLiteral("the game did not start"));
        return false;
    }
    rig.idle(1500);
    measure(QStringLiteral("game"));

    rig.tap(XK_Escape);
    if (!rig.waitFor([&] { return seen.paused; }, 5000)) {
        rig.fail(QStringLiteral("Escape did not pause the game"));
        return false;
    }
    rig.idle(1000);
    measure(QStringLiteral("in-game menu over a paused game"));
    if (marksOnly)
        return true;
    rig.tap(XK_Escape);
    if (!rig.waitFor([&] { return !seen.paused; }, 10000)) {
        rig.fail(QStringLiteral("the game did not resume"));
        return false;
    }

    rig.idle(1000);
    rig.bots.front()->togglePause();
    if (!rig.waitFor([&] { return seen.paused; }, 5000)) {
        rig.fail(QStringLiteral("another player could not pause the game"));
        return false;
    }
    rig.idle(1000);
    measure(QStringLiteral("paused game (another player's pause)"));
    rig.bots.front()->togglePause();
    if (!rig.waitFor([&] { return !seen.paused; }, 10000)) {
        rig.fail(QStringLiteral("the game did not resume"));
        return false;
    }
    return true;
}

// The game brought to its end (every block dropped at once), its result on
// the screen, the in-game menu over it, and the main menu after leaving it.
bool ScreenTour::gameOver()
{
    Observer &seen = rig.seen;
    for (auto &bot : rig.bots)
        bot->setDropping(true);
    QElapsedTimer clock;
    clock.start();
    while (seen.running && clock.elapsed() < 300000) {
        rig.tap(XK_Shift_L);
        rig.idle(300);
    }
    for (auto &bot : rig.bots)
        bot->setDropping(false);
    if (seen.running) {
        rig.fail(QStringLiteral("the game did not end"));
        return false;
    }
    rig.idle(2000);
    measure(QStringLiteral("game over"));
    return menuThenLeave(QStringLiteral("game over"), QStringLiteral("a game"));
}

// The three others play on (they were ready again after the game over); the
// client joins their running game as a spectator, whose in-game menu leaves
// the game running beneath.
bool ScreenTour::spectator()
{
    Observer &seen = rig.seen;
    auto &other = *rig.bots.front();
    if (!rig.waitFor([&] { return other.inGame(); }, 30000)) {
        rig.fail(QStringLiteral("the others' game did not start"));
        return false;
    }
    const int snapshots = seen.snapshots;
    if (!rig.joinByKeys([&] { return seen.clientId >= 0 && seen.snapshots > snapshots; }))
        return false;
    rig.idle(1500);
    measure(QStringLiteral("spectating a running game"));
    rig.keys({XK_Escape}, 1000);
    measure(QStringLiteral("in-game menu over a running game"));
    ranThrough = other.inGame();
    return true;
}

bool ScreenTour::execute()
{
    const bool ok = rig.start() && menus() && lobby() && game() &&
                    (marksOnly || (gameOver() && spectator()));
    rig.finish();
    return ok;
}

void ScreenTour::report() const
{
    std::printf("\n%s, screens: window %dx%d; load average %s at the start, %s at the end\n",
                qPrintable(rig.title()), rig.geometry.width(), rig.geometry.height(),
                qPrintable(rig.loadBefore), qPrintable(rig.loadAfter));
    for (const CpuWindow &cpu : rig.windows) {
        std::printf("  %-40s CPU %6.1f %% of a core, %6.1f frames/s", qPrintable(cpu.name),
                    cpu.cpuPercent, cpu.fps());
        if (cpu.name == QLatin1String("lobby"))
            std::printf(", %d ping lists, %.2f frames per list", cpu.pingLists,
                        cpu.pingLists ? double(cpu.frames) / cpu.pingLists : 0.0);
        std::printf("\n");
    }
    if (!ranThrough)
        std::printf("  (the others' game ended while the spectator measured)\n");
}
