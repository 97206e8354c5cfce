#ifndef BRIKWERK_GUI_PLAYERLISTVIEW_H
#define BRIKWERK_GUI_PLAYERLISTVIEW_H

#include "client/GuiState.h"
#include "model/GamePlayer.h"

#include <QList>
#include <QMap>
#include <QStringList>

// The client's own copy of the server's player list, for the player panel,
// the block colours and the kick list. The same records are kept twice: by
// the server's slot (0-3), which owns them, and by connection id x 10 + local
// player (0, or 1 for a splitscreen client's second player), so that walking
// that map meets the players by connection and a connection's two players
// side by side.
//
// The lists come from the server and are checked before they touch a map: a
// list that is not one entry per slot in all four columns, or that names a
// connection outside the client ids, is refused whole; a ping list whose two
// columns differ in length likewise.
class PlayerListView
{
public:
    PlayerListView() = default;
    ~PlayerListView();
    PlayerListView(const PlayerListView &) = delete;
    PlayerListView &operator=(const PlayerListView &) = delete;

    // Brings the maps in line with the server's four slots; an empty name is
    // an empty slot. A record stays in place while its slot stays occupied
    // (it keeps its connection id and key); a slot that empties loses its
    // record in both maps. The slots of ownId become ownSlots in slot order
    // (slots not matched keep the old values). Returns false, changing
    // nothing, for a refused list.
    bool update(const QList<int> &connIds, const QStringList &names, const QList<int> &colors,
                const QList<GamePlayer::PlayerStatus> &status, int ownId);
    // Both records of each listed connection take its ping; unknown
    // connections change nothing.
    void updatePings(const QList<int> &connIds, const QList<int> &pings);
    // Drops every record of a connection.
    void remove(int connId);
    // Empties both maps for a new game.
    void reset();

    // Counts the connections of the kick list into kickCount and returns it.
    int countOtherPlayers(int ownId, int shownRows);
    // The connections of the kick list, in the order of its rows: the
    // connections other than ownId among the first shownRows records.
    QList<int> kickConnections(int ownId, int shownRows) const;
    // The records in key order (the panel's rows).
    QList<const GamePlayer *> rows() const;

    // A wire colour as the view stores it: -10 to -5 are the automatic
    // colours 0-5 (automatic flag set), 0-5 a chosen colour; any other value
    // names no colour of the table and is kept as -1, automatic.
    static void fromWireColor(int wire, int &color, bool &autoColor);
    // Connection ids a list may name.
    static bool isConnectionId(int connId);

    // Owned records by slot.
    QMap<int, GamePlayer *> playerSlots;
    QMap<int, GamePlayer *> playersByKey;
    int kickCount = 0;
    int ownSlots[2] = {-1, -1};
};

// The current entry of the lobby or the game after the kick list changed to
// kickCount rows: while the list is on top (the lobby, or the game with Tab
// held) an entry past the last row moves to the last row (-1 for none).
int kickEntryAfterCount(int currentEntry, int kickCount, GuiState top, bool tabHeld);

#endif
