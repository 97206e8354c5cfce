// What the Client does with a running game: the server's game events passed
// on through the game relay, the players' requests to the server, and the
// highscore line of a finished game.
#include "client/Client.h"

#include "client/ClientTexts.h"
#include "client/GameRelay.h"
#include "client/Highscore.h"
#include "client/PauseAgreement.h"
#include "client/PlayerTable.h"
#include "network/MessageContent.h"

#include <QDir>
#include <QIODevice>
#include <QMetaMethod>

namespace Texts = ClientTexts;

// --- Game relay ---

void Client::createPauses()
{
    pauses = std::make_unique<PauseAgreement>(tcpLink, session);
    // The start is the UDP link's to relay; the TCP link takes it too, and
    // only from there does it send pause requests.
    connect(tcpLink, &ConnectionInterface::changedCGameStart, this,
            [this] { pauses->linkStarted(); });
}

void Client::processGameStart(int, int fieldsizeX, int countDown)
{
    relay->gameStart(fieldsizeX, countDown);
}

void Client::processGameRestart(int)
{
    pauses->gameEnded();
    relay->gameRestart();
}

void Client::processGamePause(int connId, int countDown)
{
    relay->gamePause(connId, countDown);
}

void Client::processGameState(int fieldsizeX, bool paused, int score, QString playtime,
                              QByteArray field, QList<GameBlock *> blocks)
{
    relay->gameState(fieldsizeX, paused, score, playtime, field, blocks);
}

void Client::processNewBlock(int blockId, int color, int kind, int xPos, int yPos, int rot)
{
    relay->newBlock(blockId, color, kind, xPos, yPos, rot);
}

void Client::processMessage(int playerId, QString message)
{
    relay->message(playerId, message);
}

namespace {
// The link's movements live only while its signal is delivered: the GUI gets copies.
QList<GameMovement *> copies(const QList<GameMovement *> &movements)
{
    QList<GameMovement *> result;
    result.reserve(movements.size());
    for (const GameMovement *m : movements)
        result.append(new GameMovement(m->getBlockId(), m->getX(), m->getY(), m->getRotation()));
    return result;
}
} // namespace

void Client::processMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Client::moveBlocks)))
        Q_EMIT moveBlocks(copies(movements), activeBlockIds);
}

void Client::processMergeBlocks(QList<GameMovement *> movements)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Client::mergeBlocks)))
        Q_EMIT mergeBlocks(copies(movements));
}

void Client::updatePinglist(QList<int> connIds, QList<int> pings)
{
    Q_EMIT changedPinglist(connIds, pings);
}

void Client::inputKeys(QList<int> keys)
{
    if (session.status != GamePlayer::NotConnected)
        udpLink->sendInput(false, keys);
}

void Client::restartGame()
{
    if (session.status == GamePlayer::Playing || session.status == GamePlayer::Paused)
        tcpLink->sendRestartRequest(true);
}

void Client::kickPlayer(int id)
{
    if (session.status != GamePlayer::NotConnected && session.status != GamePlayer::Connecting)
        tcpLink->sendKickRequest(true, id);
}

void Client::processPacketLoss()
{
    udpLink->reportPacketLoss();
}

void Client::sendMessage(int playerNr, QString message)
{
    udpLink->sendChatMessage(true, playerNr, message);
}

// --- Highscore ---

void Client::processGameOver(int score, int lines, QString playtime)
{
    pauses->gameEnded();
    // Someone who only watched has no result of their own.
    if (session.status != GamePlayer::Spectating)
        saveHighscore(score, lines, playtime);
    session.status = GamePlayer::Connected;
    session.inGame = false;
    session.playBegun = false;
    session.lastResult = score;
    Q_EMIT stopPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT setScore(score, false);
    Q_EMIT setPlaytime(playtime, false);
    Q_EMIT setGuiBaseState(GuiGame, Texts::gameOver(score));
}

void Client::saveHighscore(int score, int lines, const QString &playtime)
{
    // Anything else would change the line's layout in the file.
    if (!MessageContent::isPlayTime(playtime))
        return;
    const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTime();
    const QString path = environment.directory.isEmpty()
                             ? highscoreFile
                             : QDir(environment.directory).filePath(highscoreFile);
    const QString line = Highscore::line(now, score, lines, playtime, players->playingNames());
    if (!Highscore::append(path, line))
        Q_EMIT displayError(tr("The highcore could not be saved locally."), false);
}

bool Client::writeString(QIODevice *device, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return device && device->write(bytes) == bytes.size();
}
