/*
 * Parses and steps the values the menu forms change: a port text becomes a number only when it is
 * all ASCII digits and within range, player places and other cycles wrap within their bounds, and
 * resolution keys are walked in map order with wrap-around.
 */
#include "menus/FormValues.h"

#include "menus/Overlay.h"

#include <algorithm>

namespace FormValues {

int portFromText(const QString &text)
{
    // Only ASCII digits: other number characters of Unicode read as no
    // number, and signs or spaces are not part of a port.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int port = text.toInt();
    return port >= firstPort && port <= lastPort ? port : 0;
}

QString badPortMessage()
{
    return OverlayText::tr("The port must be a number from 1 to 65535.");
}

int minimumPlayers(bool splitscreenRoute)
{
    return splitscreenRoute ? 2 : 1;
}

int stepMaxPlayers(int maxPlayers, bool splitscreenRoute, bool backwards)
{
    const int minimum = minimumPlayers(splitscreenRoute);
    if (backwards)
        return maxPlayers > minimum ? maxPlayers - 1 : 4;
    // Forwards from 4: (4 + 1) % 5 is 0, lifted to the minimum, so 1, or 2 on the splitscreen
    // route; backwards from the minimum wraps to 4.
    return std::max((maxPlayers + 1) % 5, minimum);
}

QString stepResolution(const QMap<QString, QSizeF> &resolutions, const QString &chosen,
                       bool backwards)
{
    if (resolutions.isEmpty())
        return chosen;
    auto it = resolutions.constFind(chosen);
    if (it == resolutions.cend())
        return backwards ? resolutions.lastKey() : resolutions.firstKey();
    if (backwards)
        return it == resolutions.cbegin() ? resolutions.lastKey() : std::prev(it).key();
    ++it;
    return it == resolutions.cend() ? resolutions.firstKey() : it.key();
}

int stepCycle(int value, int count, bool backwards)
{
    if (count <= 0)
        return value;
    const int next = backwards ? value - 1 : value + 1;
    // Adding count before the second % turns a negative remainder into a wrap: from 0 backwards
    // with count 3, -1 % 3 is -1, and (-1 + 3) % 3 is 2.
    return ((next % count) + count) % count;
}

} // namespace FormValues
