#ifndef BRIKWERK_GUI_WIDGETRULES_H
#define BRIKWERK_GUI_WIDGETRULES_H

// The arithmetic of the widget's small slots and timers, apart from the
// widget so that tests can run it as tables.

// The camera turn of one 35 ms tick, in field units (1/50 of a column): a
// step of fieldsizeX / 12, wrapped once the offset passes a full turn.
int nextCameraOffset(int offset, int fieldsizeX);

// The blink counter of one 20 ms tick: 0 to 100, then 0 again.
int nextBlinkCounter(int counter);

// What a master-server result does to the server list's waiting indicator
// (and the blink timer that animates it).
enum class MasterWait
{
    Start,
    Stop,
    Keep
};
MasterWait masterWaitChange(bool waiting, int result);

// The server browser's four filters, each -1 (no filter) unless the stored
// filter word sets it.
struct ServerFilters
{
    int ranked = -1;   // 0 ranked only, 1 unranked only
    int password = -1; // 0 with a password only, 1 without only
    int version = -1;  // 1 the same version only
    int players = -1;  // 0 not empty, 1 not full, 2 neither empty nor full
};
ServerFilters decodeServerFilters(int word);
// The filter word that is stored for the four filters.
int encodeServerFilters(const ServerFilters &filters);

#endif
