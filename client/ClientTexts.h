#ifndef BRIKWERK_CLIENT_CLIENTTEXTS_H
#define BRIKWERK_CLIENT_CLIENTTEXTS_H

#include "network/ConnectionInterface.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QString>

// The Client's translation context for texts made outside the Client class;
// lupdate files the texts of ClientText::tr under "Client" too.
struct ClientText
{
    Q_DECLARE_TR_FUNCTIONS(Client)
};

// The composed texts that the Client shows, each piece translated in the
// Client's context, values put between them untranslated.
namespace ClientTexts {

// Two texts shown together.
QString joined(const QString &first, const QString &second);

// What the lobby tells the player, from the own state, the game's kind and
// the last result (see ClientSession::lastResult); statusList is the server's
// player list (only its first four entries are read).
QString lobbyHint(int status, bool singleplayer, bool host, bool splitscreen, int lastResult,
                  const QList<int> &statusList);
QString readyHint(bool splitscreen);
QString gameOver(int score);

// "address:port" as the error texts show a server.
QString serverText(const QHostAddress &address, int port);
QString serverNotFound(const QString &server);
// A join address, as typed, whose port is not a number from 1 to 65535.
QString badPort(const QString &address);
// The text of a link error; empty for a number that has none.
QString connectionError(ConnectionInterface::ConnectionError error, const QString &server);
// Errors 5-7 leave the game; 0-4 return to the previous screen.
bool leavesGame(ConnectionInterface::ConnectionError error);

QString connecting(const QString &server);
QString startingServer();
QString noMasterWhileHosting();
QString versionMismatch(const QString &server, const QString &version);

QString countdown(bool start, int count);

} // namespace ClientTexts

#endif
