/*
 * Each function builds one text by joining pieces that go through ClientText::tr with values that
 * stay as given, such as server names, addresses, ports and counts. joined puts an empty line
 * between two texts and is the base of most composed messages. lobbyHint first checks whether a
 * ready multiplayer player is waiting and otherwise picks its text from the last result.
 * connectionError and leavesGame sort the link errors: the three lost-link errors share one text
 * and are the only ones that leave the game.
 */
#include "client/ClientTexts.h"

#include "model/GamePlayer.h"

namespace ClientTexts {

QString joined(const QString &first, const QString &second)
{
    // Two line breaks leave one empty line between the texts: "A" and "B" give "A\n\nB".
    return first + QLatin1String("\n\n") + second;
}

QString readyHint(bool splitscreen)
{
    return splitscreen ? ClientText::tr("Press 'r' when both players are ready.")
                       : ClientText::tr("Press 'r' when you are ready.");
}

QString gameOver(int score)
{
    // %n takes the score, so a translation can pick its plural form from it; untranslated, 5 gives
    // "GAME OVER (5 Point(s))".
    return joined(ClientText::tr("GAME OVER (%n Point(s))", nullptr, score),
                  ClientText::tr("Press 'r' for a new game."));
}

QString lobbyHint(int status, bool singleplayer, bool host, bool splitscreen, int lastResult,
                  const QList<int> &statusList)
{
    // Only a ready player in a multiplayer game gets the waiting texts; everyone else is told by
    // the last result.
    if (!singleplayer && status == GamePlayer::Ready) {
        bool someoneConnected = false;
        // Any of the first four seats still only Connected means the start waits on it; a shorter
        // list is read as far as it goes.
        for (qsizetype i = 0; i < std::min<qsizetype>(statusList.size(), 4); ++i)
            someoneConnected = someoneConnected || statusList.at(i) == GamePlayer::Connected;
        if (someoneConnected)
            return ClientText::tr("Waiting for other players...");
        // Nobody is left to wait for: the host is told to start, a guest to wait, and both may
        // take back readiness.
        return joined(host ? ClientText::tr("Press 's' to start the game.")
                           : ClientText::tr("Waiting for the server to start the game..."),
                      ClientText::tr("Press 'r' if you are not ready anymore."));
    }
    // -1 gives the ready hint, -2 a restart by the server, -3 a start called off; any other value
    // is taken as a score, so 120 gives the game-over text with 120 points.
    switch (lastResult) {
    case -1:
        return readyHint(splitscreen);
    case -2:
        return joined(ClientText::tr("Game restarted by the server."),
                      ClientText::tr("Press 'r' for a new game."));
    case -3:
        return joined(ClientText::tr("Start abortet."),
                      ClientText::tr("Press 'r' for a new game."));
    default:
        return gameOver(lastResult);
    }
}

QString serverText(const QHostAddress &address, int port)
{
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

QString serverNotFound(const QString &server)
{
    // The text is split around the server, so each half is translated alone and the server text
    // stays untranslated.
    return ClientText::tr("The server '") + server + ClientText::tr("' could not be found.");
}

QString badPort(const QString &address)
{
    // The address is put in after translation, so a translator keeps %1 where it belongs.
    return ClientText::tr("The address '%1' has no valid port: the port must be a number from 1 "
                          "to 65535.")
        .arg(address);
}

QString connectionError(ConnectionInterface::ConnectionError error, const QString &server)
{
    switch (error) {
    case ConnectionInterface::InitFailed:
        return ClientText::tr("The connection could not be initialized.");
    case ConnectionInterface::NotFound:
    // A wrong server reads to the player like a server that was not found.
    case ConnectionInterface::WrongServer:
        return serverNotFound(server);
    case ConnectionInterface::ServerFull:
        return ClientText::tr("The server '") + server + ClientText::tr("' is already full.");
    case ConnectionInterface::WrongPassword:
        return ClientText::tr("The server '") + server +
               ClientText::tr("' did not accept your password.");
    case ConnectionInterface::ConnectionLost:
    case ConnectionInterface::TimedOut:
    case ConnectionInterface::PacketLoss:
        return ClientText::tr("The connection to the server was lost.");
    }
    // A value outside the named errors falls through the switch and gives the empty text.
    return QString();
}

bool leavesGame(ConnectionInterface::ConnectionError error)
{
    // The same three errors that share the lost-connection text.
    return error == ConnectionInterface::ConnectionLost || error == ConnectionInterface::TimedOut ||
           error == ConnectionInterface::PacketLoss;
}

QString connecting(const QString &server)
{
    return joined(ClientText::tr("Connecting to ") + server + ClientText::tr("..."),
                  ClientText::tr("Press 'ESC' to abort."));
}

QString startingServer()
{
    return ClientText::tr("Starting server...");
}

QString noMasterWhileHosting()
{
    return joined(
        startingServer(),
        ClientText::tr("The masterserver could not be reached. Other players can only connect to "
                       "you directly."));
}

QString versionMismatch(const QString &server, const QString &version)
{
    return ClientText::tr("The server '") + server + ClientText::tr("' requires version '") +
           version + ClientText::tr("' of the game.");
}

QString countdown(bool start, int count)
{
    // With start true and count 3 this gives "Starting in 3...".
    return (start ? ClientText::tr("Starting in") : ClientText::tr("Resuming in")) +
           QLatin1Char(' ') + QString::number(count) + QLatin1String("...");
}

} // namespace ClientTexts
