#include "client/PauseAgreement.h"

#include "client/ClientSession.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"

#include <algorithm>

namespace {

bool inGame(int status)
{
    return status == GamePlayer::Playing || status == GamePlayer::Paused;
}

} // namespace

PauseAgreement::PauseAgreement(ConnectionInterface *tcp, const ClientSession &session)
    : tcp(tcp), session(session)
{}

void PauseAgreement::setMenuOpen(bool open)
{
    wanted = open;
    agree();
}

void PauseAgreement::linkStarted()
{
    linkInGame = true;
    agree();
}

void PauseAgreement::playerList(const QList<int> &clientIds, const QList<int> &status)
{
    int own = -1;
    const qsizetype count = std::min(clientIds.size(), status.size());
    for (qsizetype i = 0; i < count && own < 0; ++i) {
        if (clientIds.at(i) == session.cId && session.cId >= 0)
            own = status.at(i);
    }
    if (inGame(listed) && inGame(own)) {
        if (own != listed)
            onTheirWay = std::max(0, onTheirWay - 1);
    } else {
        // Into a game, out of it, or watching: nothing of ours is answered
        // across that.
        onTheirWay = 0;
    }
    listed = own;
    agree();
}

void PauseAgreement::gameEnded()
{
    linkInGame = false;
    listed = -1;
    onTheirWay = 0;
}

void PauseAgreement::reset()
{
    gameEnded();
    wanted = false;
}

void PauseAgreement::agree()
{
    // Only a player of the running game holds it; a spectator's or a
    // bystander's toggle the server ignores.
    if (!linkInGame || !inGame(listed))
        return;
    const bool willHold = (listed == GamePlayer::Paused) != (onTheirWay % 2 == 1);
    if (willHold == wanted)
        return;
    tcp->sendPauseRequest(true);
    ++onTheirWay;
}
