#ifndef BRIKWERK_CLIENT_PAUSEAGREEMENT_H
#define BRIKWERK_CLIENT_PAUSEAGREEMENT_H

#include <QList>

class ConnectionInterface;
struct ClientSession;

// The in-game menu and this player's pause on the server, kept in agreement
// however fast the keys come. The menu says what the player wants: open, this
// player holds the game paused; closed, it does not. The server has one
// request for both, a toggle, and its player list says what it holds.
//
// Within a game the server changes this player between Playing and Paused on
// a toggle alone, and sends its list at once for each one it takes; so each
// change of the own status from one list to the next is one toggle answered.
// Whenever what the server will hold once the toggles still on their way are
// in differs from the menu, one more toggle goes, and never one more than
// that. A toggle the server drops (the game ended before it came, a start it
// called off) is followed by the game's end on the same stream, which clears
// the count.
class PauseAgreement
{
public:
    PauseAgreement(ConnectionInterface *tcp, const ClientSession &session);

    // The in-game menu opened or closed.
    void setMenuOpen(bool open);
    // The TCP link took a start of a game: from here it sends pause requests
    // (it drops them outside a game).
    void linkStarted();
    // The server's player list (statuses already checked): the first entry
    // of the own client id is its first local player, by whom the server
    // decides.
    void playerList(const QList<int> &clientIds, const QList<int> &status);
    // The game ended or was restarted: no answer is coming any more.
    void gameEnded();
    // A new connection: nothing of the last one counts, not even the menu,
    // which its end closed without a word.
    void reset();

    bool menuOpen() const { return wanted; }
    int togglesOnTheirWay() const { return onTheirWay; }

private:
    void agree();

    ConnectionInterface *tcp;
    const ClientSession &session;
    bool wanted = false;
    bool linkInGame = false;
    // The own status in the latest list (a GamePlayer::PlayerStatus value);
    // -1 when it named none.
    int listed = -1;
    int onTheirWay = 0;
};

#endif
