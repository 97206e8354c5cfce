#ifndef BRIKWERK_GUI_GAMEKEYS_H
#define BRIKWERK_GUI_GAMEKEYS_H

#include <QList>
#include <QMap>
#include <QtGlobal>

class GamePlayer;

// The arithmetic of the game keys and the lobby keys, apart from the widget
// so that tests can run it as tables.
//
// Ten cumulative press counters, five per local player (index = 0 for the
// first player, 5 for the second, + the action: 0 rotate, 1 drop a row,
// 2 right, 3 left, 4 drop to the ground).
namespace GameKeys {

constexpr int counterCount = 10;
constexpr int actionsPerPlayer = 5;
constexpr int dropAction = 4;
// A held key fires at the press, again after firstRepeatMs, then every
// repeatMs(index).
constexpr int firstRepeatMs = 160;

// With splitscreen the arrows and Shift are the second player's, the letter
// keys and Space the first player's.
bool isSecondPlayerKey(int key, bool splitscreen);

// The counter a pressed key adds to, -1 when the key is no game key.
// Inverted controls swap right and left.
int pressedCounter(int key, bool splitscreen, bool invertControls);
// The counter whose held key a release ends, -1 when none (the drop keys
// do not repeat, so they hold nothing).
int releasedCounter(int key, bool splitscreen, bool invertControls);
// Whether a counter's key repeats while held (all but the drops).
bool repeats(int counter);
// Interval of the repeats after the first: rotation slower than the moves.
int repeatMs(int counter);
// When the repeat after one that was due at `due` and fired at `now` is due
// (ms): one interval after the last was due, so that a late repeat (the event
// loop busy with a frame) does not delay the ones after it. Repeats whose time
// passed during a long stall are lost, not made up: the next is the first of
// the cadence after now, never now itself (a burst of made-up repeats would
// move the block by itself). Never more than one interval after now (one fired
// early, or by hand).
qint64 nextRepeatDue(qint64 due, qint64 now, int interval);

// A lobby colour choice one step on: forwards 0-4 up by one, 5 to -1
// ("Auto"), -1 to 0; backwards the other way round.
int stepColor(int color, bool backwards);

// The kick list's current entry after Up (backwards) or Down, with wrap-around.
// An entry outside the list is first clamped into it; an empty list has no
// entry to move to and leaves the entry as it is.
int stepKickEntry(int entry, int count, bool backwards);

// The connections of the kick list, in the order the player list counts
// them: the distinct connection ids of the records other than ownId, by key
// (connection id x 10 + local player), among the first shownRows records
// (the panel has a row for each place of the game, and no mark below).
QList<int> kickConnections(const QMap<int, GamePlayer *> &playersByKey, int ownId,
                           int shownRows);

// The kick list is offered to the host over the lobby, and over the game
// while Tab shows the player panel, when the game has places for players of
// other connections.
bool isKickListActive(int topState, bool tabHeld, bool host, int mPlayers, bool splitscreen);

} // namespace GameKeys

#endif
