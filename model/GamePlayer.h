#ifndef BRIKWERK_MODEL_GAMEPLAYER_H
#define BRIKWERK_MODEL_GAMEPLAYER_H

#include <QObject>
#include <QString>

class GameBlock;

// One player as the server keeps it in a slot and the client's player list
// shows it. Fields are read and written directly by both.
class GamePlayer : public QObject
{
    Q_OBJECT

public:
    // Carried as a plain integer in the player-list messages.
    enum PlayerStatus
    {
        NotConnected = 0,
        Connecting = 1,
        Connected = 2,
        Ready = 3,
        Playing = 4,
        Spectating = 5,
        Paused = 6,
    };
    Q_ENUM(PlayerStatus)

    // Indices into input and processedInput.
    enum InputAction
    {
        InputRotate = 0,
        InputDropRow = 1,
        InputMoveRight = 2,
        InputMoveLeft = 3,
        InputDropToGround = 4,
    };
    static constexpr int inputActionCount = 5;

    GamePlayer(int connId, QString name, int color, bool autoColor, int status);
    // Destroys the current and the next block.
    ~GamePlayer() override;

    void setStartPosition(int column, int row);
    // clear: both counters of every action become 0; otherwise every pending
    // press is dropped. Either way no move is pending afterwards.
    void resetInput(bool clear);

    bool isMovingLeft() const { return movingLeft; }
    void setMovingLeft(bool moving) { movingLeft = moving; }
    bool isMovingRight() const { return movingRight; }
    void setMovingRight(bool moving) { movingRight = moving; }

    int startColumn = -1;
    int startRow = -1;
    int ping = 999; // milliseconds; 999 while unknown
    int connId;
    // Cumulative press counters as last received, and how far they were applied.
    int input[inputActionCount] = {};
    int processedInput[inputActionCount] = {};
    int inputDelay = -1; // ticks before the next input is taken
    QString name;
    // Owned. Whoever hands the player a new block disposes of the one it replaces.
    GameBlock *currentBlock = nullptr;
    GameBlock *nextBlock = nullptr;
    int color;
    bool autoColor;
    int status; // a PlayerStatus value
    bool movingLeft = false;
    bool movingRight = false;
};

#endif
