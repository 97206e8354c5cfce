/*
 * Keeps the four seats as owned GamePlayer pointers and finds each connection's local player
 * through a hash keyed connId × 2 + local number. update() seats newcomers in the lowest free seat
 * and takes over names, colours and lobby status; assignColors() then settles automatic colours,
 * and list(), readyConnection() and activeBlockIds() read the seats back. take() clears a seat and
 * its key together and hands the player to the caller; the destructor deletes whoever is still
 * seated.
 */
#include "server/Lobby.h"

#include "model/GameBlock.h"
#include "model/GameConstants.h"

namespace {

// Player colours run 0 to 5; a colour that passes the check in update() and is below 0 can only be
// automaticColor.
constexpr int firstPlayerColor = 0;
constexpr int lastPlayerColor = 5;

// Connection ids share the range of the four seats, 0 to 3.
bool validConnId(int connId)
{
    return connId >= 0 && connId < Lobby::slotCount;
}

bool isInGame(const GamePlayer *player)
{
    return player &&
           (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused);
}

} // namespace

// Seats own their players, so whatever take() did not hand out is deleted here.
Lobby::~Lobby()
{
    for (GamePlayer *&player : seats) {
        delete player;
        player = nullptr;
    }
}

// Key example: connection 1, local player 1 gives 3; without the bound, local number 3 of
// connection 0 would also give 3.
int Lobby::playerSlot(int connId, int localNr) const
{
    // Out-of-range numbers would alias another connection's key.
    if (!validConnId(connId) || localNr < 0 || localNr >= localPlayers)
        return -1;
    return slotHash.value(connId * 2 + localNr, -1);
}

// No range check here; update() reaches it only after validConnId and with j below localPlayers.
void Lobby::setPlayerSlot(int connId, int localNr, int slot)
{
    slotHash.insert(connId * 2 + localNr, slot);
}

void Lobby::removePlayerSlot(int connId, int localNr)
{
    slotHash.remove(connId * 2 + localNr);
}

Lobby::Update Lobby::update(int connId, const QStringList &names, const QList<int> &colors,
                            const QList<int> &statusList, int allowed, bool running)
{
    Update result;
    QStringList &joined = result.joined;
    if (!validConnId(connId))
        return result;
    for (int j = 0; j < localPlayers; ++j) {
        // A short list counts as empty name, automatic colour and Connected, so an unnamed entry
        // seats nobody.
        const QString name = j < names.size() ? names.at(j) : QString();
        const int color = j < colors.size() ? colors.at(j) : automaticColor;
        const int wanted = j < statusList.size() ? statusList.at(j) : GamePlayer::Connected;
        const bool colorValid =
            color == automaticColor || (color >= firstPlayerColor && color <= lastPlayerColor);

        int slot = playerSlot(connId, j);
        if (slot < 0) {
            // `allowed` caps the connection's newcomers by local number: with allowed 1 only local
            // player 0 can be seated.
            if (name.isEmpty() || j >= allowed)
                continue;
            // The loop stops at the first empty seat, so newcomers fill the lowest free slot.
            for (int s = 0; s < slotCount && slot < 0; ++s) {
                if (!seats[s])
                    slot = s;
            }
            // All four seats taken: this local player is skipped and changes nothing.
            if (slot < 0)
                continue;
            setPlayerSlot(connId, j, slot);
            // A newcomer watches a running game; otherwise it starts out as it says.
            const int status = running ? int(GamePlayer::Spectating)
                                       : (wanted == GamePlayer::Ready ? int(GamePlayer::Ready)
                                                                      : int(GamePlayer::Connected));
            const int startColor = colorValid ? color : automaticColor;
            // A negative start colour marks the player automatic; assignColors() gives it a real
            // colour later.
            seats[slot] = new GamePlayer(connId, name, startColor, startColor < 0, status);
            joined.append(name);
            result.changed = true;
        }

        GamePlayer *player = seats[slot];
        const QString nameBefore = player->name;
        const int colorBefore = player->color;
        const bool autoBefore = player->autoColor;
        const int statusBefore = player->status;
        player->name = name;
        // A refused colour leaves the player's colour as it was.
        if (colorValid) {
            // An automatic request keeps the stored colour value until assignColors() replaces it.
            if (color < 0) {
                player->autoColor = true;
            } else {
                player->color = color;
                player->autoColor = false;
            }
        }
        // Only Connected and Ready come from a client, and only in the lobby;
        // while a game runs the server alone decides who plays, pauses or watches.
        if (!running)
            player->status =
                wanted == GamePlayer::Ready ? GamePlayer::Ready : GamePlayer::Connected;
        // A player in the game who says anything but its own status or the
        // Ready that put it there withdraws (from a start); a spectator's
        // status says nothing.
        const bool withdraws = running && isInGame(player) && wanted != player->status &&
                               wanted != GamePlayer::Ready;
        // A withdrawal marks a change even though the status stays as it was, since a running game
        // leaves statuses alone.
        if (withdraws || player->name != nameBefore || player->color != colorBefore ||
            player->autoColor != autoBefore || player->status != statusBefore)
            result.changed = true;
    }
    return result;
}

// Players are handled in slot order; each search starts at the colour the previous automatic
// player got. Example: previous 0, colours 0 and 1 held by others, so this player gets 2.
void Lobby::assignColors()
{
    int previous = firstPlayerColor;
    for (int i = 0; i < slotCount; ++i) {
        GamePlayer *player = seats[i];
        // Players skipped here keep their colour and do not move the search start.
        if (!player || !player->autoColor || isInGame(player))
            continue;
        const int start = previous;
        int c = start;
        for (;;) {
            bool taken = false;
            for (int k = 0; k < slotCount && !taken; ++k) {
                const GamePlayer *other = seats[k];
                if (!other || other->color != c)
                    continue;
                // From slot i on, automatic players outside the game are
                // about to be given a colour and do not count.
                if (k >= i && other->autoColor && !isInGame(other))
                    continue;
                taken = true;
            }
            if (!taken)
                break;
            // Past colour 5 the search stops at its start colour, which the player then shares
            // with its holder.
            if (++c > lastPlayerColor) {
                c = start;
                break;
            }
        }
        player->color = c;
        previous = c;
    }
}

Lobby::List Lobby::list() const
{
    List result;
    for (const GamePlayer *player : seats) {
        if (player) {
            result.clientIds.append(player->connId);
            result.names.append(player->name);
            // Example: an automatic player holding colour 2 goes out as -8; a fixed colour goes
            // out unchanged.
            result.colors.append(player->autoColor ? player->color - autoColorOffset
                                                   : player->color);
            result.status.append(player->status);
        } else {
            result.clientIds.append(-1);
            result.names.append(QString());
            result.colors.append(-1);
            result.status.append(GamePlayer::NotConnected);
        }
    }
    return result;
}

// The first seated player who is not Ready ends the scan with -1; with no seats filled lastConnId
// stays -1.
int Lobby::readyConnection() const
{
    int lastConnId = -1;
    for (const GamePlayer *player : seats) {
        if (!player)
            continue;
        if (player->status != GamePlayer::Ready)
            return -1;
        lastConnId = player->connId;
    }
    return lastConnId;
}

int Lobby::seatedCount() const
{
    int count = 0;
    // Counts filled seats, whatever their status.
    for (const GamePlayer *player : seats)
        count += player ? 1 : 0;
    return count;
}

bool Lobby::isSeated(int connId) const
{
    // True when any seat belongs to the connection, for either of its local players.
    for (const GamePlayer *player : seats) {
        if (player && player->connId == connId)
            return true;
    }
    return false;
}

// Eight entries, index connId × 2 + local number; an unmapped player gives slot -1, player()
// returns null and the entry is -1.
QList<int> Lobby::activeBlockIds() const
{
    QList<int> ids;
    ids.reserve(slotCount * localPlayers);
    for (int connId = 0; connId < slotCount; ++connId) {
        for (int j = 0; j < localPlayers; ++j) {
            const GamePlayer *seated = player(playerSlot(connId, j));
            ids.append(isInGame(seated) && seated->currentBlock ? seated->currentBlock->id : -1);
        }
    }
    return ids;
}

// Clearing the seat and the hash key together keeps later lookups from reaching a player the
// caller may delete.
GamePlayer *Lobby::take(int connId, int localNr)
{
    const int slot = playerSlot(connId, localNr);
    GamePlayer *player = this->player(slot);
    if (!player)
        return nullptr;
    seats[slot] = nullptr;
    removePlayerSlot(connId, localNr);
    return player;
}

// Every seated player, whatever its status, becomes Playing, spectators included.
void Lobby::startPlaying()
{
    for (GamePlayer *player : seats) {
        if (player)
            player->status = GamePlayer::Playing;
    }
}

// Ready and Connected players stay as they are.
void Lobby::backToLobby()
{
    for (GamePlayer *player : seats) {
        if (player &&
            (player->status == GamePlayer::Playing || player->status == GamePlayer::Paused ||
             player->status == GamePlayer::Spectating))
            player->status = GamePlayer::Connected;
    }
}
