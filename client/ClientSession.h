#ifndef BRIKWERK_CLIENT_CLIENTSESSION_H
#define BRIKWERK_CLIENT_CLIENTSESSION_H

#include "model/GameConstants.h"
#include "model/GamePlayer.h"

// Where the Client stands with its game server: shared by the state machine
// (Client) and the game relay (GameRelay), which both move it.
struct ClientSession
{
    // A GamePlayer::PlayerStatus value: the Client's state.
    int status = GamePlayer::NotConnected;
    // Own client id from the TCP hello answer.
    int cId = -1;
    // Maximum players of the joined game.
    int mPlayers = maxPlayers;
    bool splitscreen = false;
    // A hosted local game (single player or splitscreen).
    bool singleplayer = false;
    // The server accepted this client on its host link.
    bool host = false;
    // What the lobby hint reports: -1 nothing, 0 or more the score of the
    // last game, -2 restarted by the server, -3 start aborted.
    int lastResult = -1;
    // A start or resume countdown runs; which of the two.
    bool countdownRunning = false;
    bool startCountdown = false;
    // A game runs, as far as the server's messages said: from the first
    // count of its start (or a start without one, or the snapshot of a
    // running game) until its end, its restart or the connection's end.
    bool inGame = false;
    // Its play has begun: its start count reached 0, or a pause showed that
    // the server's count had.
    bool playBegun = false;
    // Field width of the current game.
    int fieldsizeX = columnsPerPlayer;

    // What belonged to one connection, back to how a new one starts. How the
    // next game is joined or hosted (players, splitscreen, singleplayer) is
    // set before it connects and stays.
    void endConnection()
    {
        status = GamePlayer::NotConnected;
        cId = -1;
        host = false;
        lastResult = -1;
        countdownRunning = false;
        startCountdown = false;
        inGame = false;
        playBegun = false;
        fieldsizeX = columnsPerPlayer;
    }
};

#endif
