#ifndef BRIKWERK_TESTS_E2E_TWOPLAYERS_H
#define BRIKWERK_TESTS_E2E_TWOPLAYERS_H

// Two players' game programs, each on an X server of its own, joined to a
// dedicated server by address, in a running game, and what their in-game
// menus do to it: Escape opens the menu, which pauses the game for both, and
// "Continue game" lets go. The functions fail the running test (Qt Test) with
// what the screens showed; a caller returns once QTest::currentTestFailed().

#include "E2e.h"
#include "ServerRunner.h"

#include <memory>

class LinkRelay;

namespace e2e {

// One player's program, by the name of its player.
struct Player
{
    QString name;
    Game &game;
};

extern const QString pausedText;
extern const QString resumingText;

// The player's in-game menu is open.
bool menuOpen(const Frame &f);
// The game is on top, with the player's falling block.
bool inGame(const Frame &f);
// The status of a player in the player panel, as the server's list gives it:
// "Playing", "Pausing", or empty.
QString statusOf(const Frame &f, const QString &name);
bool playingIn(const Frame &f, const QString &name);
bool pausingIn(const Frame &f, const QString &name);
QString describe(const Frame &f);

class TwoPlayers
{
public:
    // Starts the server and the programs of Anna (a) and Bert (b); both join
    // and get ready, and the game runs (both blocks have fallen). With a
    // delay of 0 or more, Anna joins through a relay (LinkRelay) that delays
    // everything by that many milliseconds each way.
    void start(int delayOfAMs = -1);

    TwoPlayers();
    ~TwoPlayers();

    Player a() { return {QStringLiteral("Anna"), *gameA}; }
    // Anna's relay; null without a delay.
    LinkRelay *relayOfA() const { return relayA.get(); }
    Player b() { return {QStringLiteral("Bert"), *gameB}; }

    // The player's Escape in the running game opens the menu, and the game
    // pauses: the other's screen shows the pause, and both panels name the
    // player as pausing.
    static void pause(const Player &who, const Player &other);
    // The player's "Continue game" closes the menu and the outcome shows.
    static void letGo(const Player &who, const Condition &outcome);
    // After the frame numbered `after`, the screen shows the resume's count;
    // then the count ends and the game runs: the count's and the pause's
    // texts are gone and the player's block falls on.
    static void countsAndRuns(const Player &p, qint64 after);
    // The frames of a screen from the first after `after` that meets `from`,
    // until they span a second and a half of the program's own frame clock
    // (longer than a falling block takes for a row): each meets `each`, and
    // the player's block and the field stay as in the first.
    static void holds(const Player &p, qint64 after, const Condition &from, const Condition &each);

private:
    std::unique_ptr<soak::ServerRunner> server;
    std::unique_ptr<LinkRelay> relayA;
    std::unique_ptr<Game> gameA;
    std::unique_ptr<Game> gameB;
};

} // namespace e2e

#endif
