#include "client/GameRelay.h"

#include "client/ClientTexts.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "network/MessageContent.h"

namespace {

constexpr int emptyCell = 7;

} // namespace

GameRelay::GameRelay(ClientSession &session, QObject *parent) : QObject(parent), session(session) {}

QString GameRelay::waitingText() const
{
    return session.status == GamePlayer::Spectating
               ? ClientText::tr("Waiting for other game to finish...")
               : QString();
}

void GameRelay::gameStart(int fieldsizeX, int countDown)
{
    if (!MessageContent::isFieldWidth(fieldsizeX))
        return;
    // A count of a game in play comes late (a datagram that the stream
    // overtook): it would take back the pause that came since.
    if (session.playBegun)
        return;
    session.fieldsizeX = fieldsizeX;
    if (countDown == 0) {
        beginPlay();
        return;
    }
    if (!session.countdownRunning) {
        session.countdownRunning = true;
        session.startCountdown = true;
        session.inGame = true;
        Q_EMIT changeFieldsizeX(fieldsizeX);
        Q_EMIT resetGui(false, session.mPlayers, session.splitscreen, session.host, false,
                        session.cId);
        Q_EMIT setGuiBaseState(GuiGame, waitingText());
    }
    Q_EMIT displayCountdown(ClientTexts::countdown(true, countDown));
}

void GameRelay::beginPlay()
{
    session.inGame = true;
    session.playBegun = true;
    session.countdownRunning = false;
    session.lastResult = -1;
    // The player list may have told more by now: a pause already taken, or
    // a seat that only watches.
    if (session.status != GamePlayer::Paused && session.status != GamePlayer::Spectating)
        session.status = GamePlayer::Playing;
    Q_EMIT displayCountdown(QString());
    Q_EMIT startPlayTime();
}

void GameRelay::gamePause(int clientId, int countDown)
{
    // Only a game pauses: a notice in the lobby, or after its game ended, is
    // no part of anything on screen.
    if (!session.inGame)
        return;
    // The server pauses a game in play only (asked during its start count,
    // it calls the start off): the count here has not heard of its end yet.
    if (session.countdownRunning && session.startCountdown)
        beginPlay();
    showPause(clientId, countDown);
}

void GameRelay::showPause(int clientId, int countDown)
{
    // A client id of -1 names nobody: the snapshot's own pause.
    const bool own = clientId == session.cId && clientId >= 0;
    if (countDown == -1) {
        // A pause also stops a resume countdown: its count goes with it.
        session.countdownRunning = false;
        if (own)
            session.status = GamePlayer::Paused;
        Q_EMIT displayCountdown(QString());
        Q_EMIT setGuiBaseState(GuiGame, ClientText::tr("Game paused..."));
        Q_EMIT pausePlayTime(true);
    } else if (countDown == 0) {
        session.countdownRunning = false;
        if (own)
            session.status = GamePlayer::Playing;
        Q_EMIT displayCountdown(QString());
        Q_EMIT pausePlayTime(false);
    } else {
        if (!session.countdownRunning) {
            session.countdownRunning = true;
            session.startCountdown = false;
            Q_EMIT setGuiBaseState(GuiGame, waitingText());
        }
        Q_EMIT displayCountdown(ClientTexts::countdown(false, countDown));
    }
}

void GameRelay::gameRestart()
{
    session.status = GamePlayer::Connected;
    session.inGame = false;
    session.playBegun = false;
    Q_EMIT stopPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT displayCountdown(QString());
    const QString newGame = ClientText::tr("Press 'r' for a new game.");
    // Only a start's count is called off; a resume count ends with its game.
    const bool startCalledOff = session.countdownRunning && session.startCountdown;
    session.countdownRunning = false;
    if (startCalledOff) {
        session.lastResult = -3;
        Q_EMIT setGuiBaseState(GuiLobby,
                               ClientTexts::joined(ClientText::tr("Start abortet."), newGame));
    } else {
        session.lastResult = -2;
        Q_EMIT setGuiBaseState(
            GuiLobby,
            ClientTexts::joined(ClientText::tr("Game restarted by the server."), newGame));
    }
}

GameBlock *GameRelay::groundBlock(const QByteArray &field, int fieldsizeX)
{
    if (!MessageContent::isSnapshotField(field, fieldsizeX))
        return nullptr;
    auto *ground = new GameBlock(0, 0, 0, fieldsizeX);
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto byte = quint8(field.at(i));
        const int cells[2] = {byte >> 4, byte & 0x0f};
        for (int half = 0; half < 2; ++half) {
            if (cells[half] == emptyCell)
                continue;
            const int cell = int(2 * i) + half;
            int xs[rotationCount];
            int ys[rotationCount];
            for (int r = 0; r < rotationCount; ++r) {
                xs[r] = (cell % fieldsizeX) * unitsPerCell;
                ys[r] = (cell / fieldsizeX) * unitsPerCell;
            }
            ground->boxes.append(new GameBox(cells[half] - 1, xs, ys, fieldsizeX));
        }
    }
    return ground;
}

void GameRelay::gameState(int fieldsizeX, bool paused, int score, const QString &playtime,
                          const QByteArray &field, const QList<GameBlock *> &blocks)
{
    GameBlock *ground = groundBlock(field, fieldsizeX);
    if (!ground)
        return;
    session.fieldsizeX = fieldsizeX;
    session.inGame = true;
    Q_EMIT changeFieldsizeX(fieldsizeX);
    Q_EMIT resetGui(false, session.mPlayers, session.splitscreen, session.host, true, session.cId);
    Q_EMIT setGuiBaseState(GuiGame, ClientText::tr("Waiting for other game to finish..."));
    Q_EMIT startPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT setScore(score, true);
    Q_EMIT setPlaytime(playtime, true);
    Q_EMIT createdNewBlock(ground);
    // The link's blocks live only while its signal is delivered: the GUI gets copies.
    for (const GameBlock *block : blocks)
        Q_EMIT createdNewBlock(new GameBlock(block->id, block->color, block->kind, block->x,
                                             block->y, block->rotation, block->fieldsizeX));
    if (paused)
        showPause(-1, -1);
}

void GameRelay::newBlock(int blockId, int color, int kind, int xPos, int yPos, int rot)
{
    const bool sound = color >= automaticColor && color < playerColorCount && kind >= -1 &&
                       kind < blockKindCount && rot >= 0 && rot < rotationCount;
    if (!sound)
        return;
    Q_EMIT createdNewBlock(
        new GameBlock(blockId, color, kind, xPos, yPos, rot, session.fieldsizeX));
}

void GameRelay::message(int playerId, const QString &text)
{
    if (playerId == -1)
        Q_EMIT displayChatMessage(-1, ClientText::tr("Stats successfully uploaded."));
    else if (playerId == -2)
        Q_EMIT displayChatMessage(-2, ClientText::tr("The stats could not be sended."));
    else if (playerId >= 0 && playerId < maxPlayers)
        Q_EMIT displayChatMessage(playerId, text);
    // Other negative ids are the Client's own notices: a server cannot raise them.
}
