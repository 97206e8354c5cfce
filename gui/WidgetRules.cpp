/*
 * Pure functions for the widget's tick counters, the master-server wait decision and the stored
 * server-filter word. Decoding what encode produces gives back filters whose values are in the
 * listed ranges.
 */
#include "gui/WidgetRules.h"

#include <algorithm>

// With fieldsizeX 24, the turn is 1200 and the step is 2, so 1199 becomes 1201 and wraps to 1.
// Fields narrower than 12 step 0.
int nextCameraOffset(int offset, int fieldsizeX)
{
    const int turn = fieldsizeX * 50;
    offset += fieldsizeX / 12;
    if (offset > turn)
        offset -= turn;
    return offset;
}

int nextBlinkCounter(int counter)
{
    // This gives 101 values, 0 through 100 inclusive.
    return counter >= 100 ? 0 : counter + 1;
}

MasterWait masterWaitChange(bool waiting, int result)
{
    // 0 is what the browser stores when it asks; it counts as "probing".
    if ((result == 0 || result == 2) && !waiting)
        return MasterWait::Start;
    if ((result == 1 || result == 3 || result == 4) && waiting)
        return MasterWait::Stop;
    return MasterWait::Keep;
}

ServerFilters decodeServerFilters(int word)
{
    ServerFilters f;
    // When both ranked bits are set, bit 1 wins; the same holds for the password bits.
    if (word & 1)
        f.ranked = 0;
    else if (word & 2)
        f.ranked = 1;
    if (word & 4)
        f.password = 0;
    else if (word & 8)
        f.password = 1;
    if (word & 16)
        f.version = 1;
    // Word 37 (1+4+32) decodes to ranked 0, password 0 and players 0, because (37 >> 5) & 3 is 1.
    switch ((word >> 5) & 3) {
    case 1:
        f.players = 0;
        break;
    case 2:
        f.players = 1;
        break;
    case 3:
        f.players = 2;
        break;
    default:
        break;
    }
    return f;
}

int encodeServerFilters(const ServerFilters &f)
{
    int word = 0;
    if (f.ranked == 0)
        word |= 1;
    else if (f.ranked == 1)
        word |= 2;
    if (f.password == 0)
        word |= 4;
    else if (f.password == 1)
        word |= 8;
    if (f.version == 1)
        word |= 16;
    // Players 2 sets both bits: 96 decodes back as 3, which is 2.
    if (f.players == 0 || f.players == 2)
        word |= 32;
    if (f.players == 1 || f.players == 2)
        word |= 64;
    return word;
}
