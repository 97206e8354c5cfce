#include "client/ClientTexts.h"

#include "model/GamePlayer.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("Client", text, nullptr, n);
}

} // namespace

namespace ClientTexts {

QString joined(const QString &first, const QString &second)
{
    return first + QLatin1String("\n\n") + second;
}

QString readyHint(bool splitscreen)
{
    return splitscreen ? tr("Press 'r' when both players are ready.")
                       : tr("Press 'r' when you are ready.");
}

QString gameOver(int score)
{
    return joined(tr("GAME OVER (%n Point(s))", score), tr("Press 'r' for a new game."));
}

QString lobbyHint(int status, bool singleplayer, bool host, bool splitscreen, int lastResult,
                  const QList<int> &statusList)
{
    if (!singleplayer && status == GamePlayer::Ready) {
        bool someoneConnected = false;
        for (qsizetype i = 0; i < std::min<qsizetype>(statusList.size(), 4); ++i)
            someoneConnected = someoneConnected || statusList.at(i) == GamePlayer::Connected;
        if (someoneConnected)
            return tr("Waiting for other players...");
        return joined(host ? tr("Press 's' to start the game.")
                           : tr("Waiting for the server to start the game..."),
                      tr("Press 'r' if you are not ready anymore."));
    }
    switch (lastResult) {
    case -1:
        return readyHint(splitscreen);
    case -2:
        return joined(tr("Game restarted by the server."), tr("Press 'r' for a new game."));
    case -3:
        return joined(tr("Start abortet."), tr("Press 'r' for a new game."));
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
    return tr("The server '") + server + tr("' could not be found.");
}

QString connectionError(ConnectionInterface::ConnectionError error, const QString &server)
{
    switch (error) {
    case ConnectionInterface::InitFailed:
        return tr("The connection could not be initialized.");
    case ConnectionInterface::NotFound:
    case ConnectionInterface::WrongServer:
        return serverNotFound(server);
    case ConnectionInterface::ServerFull:
        return tr("The server '") + server + tr("' is already full.");
    case ConnectionInterface::WrongPassword:
        return tr("The server '") + server + tr("' did not accept your password.");
    case ConnectionInterface::ConnectionLost:
    case ConnectionInterface::TimedOut:
    case ConnectionInterface::PacketLoss:
        return tr("The connection to the server was lost.");
    }
    return QString();
}

bool leavesGame(ConnectionInterface::ConnectionError error)
{
    return error == ConnectionInterface::ConnectionLost || error == ConnectionInterface::TimedOut ||
           error == ConnectionInterface::PacketLoss;
}

QString connecting(const QString &server)
{
    return joined(tr("Connecting to ") + server + tr("..."), tr("Press 'ESC' to abort."));
}

QString startingServer()
{
    return tr("Starting server...");
}

QString noMasterWhileHosting()
{
    return joined(startingServer(),
                  tr("The masterserver could not be reached. Other players can only connect to "
                     "you directly."));
}

QString versionMismatch(const QString &server, const QString &version)
{
    return tr("The server '") + server + tr("' requires version '") + version +
           tr("' of the game.");
}

QString countdown(bool start, int count)
{
    return (start ? tr("Starting in") : tr("Resuming in")) + QLatin1Char(' ') +
           QString::number(count) + QLatin1String("...");
}

} // namespace ClientTexts
