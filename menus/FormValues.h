#ifndef BRIKWERK_MENUS_FORMVALUES_H
#define BRIKWERK_MENUS_FORMVALUES_H

#include <QMap>
#include <QSizeF>
#include <QString>

// The values the forms change, as the screens read and write them through
// the frame. The frame keeps them (the widget's members); a screen takes a
// copy, changes it and hands it back.

// The host form (the widget's formServerName ... formPort).
struct HostFormValues
{
    QString serverName;
    bool ranked = false;
    bool usePassword = false;
    // Without the leading marker that travels with it.
    QString password;
    int maxPlayers = 1;
    // Decimal text; see portFromText.
    QString port;
};

// The options screen's values (the widget's option members).
struct OptionValues
{
    QString name1;
    QString name2;
    bool invertControls = false;
    int showPreview = 0; // 0 none, 1 top, 2 bottom
    bool showPointers = false;
    bool showFPS = false;
    bool ignoreColors = false;
    bool showIntro = false;
    bool playSounds = false;
    int quality = 0; // 0-2
    bool enableVSync = false;
    bool enableStatsSP = false;
    // The chosen key of the resolution list.
    QString resolutionText;
};

// The server browser's model values that its keys and entries change.
struct ServerBrowserValues
{
    int filterRanked = -1;   // -1 all, 0 ranked only, 1 unranked only
    int filterPassword = -1; // -1 all, 0 with a password only, 1 without only
    int filterVersion = -1;  // -1 all, 1 the same version only
    int filterPlayers = -1;  // -1 all, 0 not empty, 1 not full, 2 neither
    int sortColumn = -1;     // 1 name, 2 version, 3 players, 4 ping; -1 unsorted
    bool sortAscending = true;
    int serverPage = 1;
    int serverPageCount = 1;
    int masterResult = 0;
};

namespace FormValues {

constexpr int firstPort = 1;
constexpr int lastPort = 65535;

// The port a decimal text names, 0 when it is no port (empty, not a plain
// decimal number, outside 1-65535). A port of 0 would let the system pick
// one, so it never reaches hosting.
int portFromText(const QString &text);
// What the player is told when a game is to be hosted on no port.
QString badPortMessage();

// The smallest number of player places the host form offers: two when it
// was opened on the splitscreen route.
int minimumPlayers(bool splitscreenRoute);
// "Max. players" one step forwards (1-2-3-4-1, or 2-3-4-2) or backwards.
int stepMaxPlayers(int maxPlayers, bool splitscreenRoute, bool backwards);

// The resolution list's keys in map order, stepped from the chosen one:
// forwards the next key (after the last the first), backwards the previous
// one (before the first the last). A key that is not in the list steps to
// the first (forwards) or the last (backwards); an empty list keeps it.
QString stepResolution(const QMap<QString, QSizeF> &resolutions, const QString &chosen,
                       bool backwards);

// A value that steps through 0..count-1 with wrap-around.
int stepCycle(int value, int count, bool backwards);

} // namespace FormValues

#endif
