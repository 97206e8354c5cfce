#ifndef BRIKWERK_CLIENT_GAMERELAY_H
#define BRIKWERK_CLIENT_GAMERELAY_H

#include "client/ClientSession.h"
#include "client/GuiState.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class GameBlock;

// The game events of a server passed on to the GUI: the start and resume
// countdowns, pause, restart, the snapshot a late joiner gets, new blocks and
// the statistics notices; and how they move the Client's session. The Client
// forwards these signals as its own.
//
// Widths, snapshots and blocks come from the server and are checked before
// anything is built from them; what does not fit is dropped whole.
class GameRelay : public QObject
{
    Q_OBJECT

public:
    GameRelay(ClientSession &session, QObject *parent = nullptr);

    void gameStart(int fieldsizeX, int countDown);
    void gameRestart();
    // Outside a game, nothing.
    void gamePause(int clientId, int countDown);
    // Reads the link's blocks; the GUI gets copies of them.
    void gameState(int fieldsizeX, bool paused, int score, const QString &playtime,
                   const QByteArray &field, const QList<GameBlock *> &blocks);
    void newBlock(int blockId, int color, int kind, int xPos, int yPos, int rot);
    void message(int playerId, const QString &text);

    // The landed boxes of a snapshot as the ground block (id 0): two cells a
    // byte, high half first, row by row; 7 is an empty cell, v a box of
    // colour v - 1. Null when the field does not fit the width.
    static GameBlock *groundBlock(const QByteArray &field, int fieldsizeX);

Q_SIGNALS:
    void changeFieldsizeX(int fieldsizeX);
    void resetGui(bool resetPlayerNames, int mPlayers, bool splitscreen, bool host, bool spec,
                  int cId);
    void setGuiBaseState(GuiState state, QString message);
    void displayCountdown(QString message);
    void displayChatMessage(int playerId, QString message);
    void startPlayTime();
    void pausePlayTime(bool paused);
    void stopPlayTime();
    void setRotation(bool rotate);
    void setScore(int score, bool add);
    void setPlaytime(QString playtime, bool add);
    void createdNewBlock(GameBlock *block);

private:
    QString waitingText() const;
    // A start count at 0, or a sign that the server's had reached it.
    void beginPlay();
    void showPause(int clientId, int countDown);

    ClientSession &session;
};

#endif
