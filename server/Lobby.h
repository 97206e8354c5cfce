#pragma once

#include "model/GamePlayer.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <array>

// The four player slots of a server: who sits where (a connection brings one
// or two local players), their names, colours and status, the automatic
// colours, the player list that goes to everybody, and whether everybody is
// ready. Plain logic; the server owns one and sends what it says.
class Lobby
{
public:
    static constexpr int slotCount = 4;
    static constexpr int localPlayers = 2;
    // The player list carries an automatic colour as the assigned one minus this.
    static constexpr int autoColorOffset = 10;
    using Slots = std::array<GamePlayer *, slotCount>;

    Lobby() = default;
    ~Lobby();
    Lobby(const Lobby &) = delete;
    Lobby &operator=(const Lobby &) = delete;

    Slots &players() { return seats; }
    const Slots &players() const { return seats; }
    GamePlayer *player(int slot) const
    {
        return slot >= 0 && slot < slotCount ? seats[slot] : nullptr;
    }

    // The slot of a connection's local player, -1 when it has none (also for
    // ids outside 0-3 and local numbers outside 0-1, which would alias
    // another connection's key).
    int playerSlot(int connId, int localNr) const;
    void setPlayerSlot(int connId, int localNr, int slot);
    void removePlayerSlot(int connId, int localNr);

    struct Update
    {
        // The names of the players who were seated.
        QStringList joined;
        // Somebody was seated, or a seated player's name, colour or status
        // changed, or a player in the game said it is out of it (it withdraws
        // from a start). A message that repeats what the server holds, that
        // seats nobody or that comes from a spectator changes nothing.
        bool changed = false;
    };
    // A connection's player message: new players (at most `allowed` of the
    // connection, only with a name) take the lowest free slots; names,
    // colours (a refused colour leaves the old one) and, in the lobby, the
    // status Connected or Ready are taken over. While a game runs a newcomer
    // watches and nobody's status changes.
    Update update(int connId, const QStringList &names, const QList<int> &colors,
                  const QList<int> &status, int allowed, bool running);
    // Gives every player who asks for an automatic colour, and is not in
    // the game, the first colour from the previous one on that nobody has.
    void assignColors();

    struct List
    {
        QList<int> clientIds;
        QStringList names;
        QList<int> colors;
        QList<int> status;
    };
    // The four entries of the player list; an empty slot as -1, "", -1, 0.
    List list() const;

    // Everybody seated is Ready: the connection of the last seated player;
    // -1 otherwise (or with nobody seated).
    int readyConnection() const;
    int seatedCount() const;
    bool isSeated(int connId) const;
    // Of each connection 0-3, for its local players 0 and 1: the id of the
    // falling block of a player in the game, else -1.
    QList<int> activeBlockIds() const;

    // Takes a connection's local player out of its slot; the caller owns it.
    // Null when it has none.
    GamePlayer *take(int connId, int localNr);
    // Every seated player plays, or back from a game: who played, paused or
    // watched is Connected again.
    void startPlaying();
    void backToLobby();

private:
    Slots seats{};
    QHash<int, int> slotHash; // connId x 2 + local number -> slot
};
