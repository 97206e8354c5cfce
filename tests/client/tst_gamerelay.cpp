// The game relay: countdowns, pause and resume, restart, the snapshot turned
// into the ground block, new blocks, statistics notices and the requests to
// the server; hostile widths, snapshots and blocks change nothing.

#include "ClientSupport.h"

#include "client/GameRelay.h"
#include "model/GameBox.h"

namespace {

// Keeps what the Client hands over and frees it at the end.
struct Received
{
    // Only what the Client emits after this object exists is collected, so a test builds it before
    // the emits whose objects it checks.
    explicit Received(Client &client)
    {
        QObject::connect(&client, &Client::createdNewBlock,
                         [this](GameBlock *block) { blocks.append(block); });
        QObject::connect(&client, &Client::moveBlocks,
                         [this](QList<GameMovement *> moves, QList<int>) { movements += moves; });
        QObject::connect(&client, &Client::mergeBlocks,
                         [this](QList<GameMovement *> moves) { movements += moves; });
    }
    // Deletes every block and movement collected, since each one is a copy the receiver owns, as
    // unwantedObjectsAreFreed checks.
    ~Received()
    {
        qDeleteAll(blocks);
        qDeleteAll(movements);
    }
    QList<GameBlock *> blocks;
    QList<GameMovement *> movements;
};

// An empty field of the given width: every cell 7.
QByteArray emptyField(int width)
{
    // Two cells share a byte and the field is 25 rows of width cells, so it takes width × 25 / 2
    // bytes: width 12 gives 300 cells in 150 bytes. 0x77 puts 7 in both halves of every byte.
    return QByteArray(width * 25 / 2, char(0x77));
}

} // namespace

// Each private slot runs as its own test case; a slot ending in _data fills the rows that the slot
// of the same name fetches with QFETCH, and that slot runs once per row.
class TestGameRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startCountdown();
    void startWithoutCountdown();
    void pauseByOtherPlayer();
    void ownPauseAndResume();
    void restart_data();
    void restart();
    void snapshotCells();
    void snapshotPaused();
    void pauseNoticeOutsideAGame_data();
    void pauseNoticeOutsideAGame();
    void startAndPauseOrders_data();
    void startAndPauseOrders();
    void hostileStartsAndSnapshots_data();
    void hostileStartsAndSnapshots();
    void hostileNewBlocks();
    void statsNotices();
    void requests();
    void unwantedObjectsAreFreed();
};

// Own id 1 takes four start counts on UDP. The GUI is reset and the width applied once, each count
// shows its text with the last one clearing it, and play time starts once.
void TestGameRelay::startCountdown()
{
    FakeClient fake;
    fake.connect(1);
    fake.list({{1, "Me", GamePlayer::Playing}});
    QSignalSpy reset(&fake.client, &Client::resetGui);
    QSignalSpy width(&fake.client, &Client::changeFieldsizeX);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy countdown(&fake.client, &Client::displayCountdown);
    QSignalSpy start(&fake.client, &Client::startPlayTime);
    for (int count : {3, 2, 1, 0})
        Q_EMIT fake.fakes.udp->changedCGameStart(1, 24, count);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(reset.at(0), (QList<QVariant>{false, 4, false, false, false, 1}));
    QCOMPARE(width.count(), 1);
    QCOMPARE(width.at(0).at(0).toInt(), 24);
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiGame, QString()}}));
    QCOMPARE(firstStrings(countdown),
             (QStringList{"Starting in 3...", "Starting in 2...", "Starting in 1...", ""}));
    QCOMPARE(start.count(), 1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    // After a start the session's lastResult reads -1; the restart rows show -3 for a start called
    // off and -2 for a restarted game.
    QCOMPARE(ClientInspector::session(fake.client).lastResult, -1);
    // The same start on TCP is not taken a second time.
    Q_EMIT fake.fakes.tcp->changedCGameStart(1, 24, 3);
    QCOMPARE(countdown.count(), 4);
}

// With count 0 at once and no player list, play starts without any GUI reset, and the status still
// becomes Playing.
void TestGameRelay::startWithoutCountdown()
{
    FakeClient fake;
    fake.connect(0);
    QSignalSpy reset(&fake.client, &Client::resetGui);
    QSignalSpy start(&fake.client, &Client::startPlayTime);
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 12, 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(start.count(), 1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
}

// The pause notices name client 2 while the own id is 0: count -1 opens the pause, and counts 3
// down to 0 resume it. The own status stays Playing throughout because the pause is another
// player's.
void TestGameRelay::pauseByOtherPlayer()
{
    FakeClient fake;
    fake.connect(0);
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 12, 0);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy paused(&fake.client, &Client::pausePlayTime);
    QSignalSpy countdown(&fake.client, &Client::displayCountdown);
    Q_EMIT fake.fakes.tcp->changedCPause(2, -1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    for (int count : {3, 2, 1, 0})
        Q_EMIT fake.fakes.tcp->changedCPause(2, count);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
    // The pause shows its text and count 0 clears it; the countdown list starts with an empty text
    // shown at the pause itself.
    QCOMPARE(guiStates(base),
             (QList<QPair<int, QString>>{{GuiGame, "Game paused..."}, {GuiGame, QString()}}));
    QCOMPARE(firstStrings(countdown), (QStringList{"", "Resuming in 3...", "Resuming in 2...",
                                                   "Resuming in 1...", ""}));
    // Play time is paused once with true and resumed once with false; the counts 3 to 1 do not
    // touch it.
    QCOMPARE(paused.count(), 2);
    QCOMPARE(paused.at(0).at(0).toBool(), true);
    QCOMPARE(paused.at(1).at(0).toBool(), false);
}

// A pause naming the own id 1 sets the own status to Paused, and only the resume count reaching 0
// brings back Playing.
void TestGameRelay::ownPauseAndResume()
{
    FakeClient fake;
    fake.connect(1);
    Q_EMIT fake.fakes.udp->changedCGameStart(1, 12, 0);
    Q_EMIT fake.fakes.tcp->changedCPause(1, -1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Paused);
    Q_EMIT fake.fakes.tcp->changedCPause(1, 2);
    // A countdown runs: R does not withdraw during a resume countdown.
    fake.client.setReady();
    QCOMPARE(fake.client.getStatus(), GamePlayer::Paused);
    Q_EMIT fake.fakes.tcp->changedCPause(1, 0);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Playing);
}

// Each row gives the stage at which the server restarts, the lobby text expected and the
// lastResult the session then holds. Only a start still counting down is called off (-3); every
// later stage counts as a restarted game (-2).
void TestGameRelay::restart_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastResult");
    const QString calledOff = "Start abortet.\n\nPress 'r' for a new game.";
    const QString restarted = "Game restarted by the server.\n\nPress 'r' for a new game.";
    QTest::newRow("countdown") << "countdown" << calledOff << -3;
    QTest::newRow("play") << "play" << restarted << -2;
    // A game in play was restarted, whichever count ran.
    QTest::newRow("resume countdown") << "resume countdown" << restarted << -2;
}

void TestGameRelay::restart()
{
    QFETCH(QString, stage);
    QFETCH(QString, text);
    QFETCH(int, lastResult);
    FakeClient fake;
    fake.connect(0);
    // Count 3 leaves the start countdown running; count 0 puts the game in play for the other two
    // stages.
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 12, stage == "countdown" ? 3 : 0);
    // A pause by the own id 0 followed by count 3 leaves a resume countdown running when the
    // restart arrives.
    if (stage == "resume countdown") {
        Q_EMIT fake.fakes.tcp->changedCPause(0, -1);
        Q_EMIT fake.fakes.tcp->changedCPause(0, 3);
    }
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy stop(&fake.client, &Client::stopPlayTime);
    Q_EMIT fake.fakes.tcp->changedCGameRestart(0);
    // Whatever the stage, the player goes back to Connected in the lobby, play time stops once,
    // and no countdown is left running.
    QCOMPARE(fake.client.getStatus(), GamePlayer::Connected);
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{{GuiLobby, text}}));
    QCOMPARE(stop.count(), 1);
    QCOMPARE(ClientInspector::session(fake.client).countdownRunning, false);
    // The next player list brings the same text back as the hint.
    fake.list({{0, "Me", 2}});
    QCOMPARE(guiStates(base).last(), qMakePair(int(GuiLobby), text));
    // The list does not reset lastResult; it keeps the value the restart set.
    QCOMPARE(ClientInspector::session(fake.client).lastResult, lastResult);
}

void TestGameRelay::snapshotCells()
{
    // Row 0 of a 12-column field: byte 0 holds cells 0 and 1 (7, 3), byte 1
    // cells 2 and 3 (1, 7); row 1 starts at byte 6 (cells 12, 13: 6, 7).
    QByteArray field = emptyField(12);
    field[0] = char(0x73);
    field[1] = char(0x17);
    field[6] = char(0x67);
    // Cell values 3, 1 and 6 become colours 2, 0 and 5 (value minus one), cells holding 7 give no
    // box, and each cell is 50 units wide and high. So cell 1 lands at x 50, y 0, cell 2 at x 100,
    // and cell 12 at x 0, y 50. Boxes follow cell order, and the caller owns the block.
    std::unique_ptr<GameBlock> ground(GameRelay::groundBlock(field, 12));
    QVERIFY(ground);
    QCOMPARE(ground->id, 0);
    QCOMPARE(ground->boxes.size(), 3);
    const GameBox *a = ground->boxes.at(0);
    QCOMPARE(a->color, 2);
    // All four rotation slots of a ground box hold the same position.
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(a->x[r], 50);
        QCOMPARE(a->y[r], 0);
    }
    QCOMPARE(ground->boxes.at(1)->color, 0);
    QCOMPARE(ground->boxes.at(1)->x[0], 100);
    QCOMPARE(ground->boxes.at(2)->color, 5);
    QCOMPARE(ground->boxes.at(2)->x[3], 0);
    QCOMPARE(ground->boxes.at(2)->y[3], 50);
    QCOMPARE(ground->boxes.at(2)->fieldsizeX, 12);

    // An empty field still gives the ground block.
    std::unique_ptr<GameBlock> empty(GameRelay::groundBlock(emptyField(48), 48));
    QVERIFY(empty);
    QCOMPARE(empty->boxes.size(), 0);
}

// A spectator (own id 3) gets a paused snapshot at width 24. The GUI resets once in spectator
// mode, and the ground block (id 0) arrives before the copy of the link's block (id 4). The score
// 120 is set with true, the pause screen shows and play time pauses once, while the status stays
// Spectating.
void TestGameRelay::snapshotPaused()
{
    FakeClient fake;
    fake.connect(3);
    fake.list({{3, "Me", GamePlayer::Spectating}});
    Received received(fake.client);
    QSignalSpy reset(&fake.client, &Client::resetGui);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy paused(&fake.client, &Client::pausePlayTime);
    QSignalSpy score(&fake.client, &Client::setScore);
    GameBlock block(4, 1, 2, 100, 1850, 0, 24); // the link's; the Client passes copies on
    Q_EMIT fake.fakes.udp->changedCGameState(24, true, 120, "00:02:00", emptyField(24), {&block});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(reset.at(0).at(4).toBool(), true); // spec
    QCOMPARE(received.blocks.size(), 2);
    QCOMPARE(received.blocks.at(0)->id, 0);
    QCOMPARE(received.blocks.at(1)->id, 4);
    QCOMPARE(score.at(0), (QList<QVariant>{120, true}));
    QCOMPARE(guiStates(base).last(), qMakePair(int(GuiGame), QStringLiteral("Game paused...")));
    QCOMPARE(paused.count(), 1);
    QCOMPARE(fake.client.getStatus(), GamePlayer::Spectating);
}

// Four places times four notices give 16 rows; id -1 names nobody, 0 is the own id and 1 is
// another player.
void TestGameRelay::pauseNoticeOutsideAGame_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("clientId");
    QTest::addColumn<int>("countDown");
    for (const char *where : {"lobby", "game over", "restarted", "next connection"}) {
        const QString name(where);
        QTest::newRow(qPrintable(name + ", naming nobody")) << name << -1 << -1;
        QTest::newRow(qPrintable(name + ", own pause")) << name << 0 << -1;
        QTest::newRow(qPrintable(name + ", resume count")) << name << 1 << 3;
        QTest::newRow(qPrintable(name + ", resumed")) << name << 0 << 0;
    }
}

// Wherever no game runs, a pause notice or a resume count changes nothing:
// neither the screen, nor the count, nor the play time, nor the status.
void TestGameRelay::pauseNoticeOutsideAGame()
{
    QFETCH(QString, where);
    QFETCH(int, clientId);
    QFETCH(int, countDown);
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Me", GamePlayer::Ready}});
    FakeLink &tcp = *fake.fakes.tcp;
    FakeLink &udp = *fake.fakes.udp;
    // Every place but the lobby first plays a game: count 3, then the list with Playing, then
    // count 0.
    if (where != "lobby") {
        Q_EMIT udp.changedCGameStart(0, 12, 3);
        fake.list({{0, "Me", GamePlayer::Playing}});
        Q_EMIT udp.changedCGameStart(0, 12, 0);
    }
    if (where == "game over") {
        Q_EMIT tcp.changedCGameOver(20, 1, "00:00:07");
    } else if (where == "restarted") {
        Q_EMIT tcp.changedCGameRestart(0);
    } else if (where == "next connection") {
        // The shutdown ends the connection, and connecting again as id 0 starts a fresh one that
        // the notice must not disturb.
        Q_EMIT tcp.serverShutdown(-1);
        fake.connect(0);
    }
    // The status before the notice, which the notice must leave as it is.
    const GamePlayer::PlayerStatus status = fake.client.getStatus();
    // The spies are made after the setup, so they record only what the notice causes.
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy countdown(&fake.client, &Client::displayCountdown);
    QSignalSpy paused(&fake.client, &Client::pausePlayTime);
    QSignalSpy started(&fake.client, &Client::startPlayTime);
    Q_EMIT tcp.changedCPause(clientId, countDown);
    QCOMPARE(guiStates(base), (QList<QPair<int, QString>>{}));
    QCOMPARE(countdown.count(), 0);
    QCOMPARE(paused.count(), 0);
    QCOMPARE(started.count(), 0);
    QCOMPARE(fake.client.getStatus(), status);
}

void TestGameRelay::startAndPauseOrders_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("playTime");

    // Events: "list X" the server's list gives the own id (0) the status X,
    // p playing, P paused, S spectating;
    // "start N" a start count on UDP; "pause I N" a pause notice on TCP
    // naming client id I with count N. The server pauses only a game in play
    // (it calls a start off instead): a notice during the count here means
    // that the start's last count is late, and that count, when it comes,
    // takes nothing back.
    const QString paused = QStringLiteral("Game paused...");
    // The list marks the own id Paused and the own pause notice arrives before counts 1 and 0. The
    // game ends paused with no count on display, and play time is started and then paused.
    QTest::newRow("own pause before the start's end")
        << QStringList{"list p", "start 3", "start 2", "list P", "pause 0 -1", "start 1", "start 0"}
        << int(GamePlayer::Paused) << paused << QString() << QStringList{"start", "pause"};
    // Another player's pause during the count gives the same screen and clock, but the own status
    // stays Playing.
    QTest::newRow("another's pause before the start's end")
        << QStringList{"list p", "start 3", "pause 1 -1", "start 2", "start 1", "start 0"}
        << int(GamePlayer::Playing) << paused << QString() << QStringList{"start", "pause"};
    // Only the list says Paused and no notice comes. The status follows the list, the screen shows
    // no pause text, and play time is only started.
    QTest::newRow("the own pause listed before the start's end")
        << QStringList{"list p", "start 3", "start 2", "start 1", "list P", "start 0"}
        << int(GamePlayer::Paused) << QString() << QString() << QStringList{"start"};
    // A pause and resume count 3 arrive during the start. The later start counts leave "Resuming
    // in 3..." on display, and the clock records a start and a pause without a resume.
    QTest::newRow("a resume count before the start's end")
        << QStringList{"list p",  "start 3", "pause 1 -1", "pause 1 3",
                       "start 2", "start 1", "start 0"}
        << int(GamePlayer::Playing) << QString() << QStringLiteral("Resuming in 3...")
        << QStringList{"start", "pause"};
    // A spectator's start ends on the waiting screen with play time started.
    QTest::newRow("a spectator at the start's end")
        << QStringList{"list S", "start 2", "start 1", "start 0"} << int(GamePlayer::Spectating)
        << QStringLiteral("Waiting for other game to finish...") << QString()
        << QStringList{"start"};
}

// Start counts come on UDP, pauses and lists on TCP: whatever came first, the
// screen, the count, the play time and the own status end as the server has
// them.
void TestGameRelay::startAndPauseOrders()
{
    QFETCH(QStringList, events);
    QFETCH(int, status);
    QFETCH(QString, screen);
    QFETCH(QString, count);
    QFETCH(QStringList, playTime);
    FakeClient fake;
    fake.connect(0);
    fake.list({{0, "Me", GamePlayer::Ready}});
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    QSignalSpy countdown(&fake.client, &Client::displayCountdown);
    // Maps the letter after "list" to the own status.
    const QHash<QString, int> statuses{
        {"p", GamePlayer::Playing}, {"P", GamePlayer::Paused}, {"S", GamePlayer::Spectating}};
    QStringList clock;
    // Records the play-time signals in order, so a row can check start, pause and resume as one
    // sequence.
    connect(&fake.client, &Client::startPlayTime, this, [&] { clock << "start"; });
    connect(&fake.client, &Client::pausePlayTime, this,
            [&](bool pause) { clock << (pause ? "pause" : "resume"); });
    for (const QString &event : events) {
        const QStringList words = event.split(' ');
        // Each list also names Ann as id 1 and playing, the player whose pause notices the rows
        // send.
        if (words.at(0) == "list")
            fake.list({{0, "Me", statuses.value(words.at(1))}, {1, "Ann", GamePlayer::Playing}});
        else if (words.at(0) == "start")
            Q_EMIT fake.fakes.udp->changedCGameStart(0, 24, words.at(1).toInt());
        else
            Q_EMIT fake.fakes.tcp->changedCPause(words.at(1).toInt(), words.at(2).toInt());
    }
    QCOMPARE(int(fake.client.getStatus()), status);
    // last() needs at least one entry, hence the emptiness checks first.
    QVERIFY(!base.isEmpty());
    QCOMPARE(guiStates(base).last(), qMakePair(int(GuiGame), screen));
    QVERIFY(!countdown.isEmpty());
    // The last count text displayed, empty when the count was cleared.
    QCOMPARE(countdown.last().at(0).toString(), count);
    QCOMPARE(clock, playTime);
}

// The badWidth rows carry a width the Client refuses. The other rows pair a valid width with a
// field of the wrong size (300 bytes for width 12, 150 for width 24). The two cell rows have the
// right size for width 12, but every byte puts 0 in its low half or 15 in its high half.
void TestGameRelay::hostileStartsAndSnapshots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("badWidth"); // a start with it is refused too
    QTest::newRow("width 13") << 13 << emptyField(12) << true;
    QTest::newRow("width 0") << 0 << QByteArray() << true;
    QTest::newRow("width 60") << 60 << emptyField(60) << true;
    QTest::newRow("width -12") << -12 << emptyField(12) << true;
    QTest::newRow("field too long") << 12 << emptyField(24) << false;
    QTest::newRow("field too short") << 24 << emptyField(12) << false;
    QTest::newRow("cell 0") << 12 << QByteArray(150, char(0x70)) << false;
    QTest::newRow("cell 15") << 12 << QByteArray(150, char(0xf7)) << false;
}

void TestGameRelay::hostileStartsAndSnapshots()
{
    QFETCH(int, width);
    QFETCH(QByteArray, field);
    QFETCH(bool, badWidth);
    FakeClient fake;
    fake.connect(0);
    Received received(fake.client);
    QSignalSpy widths(&fake.client, &Client::changeFieldsizeX);
    QSignalSpy base(&fake.client, &Client::setGuiBaseState);
    // Rows with a bad width first send a start count 3 at that width, which must start nothing
    // either.
    if (badWidth)
        Q_EMIT fake.fakes.udp->changedCGameStart(0, width, 3);
    GameBlock block(1, 1, 2, 100, 1850, 0, 12);
    Q_EMIT fake.fakes.udp->changedCGameState(width, false, 0, "00:00:00", field, {&block});
    // Nothing reaches the GUI and no block is passed on. The field width stays at 12 and no
    // countdown runs.
    QCOMPARE(widths.count(), 0);
    QCOMPARE(base.count(), 0);
    QCOMPARE(received.blocks.size(), 0);
    QCOMPARE(ClientInspector::session(fake.client).fieldsizeX, 12);
    QCOMPARE(ClientInspector::session(fake.client).countdownRunning, false);
}

// The start sets width 36. Six blocks with a colour, kind or rotation out of range are each
// dropped, and then one valid block is built at that width with four boxes.
void TestGameRelay::hostileNewBlocks()
{
    FakeClient fake;
    fake.connect(0);
    Received received(fake.client);
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 36, 0);
    // The arguments are id, colour, kind, two coordinates and rotation, as the row comments mark.
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 7, 1, 0, 0, 0);  // colour 7
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, -2, 1, 0, 0, 0); // colour -2
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 1, 7, 0, 0, 0);  // kind 7
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 1, -2, 0, 0, 0); // kind -2
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 1, 1, 0, 0, 4);  // rotation 4
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 1, 1, 0, 0, -1); // rotation -1
    QCOMPARE(received.blocks.size(), 0);
    Q_EMIT fake.fakes.udp->changedCNewBlock(5, 1, 6, 150, 1850, 3);
    QCOMPARE(received.blocks.size(), 1);
    const GameBlock *block = received.blocks.first();
    QCOMPARE(block->id, 5);
    QCOMPARE(block->kind, 6);
    QCOMPARE(block->rotation, 3);
    QCOMPARE(block->fieldsizeX, 36);
    QCOMPARE(block->boxes.size(), 4);
}

// No connection is needed. Ids -1 and -2 show fixed texts in place of whatever the server sent, id
// 2 passes its text through, and -3 and 9 are dropped.
void TestGameRelay::statsNotices()
{
    FakeClient fake;
    QSignalSpy chat(&fake.client, &Client::displayChatMessage);
    Q_EMIT fake.fakes.udp->changedCMessage(-1, "whatever the server says");
    Q_EMIT fake.fakes.udp->changedCMessage(-2, "whatever the server says");
    Q_EMIT fake.fakes.udp->changedCMessage(2, "hello there");
    Q_EMIT fake.fakes.udp->changedCMessage(-3, "Mallory has joined the game.");
    Q_EMIT fake.fakes.udp->changedCMessage(9, "out of range");
    QCOMPARE(chat.count(), 3);
    QCOMPARE(chat.at(0), (QList<QVariant>{-1, "Stats successfully uploaded."}));
    QCOMPARE(chat.at(1), (QList<QVariant>{-2, "The stats could not be sended."}));
    QCOMPARE(chat.at(2), (QList<QVariant>{2, "hello there"}));
}

// FakeLink records each call as a text, and take() returns the calls so far and empties the
// record.
void TestGameRelay::requests()
{
    FakeClient fake;
    // Not connected: no input, no restart, no kick; chat and loss reports go anyway.
    fake.client.inputKeys({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    fake.client.restartGame();
    fake.client.kickPlayer(1);
    fake.client.sendMessage(0, "hi");
    fake.client.processPacketLoss();
    // Without a connection nothing reaches TCP, while the chat message and the loss report still
    // go out over UDP.
    QVERIFY(fake.fakes.tcp->calls.isEmpty());
    QCOMPARE(fake.fakes.udp->take(), (QStringList{"sendChatMessage T 0 hi", "reportPacketLoss"}));

    fake.connect(0, true);
    // Drops what connecting sent, so only the requests below are compared.
    fake.fakes.tcp->take();
    fake.fakes.udp->take();
    fake.client.inputKeys({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    fake.client.kickPlayer(2);
    fake.client.restartGame(); // only while playing or paused
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 12, 0);
    // After count 0 the game runs, so this restart request goes out on TCP after the kick request.
    fake.client.restartGame();
    // Input goes out over UDP with all ten keys in order.
    QCOMPARE(fake.fakes.udp->take(), QStringList{"sendInput F 1,2,3,4,5,6,7,8,9,10"});
    QCOMPARE(fake.fakes.tcp->take(), (QStringList{"sendKickRequest T 2", "sendRestartRequest T"}));
}

// With no receiver connected, the copies the Client makes of a new block, moves, merges and a
// snapshot have nobody to take them; the check is that none of them leak.
void TestGameRelay::unwantedObjectsAreFreed()
{
    // Nobody takes the objects over: they do not pile up (the sanitizer
    // build reports a leak otherwise).
    FakeClient fake;
    fake.connect(0);
    Q_EMIT fake.fakes.udp->changedCGameStart(0, 12, 0);
    Q_EMIT fake.fakes.udp->changedCNewBlock(1, 1, 1, 0, 0, 0);
    // The link's objects, which it frees itself; the Client makes copies for its receivers.
    GameMovement fall(1, 0, 50, 0);
    GameMovement land(1, 0, 0, 0);
    GameBlock block(2, 1, 2, 100, 1850, 0, 12);
    Q_EMIT fake.fakes.udp->changedCMoveBlocks({&fall}, {1, -1});
    Q_EMIT fake.fakes.udp->changedCMergeBlocks({&land});
    Q_EMIT fake.fakes.udp->changedCGameState(12, false, 0, "00:00:00", emptyField(12), {&block});

    // With a receiver, the same movements arrive unchanged.
    Received received(fake.client);
    QSignalSpy moves(&fake.client, &Client::moveBlocks);
    Q_EMIT fake.fakes.udp->changedCMoveBlocks({&fall}, {1, -1});
    // One movement arrives for the one move, with y 50 as in fall but at another address, and the
    // int list passes through unchanged.
    QCOMPARE(received.movements.size(), 1);
    QCOMPARE(received.movements.first()->getY(), 50);
    QVERIFY(received.movements.first() != &fall); // a copy the receiver owns
    QCOMPARE(moves.at(0).at(1).value<QList<int>>(), (QList<int>{1, -1}));
}

QTEST_GUILESS_MAIN(TestGameRelay)
#include "tst_gamerelay.moc"
