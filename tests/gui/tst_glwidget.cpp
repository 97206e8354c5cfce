// The GL widget as built, before it is ever shown: members and timers after
// construction, the first state, applying states (cursor, tracking, entry,
// the lobby's key lock), the error screen and the view reset on their
// timers, the small slots, and a teardown that touches no GL.

#include "GuiFakes.h"
#include "gui/GLWidget.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameMovement.h"
#include "model/GamePlayer.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalMapper>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Reaches the frame's protected operations.
class Widget : public GLWidget
{
public:
    using GLWidget::GLWidget;
    using GLWidget::paintOverlay;
    using GLWidget::resizeGL;
};

// Each test builds its own Rig, so no timer, stack or held key carries over from one data row to
// the next; the widget is 1280x1024, gets fake sound sinks, runs with animate off and reads time
// from the FakeClock below.
struct Rig
{
    // Settings default to quietSettings, which skip the intro, so a fresh rig starts on the main
    // menu; firstStateWithIntro builds its widget by hand to get the intro instead.
    explicit Rig(GuiSettings settings = quietSettings())
    {
        GLWidget::Services services;
        // clock is declared before widget, so it exists before the widget is built and outlives it
        // at destruction; scoreAndPlayTime moves clock.now forward to advance play time without
        // waiting.
        services.clock = &clock;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        widget = std::make_unique<Widget>(nullptr, settings, 1280, 1024, services);
    }

    // With showIntro off the first stack is just "1", the state that applyGuiState(GuiMainMenu)
    // also uses in cursorAndTracking.
    static GuiSettings quietSettings()
    {
        GuiSettings settings;
        settings.showIntro = false;
        return settings;
    }

    // Lists the state stack bottom first as space-separated numbers, e.g. lobby with an error
    // screen over it reads "19 22", which is the same numbering the data rows use in their pushes
    // strings.
    QString stack() const
    {
        QStringList states;
        for (GuiState s : widget->stack.guiStates)
            states << QString::number(s);
        return states.join(' ');
    }

    FakeClock clock;
    std::unique_ptr<Widget> widget;
};

// Where the overlay painted anything on a black picture, within a part of it.
QRect paintedArea(Widget &widget, QSize size, QRect within = QRect())
{
    // The picture starts all black, so any pixel that is not exactly black afterwards was touched
    // by paintOverlay.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter is scoped so it finishes before the pixels are read below.
        QPainter painter(&image);
        widget.paintOverlay(painter);
    }
    // A null rect means the whole picture is searched.
    if (within.isNull())
        within = image.rect();
    // The union of one-pixel rects grows into the bounding box of every painted pixel; it stays
    // empty when nothing was drawn, which overlayVersionLine reads as "not drawn".
    QRect area;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

// The widget is never shown in these tests, so no GL context exists and every check runs on
// members, timers, slots and painting into QImages.
class TestGLWidget : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        GuiSettings settings = Rig::quietSettings();
        settings.name1 = "Ann";
        settings.showPreview = 2;
        settings.port = 4711;
        settings.lastIp = "10.0.0.9";
        // The test expects this packed value to come out as the four server list filters ranked 0,
        // password 1, version 1 and players 2.
        settings.lastFilter = 1 | 8 | 16 | 96;
        Rig rig(settings);
        Widget &w = *rig.widget;

        // Construction leaves only the main menu on the stack and a single empty banner message
        // under it.
        QCOMPARE(rig.stack(), QString("1"));
        QCOMPARE(w.stack.messages, QStringList{QString()});
        QCOMPARE(w.resWidth, 1280u);
        QCOMPARE(w.name1, QString("Ann"));
        QCOMPARE(w.showPreview, 2);
        // The port number from the settings becomes the text of the host form's port field.
        QCOMPARE(w.formPort, QString("4711"));
        QCOMPARE(w.joinAddress, QString("10.0.0.9"));
        QCOMPARE((QList<int>{w.serverList.filterRanked, w.serverList.filterPassword,
                             w.serverList.filterVersion, w.serverList.filterPlayers}),
                 (QList<int>{0, 1, 1, 2}));
        // Both start at -1; setScore(-1, false) in scoreAndPlayTime returns score to this same
        // value.
        QCOMPARE(w.score, -1);
        QCOMPARE(w.introFrame, -1);
        QCOMPARE(w.fieldsizeX, 12);
        QCOMPARE(w.serverList.serverPage, 1);
        QCOMPARE(w.serverList.serverPageCount, 1);
        QCOMPARE(w.serverList.sortColumn, -1);
        QVERIFY(!w.rotating);
        QVERIFY(w.splitscreen);
        QCOMPARE(w.minimumSizeHint(), QSize(640, 480));
        QVERIFY(!w.autoFillBackground());

        // After construction only the FPS timer runs; videoTimer stays idle because the intro is
        // off.
        QVERIFY(w.fpsTimer.isActive());
        QCOMPARE(w.fpsTimer.interval(), 1000);
        QVERIFY(!w.videoTimer.isActive());
        QCOMPARE(w.guiStateTimer.interval(), 5000);
        QVERIFY(w.guiStateTimer.isSingleShot());
        QCOMPARE(w.textMessageTimer.interval(), 5000);
        QCOMPARE(w.cameraTimer.interval(), 35);
        QCOMPARE(w.blinkTimer.interval(), 20);
        // Each key counter has its own repeat timer: counter 0 starts at 160 ms, and counter 4, a
        // drop, is single-shot, matching that drops fire once and do not repeat.
        QCOMPARE(w.repeatTimers[0]->interval(), 160);
        QCOMPARE(w.repeatTimers[9]->interval(), 80);
        QVERIFY(w.repeatTimers[4]->isSingleShot());
        // keyMapper maps id 4 to timer 4, so each timer is registered under its own counter index
        // and a timeout can tell which counter it belongs to.
        QCOMPARE(w.keyMapper->mapping(4), w.repeatTimers[4]);
        // The lobby key lock lifts after 500 ms; lobbyLocksKeys shortens this to 20 ms to wait
        // less.
        QCOMPARE(w.unlockTimer->interval(), 500);

        QCOMPARE(w.fontMenuLarge().pixelSize(), 30);
        QCOMPARE(w.fontMenuLarge().weight(), QFont::Bold);
        QCOMPARE(w.fontTitle().weight(), QFont::Normal);
        QCOMPARE(w.fontIntro().pixelSize(), 40);
        QVERIFY(w.fontTableUnderline().underline());
        QVERIFY(w.fontTableOverline().overline());

        // The custom cursor is a 32x32 bitmap whose hot spot is its top-left corner.
        QCOMPARE(w.customCursor.shape(), Qt::BitmapCursor);
        QCOMPARE(w.customCursor.bitmap().size(), QSize(32, 32));
        QCOMPARE(w.customCursor.hotSpot(), QPoint(0, 0));

        // The credits hold five pages with fixed line counts; the last page opens with three blank
        // lines.
        QCOMPARE(w.credits.size(), 5);
        QCOMPARE(w.credits.at(1).size(), 10);
        QCOMPARE(w.credits.at(2).size(), 3);
        QVERIFY(w.credits.at(4).first().startsWith("\n\n\n"));

        // All three sound buffers exist although no real audio device is used, and GL is not
        // initialised because the widget was never shown.
        QVERIFY(w.soundBuffers[0] && w.soundBuffers[1] && w.soundBuffers[2]);
        QVERIFY(!w.glInitialized);
    }

    // With showIntro on, the stack starts with GuiIntro alone, the video timer runs at 20 ms, the
    // frame timer runs and the cursor is hidden.
    void firstStateWithIntro()
    {
        GuiSettings settings;
        settings.showIntro = true;
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        GLWidget withIntro(nullptr, settings, 800, 600, services);
        QCOMPARE(withIntro.stack.guiStates, QList<GuiState>{GuiIntro});
        QVERIFY(withIntro.videoTimer.isActive());
        QCOMPARE(withIntro.videoTimer.interval(), 20);
        QVERIFY(withIntro.frameTimer.isActive());
        QCOMPARE(withIntro.cursor().shape(), Qt::BlankCursor);
    }

    // pushes is a space-separated list of state numbers pushed in order; an empty string instead
    // applies the main menu directly.
    void cursorAndTracking_data()
    {
        QTest::addColumn<QString>("pushes");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("tabHeld");
        QTest::addColumn<bool>("windowed");
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("tracking");
        const int custom = Qt::BitmapCursor, blank = Qt::BlankCursor;
        QTest::newRow("main menu") << "" << false << false << false << custom << true;
        // The state on top decides: options over the game shows the custom cursor with tracking
        // even though the game below hides it.
        QTest::newRow("options over the game")
            << "20 8 10" << false << false << false << custom << true;
        QTest::newRow("message screen") << "22" << false << false << false << blank << false;
        // Windowed mode brings the custom cursor back but leaves tracking off.
        QTest::newRow("message screen, windowed")
            << "22" << false << false << true << custom << false;
        QTest::newRow("lobby, joined") << "19" << false << false << false << blank << false;
        // In the lobby only the host sees the cursor and tracks the mouse; a guest gets neither.
        QTest::newRow("lobby, hosting") << "19" << true << false << false << custom << true;
        QTest::newRow("game") << "20" << true << false << false << blank << false;
        // Holding Tab in the game shows the cursor and turns on tracking.
        QTest::newRow("game, player overlay") << "20" << false << true << false << custom << true;
        QTest::newRow("game, windowed") << "20" << false << false << true << custom << false;
        // Chat on top hides the cursor even when the host's lobby below would show it.
        QTest::newRow("chat over the lobby, hosting")
            << "19 18" << true << false << false << blank << false;
    }

    void cursorAndTracking()
    {
        QFETCH(QString, pushes);
        QFETCH(bool, host);
        QFETCH(bool, tabHeld);
        QFETCH(bool, windowed);
        QFETCH(int, shape);
        QFETCH(bool, tracking);
        Rig rig;
        GLWidget &w = *rig.widget;
        w.host = host;
        w.tabHeld = tabHeld;
        // Window mode is set before any state is pushed, so each state is applied already knowing
        // it.
        w.setWindowed(windowed);
        for (const QString &state : pushes.split(' ', Qt::SkipEmptyParts))
            w.pushGuiState(GuiState(state.toInt()), true);
        if (pushes.isEmpty())
            w.applyGuiState(GuiMainMenu, true);
        QCOMPARE(int(w.cursor().shape()), shape);
        QCOMPARE(w.hasMouseTracking(), tracking);
    }

    // Switching window mode changes the cursor shape only; the tracking that the game turned off
    // stays off both ways.
    void windowedKeepsTracking()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiGame, true);
        QVERIFY(!w.hasMouseTracking());
        w.setWindowed(true);
        QCOMPARE(w.cursor().shape(), Qt::BitmapCursor);
        QVERIFY(!w.hasMouseTracking());
        w.setWindowed(false);
        QCOMPARE(w.cursor().shape(), Qt::BlankCursor);
    }

    // Pushing the server list with true sets the entry to 9, pushing with false keeps the entry
    // that was there, and setLastState leaves a hand-set entry alone.
    void menuEntry()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.currentEntry = 3;
        w.pushGuiState(GuiServerlist, true);
        QCOMPARE(w.currentEntry, 9);
        w.currentEntry = 12;
        w.pushGuiState(GuiJoinMenu, false);
        QCOMPARE(w.currentEntry, 12);
        w.setNextGuiState(true);
        QCOMPARE(w.currentEntry, 9);
        w.currentEntry = 4;
        w.setLastState();
        QCOMPARE(w.currentEntry, 4);
        // The same state on top again: nothing applied, the entry stays.
        w.setTopState(GuiMainMenu, "again");
        QCOMPARE(w.currentEntry, 4);
    }

    // Making the lobby the base clears every held key, here counters 2 and 7, locks the keys and
    // starts the unlock timer; QTRY then waits for the 20 ms timer to lift the lock.
    void lobbyLocksKeys()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.keyHeld[2] = w.keyHeld[7] = true;
        w.unlockTimer->setInterval(20);
        w.setBaseState(GuiLobby, "hint");
        QVERIFY(w.keysLocked);
        QVERIFY(w.unlockTimer->isActive());
        QVERIFY(std::none_of(std::begin(w.keyHeld), std::end(w.keyHeld), [](bool b) { return b; }));
        QTRY_VERIFY(!w.keysLocked);
    }

    // A second error while the first shows does not push another screen: the stack stays "19 22".
    // The 30 ms state timer then drops back to the lobby and the 30 ms message timer restores the
    // lobby's hint.
    void twoErrorsEndAtTheBase()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.guiStateTimer.setInterval(30);
        w.textMessageTimer.setInterval(30);
        w.setBaseState(GuiLobby, "hint");
        w.displayError("Connection lost.", false);
        w.displayError("Server shut down.", false);
        QCOMPARE(rig.stack(), QString("19 22"));
        QVERIFY(w.stack.errorShown);
        QTRY_COMPARE(rig.stack(), QString("19"));
        QVERIFY(!w.stack.errorShown);
        QTRY_COMPARE(w.stack.messages, QStringList{"hint"});
    }

    // An error with true leaves the game: the stack becomes the main menu with the error screen
    // over it, the countdown text is cleared and both the state and message timers are started.
    void leaveGameClearsCountdown()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.setBaseState(GuiGame, QString());
        w.pushGuiState(GuiGameMenu, true);
        w.displayCountdown("Starting in 2...");
        w.displayError("Kicked.", true);
        QCOMPARE(rig.stack(), QString("1 22"));
        QVERIFY(w.countdownText.isEmpty());
        QVERIFY(w.guiStateTimer.isActive());
        QVERIFY(w.textMessageTimer.isActive());
    }

    // A reset while an error shows keeps the stack as it is and only stores the player count 2 and
    // connection id 3; the state timer then unwinds to the lobby.
    void resetWhileErrorShows()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.guiStateTimer.setInterval(30);
        w.setBaseState(GuiLobby, "hint");
        w.pushGuiState(GuiChat, false);
        w.displayError("Connection lost.", false);
        w.resetGui(true, 2, false, true, false, 3);
        QCOMPARE(rig.stack(), QString("19 18 22"));
        QCOMPARE(w.mPlayers, 2);
        QCOMPARE(w.connectionId, 3);
        QTRY_COMPARE(rig.stack(), QString("19"));
        // The lobby was applied again on the way down: its key lock is on.
        QVERIFY(w.keysLocked);
    }

    void resetGuiClearsTheView()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        // QPointer turns null when its QObject is deleted, so watch.isNull() below proves that
        // resetGui deleted the block.
        auto *block = new GameBlock(1, 0, 0, 0, 0, 0, 12);
        QPointer<GameBlock> watch(block);
        auto *ground = new GameBlock(0, 0, 0, 12);
        const int x[4] = {150, 150, 150, 150};
        const int y[4] = {200, 200, 200, 200};
        ground->boxes.append(new GameBox(2, x, y, 12));
        // The ground block's box is expected to land in cell (3, 4), making row 4 hold one filled
        // cell.
        w.processNewBlock(ground);
        w.processNewBlock(block);
        // Block 1's move is tracked at (250, 0); the move for block 7, which was never added, is
        // counted as unknown, and the reset must zero that count.
        w.processMoveBlocks({new GameMovement(1, 250, 0, 0)}, {-1, 1});
        w.processMoveBlocks({new GameMovement(7, 0, 0, 0)}, {-1, 1});
        QCOMPARE(w.blockView.cell(3, 4), ground);
        QCOMPARE(w.blockView.rowFill(4), 1);
        QCOMPARE(w.blockView.trackedPosition(1), QPoint(250, 0));
        // The same player sits in both the slot map and the key map, yet it must be deleted only
        // once for watchPlayer to turn null without a double delete.
        auto *player = new GamePlayer(2, "Bob", 1, false, 2);
        QPointer<GamePlayer> watchPlayer(player);
        w.players.playerSlots.insert(0, player);
        w.players.playersByKey.insert(20, player);
        w.players.kickCount = 1;
        w.score = 300;
        w.addedScore = 40;
        w.keyCounters[5] = 9;
        w.setRotation(true);
        w.cameraOffset[0] = 77;
        w.startPlayTime();
        // Play time is started and given texts before the reset, so the zero shown time and empty
        // text checked below come from resetGui.
        w.setPlaytime("00:00:30", true);
        w.setPlaytime("00:01:00", false);
        w.setBaseState(GuiGame, QString());
        w.pushGuiState(GuiGameMenu, true);
        // What the last connection's game left: its countdown, a popup, held keys.
        w.displayCountdown("Resuming in 2...");
        w.hud->addPoints(100, 3);
        w.keyHeld[2] = true;
        w.repeatTimers[2]->start(1000);
        // A running repeat timer and Tab still held stand for input left over from the last
        // connection.
        w.tabHeld = true;

        // Afterwards the stack is just the game, every item from the setup above is back to its
        // start value and score returns to the -1 it had at construction.
        w.resetGui(true, 4, true, false, true, 0);

        QCOMPARE(rig.stack(), QString("20"));
        QVERIFY(watch.isNull());
        QVERIFY(w.blockView.isEmpty());
        QCOMPARE(w.blockView.cell(3, 4), nullptr);
        QCOMPARE(w.blockView.rowFill(4), 0);
        QVERIFY(watchPlayer.isNull());
        QVERIFY(w.players.playersByKey.isEmpty());
        QCOMPARE(w.players.kickCount, 0);
        QCOMPARE(w.score, -1);
        QCOMPARE(w.addedScore, 0);
        QCOMPARE(w.keyCounters[5], 0);
        QCOMPARE(w.blockView.unknownMoveCount(7), 0);
        QCOMPARE(w.blockView.trackedPosition(1), QPoint());
        QVERIFY(!w.rotating);
        QVERIFY(!w.cameraTimer.isActive());
        QCOMPARE(w.cameraOffset[0], 0);
        QCOMPARE(w.playTime.shownMs(), 0);
        QVERIFY(!w.playTime.playTimeRunning);
        QVERIFY(w.playTime.playTimeText.isEmpty());
        QVERIFY(w.spectating);
        QVERIFY(w.splitscreen);
        QVERIFY(w.countdownText.isEmpty());
        QVERIFY(!w.hud->popupsShown());
        QVERIFY(!w.keyHeld[2]);
        QVERIFY(!w.repeatTimers[2]->isActive());
        QVERIFY(!w.tabHeld);

        // Without resetting the players the stack and the players stay.
        w.pushGuiState(GuiGameMenu, true);
        // With the first argument false the stack keeps the game menu over the game.
        w.resetGui(false, 4, false, false, false, 0);
        QCOMPARE(rig.stack(), QString("20 8"));
    }

    void scoreAndPlayTime()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        // With true the score adds into addedScore and score stays -1: 120 + 30 = 150.
        w.setScore(120, true);
        w.setScore(30, true);
        QCOMPARE(w.addedScore, 150);
        QCOMPARE(w.score, -1);
        // A snapshot's score is any int: the sum stays within int.
        w.setScore(INT_MAX - 100, true);
        QCOMPARE(w.addedScore, INT_MAX);
        w.setScore(INT_MIN, true);
        w.setScore(INT_MIN, true);
        QCOMPARE(w.addedScore, INT_MIN);
        w.addedScore = 150;
        // With false the value replaces score directly.
        w.setScore(900, false);
        QCOMPARE(w.score, 900);
        w.setScore(-1, false);
        QCOMPARE(w.score, -1);

        w.startPlayTime();
        rig.clock.now += 1200;
        w.frames = 37;
        // updateFPS copies the frame count into fps, zeroes frames and refreshes the shown play
        // time: 1200 ms on the fake clock.
        w.updateFPS();
        QCOMPARE(w.fps, 37);
        QCOMPARE(w.frames, 0);
        QCOMPARE(w.playTime.shownMs(), 1200);
        w.pausePlayTime(true);
        rig.clock.now += 5000;
        // Pausing twice counts as one pause, and the 5000 ms spent paused are left out: 1200 + 800
        // = 2000.
        w.pausePlayTime(true);
        w.pausePlayTime(false);
        rig.clock.now += 800;
        w.updateFPS();
        QCOMPARE(w.playTime.shownMs(), 2000);
        w.stopPlayTime();
        rig.clock.now += 800;
        // Stopping twice is harmless, and time passing after the stop adds nothing, so 2000 stays.
        w.stopPlayTime();
        w.updateFPS();
        QCOMPARE(w.playTime.shownMs(), 2000);
    }

    void cameraRotation()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.fieldsizeX = 36;
        // The orbit shows over a lobby or game only: the camera timer runs
        // there.
        w.setRotation(true);
        QVERIFY(!w.cameraTimer.isActive());
        w.setBaseState(GuiGame, QString());
        QVERIFY(w.cameraTimer.isActive());
        // At a field width of 36, two steps give 6 on both offsets, so each step adds 3.
        w.moveCamera();
        w.moveCamera();
        QCOMPARE(w.cameraOffset[0], 6);
        QCOMPARE(w.cameraOffset[1], 6);
        // The same value again does not reset the angles.
        w.setRotation(true);
        QCOMPARE(w.cameraOffset[0], 6);
        // Turning rotation off stops the timer and zeroes the offsets, and a moveCamera call after
        // that leaves them at 0.
        w.setRotation(false);
        QVERIFY(!w.cameraTimer.isActive());
        QCOMPARE(w.cameraOffset[0], 0);
        w.moveCamera();
        QCOMPARE(w.cameraOffset[0], 0);
    }

    void masterServerIndicator()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiServerlist, true);
        // The first result on the server list sets the waiting flag and starts the blink timer.
        w.processMasterserverResult(MasterserverResult::ServersFound);
        QVERIFY(w.waitingForMaster);
        QVERIFY(w.blinkTimer.isActive());
        w.blinkCounter = 40;
        w.processMasterserverResult(MasterserverResult::ServersFound);
        QCOMPARE(w.masterResult, 2);
        // NoMasterserver ends the waiting and stops the blink timer; a direct blink() call still
        // counts up, 40 to 41.
        w.processMasterserverResult(MasterserverResult::NoMasterserver);
        QVERIFY(!w.waitingForMaster);
        QVERIFY(!w.blinkTimer.isActive());
        QCOMPARE(w.masterResult, 4);
        w.blink();
        QCOMPARE(w.blinkCounter, 41);
    }

    void bannerMessages()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.textMessageTimer.setInterval(30);
        w.setBaseState(GuiLobby, "Press 'r' when you are ready.");
        // A message arriving while another shows is joined to it with a blank line; once the 30 ms
        // timer runs out only the lobby's hint is left.
        w.displayMessage("A");
        w.displayMessage("B");
        QCOMPARE(w.stack.messages.last(), QString("A\n\nB"));
        QTRY_COMPARE(w.stack.messages, QStringList{"Press 'r' when you are ready."});
    }

    void formCopies()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.formMaxPlayers = 1;
        w.formServerName = "Mine";
        w.pushGuiState(GuiSplitscreenMenu, true);
        // With the splitscreen menu on top, saving the host form sets the max players to 2;
        // restoring brings back the saved 1 and the saved name, not the edited one.
        w.saveHostForm();
        QCOMPARE(w.formMaxPlayers, 2);
        w.formServerName = "Edited";
        w.restoreHostForm();
        QCOMPARE(w.formServerName, QString("Mine"));
        QCOMPARE(w.formMaxPlayers, 1);

        w.joinAddress = "a";
        w.saveJoinAddress();
        w.joinAddress = "b";
        w.restoreJoinAddress();
        QCOMPARE(w.joinAddress, QString("a"));

        w.name2 = "Zoe";
        w.quality = 1;
        w.resolutionText = "1280x1024";
        w.saveOptions();
        QCOMPARE(w.savedName2, QString("Zoe"));
        QCOMPARE(w.savedQuality, 1);
        QCOMPARE(w.savedResolutionText, QString("1280x1024"));

        // clearText empties the string it is pointed at.
        QString text = "gone";
        w.clearText(&text);
        QVERIFY(text.isEmpty());
        // Pushing a new state clears the clickable entry rects, so a stale rect cannot hit an
        // entry of the new screen.
        w.entryRects.add(QRect(0, 0, 5, 5), 3);
        w.pushGuiState(GuiOptions, true);
        QVERIFY(w.entryRects.isEmpty());
    }

    void resolutionList()
    {
        // Of six modes only three are expected to be kept: 1024x768 appears once although it comes
        // with two refresh rates, and 800x600 at 16 bits and 640x400 are left out.
        FakeDisplayModes modes({{1280, 1024, 32, 60},
                                {1024, 768, 32, 60},
                                {1024, 768, 32, 75},
                                {800, 600, 16, 60},
                                {640, 480, 32, 60},
                                {640, 400, 32, 60}});
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.displayModes = &modes;
        services.animate = false;
        GLWidget w(nullptr, Rig::quietSettings(), 1024, 768, services);
        // Keys are zero-padded to four digits, so the map's string order matches numeric order:
        // "0640x0480" sorts before "1024x0768".
        QCOMPARE(w.resolutions.keys(), (QStringList{"0640x0480", "1024x0768", "1280x1024"}));
        QCOMPARE(w.resolutions.value("1024x0768"), QSizeF(1024, 768));
        // The selected text matches the size the widget was built with, 1024x768.
        QCOMPARE(w.resolutionText, QString("1024x0768"));
        // A second run adds nothing twice.
        w.findResolutions();
        QCOMPARE(w.resolutions.size(), 3);
    }

    // The version line is drawn on the main menu, the message screen and the game menu over the
    // game, but not on the intro, the lobby or chat over the game.
    void overlayVersionLine_data()
    {
        QTest::addColumn<QString>("pushes");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("main menu") << "" << true;
        QTest::newRow("message screen") << "22" << true;
        QTest::newRow("intro") << "0" << false;
        QTest::newRow("lobby") << "19" << false;
        QTest::newRow("game menu over the game") << "20 8" << true;
        QTest::newRow("chat over the game") << "20 18" << false;
    }

    void overlayVersionLine()
    {
        QFETCH(QString, pushes);
        QFETCH(bool, drawn);
        Rig rig;
        Widget &w = *rig.widget;
        const QStringList states = pushes.split(' ', Qt::SkipEmptyParts);
        // The first listed state becomes the base and the rest are pushed over it; an empty list
        // leaves the constructed main menu.
        for (int i = 0; i < states.size(); ++i) {
            if (i == 0)
                w.setBaseState(GuiState(states[i].toInt()), QString());
            else
                w.pushGuiState(GuiState(states[i].toInt()), true);
        }
        // The resize gives the overlay a 640x480 layout to paint into although the widget is never
        // shown.
        w.resize(640, 480);
        // The bottom-left corner, which the head-up display leaves free.
        const QRect area = paintedArea(w, QSize(640, 480), QRect(0, 440, 150, 40));
        QCOMPARE(!area.isEmpty(), drawn);
        if (drawn) {
            // Bottom left: 5 px in, its bottom 4 px above the edge.
            QVERIFY(area.left() >= 5 && area.left() < 9);
            QVERIFY(area.bottom() <= 480 - 4 && area.bottom() > 460);
        }
    }

    // Black at alpha 191 over white leaves 255 * (1 - 191/255) = 64 in each channel, hence the 64
    // gray on both edge and inside of the panel.
    void drawBox_data()
    {
        QTest::addColumn<bool>("outline");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("edge");
        QTest::addColumn<QColor>("inside");
        // On white: the panel fill is black at alpha 191; outlines leave the
        // inside alone.
        QTest::newRow("panel") << false << false << QColor(64, 64, 64) << QColor(64, 64, 64);
        QTest::newRow("outline") << true << false << QColor(255, 255, 255) << QColor(255, 255, 255);
        // A dark outline draws its edge in gray 45, while a plain outline's edge shows as white on
        // this white picture.
        QTest::newRow("dark outline")
            << true << true << QColor(45, 45, 45) << QColor(255, 255, 255);
    }

    void drawBox()
    {
        QFETCH(bool, outline);
        QFETCH(bool, dark);
        QFETCH(QColor, edge);
        QFETCH(QColor, inside);
        Rig rig;
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // For a box at (10, 10) sized 80x60, pixel (50, 10) lies on its top edge, (50, 40)
            // inside, and (5, 5) outside, where the picture must stay white.
            rig.widget->drawBox(&painter, 10, 10, 80, 60, outline, dark);
        }
        QCOMPARE(image.pixelColor(50, 10), edge);
        QCOMPARE(image.pixelColor(50, 40), inside);
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    }

    // A 0x0 size must not yield an infinite or NaN aspect, and fonts keep a pixel size of at least
    // 1 because QFont rejects pixel sizes below 1; painting at 1x1 must not fail either.
    void zeroSizeWidget()
    {
        Rig rig;
        Widget &w = *rig.widget;
        w.resize(0, 0);
        w.resizeGL(0, 0);
        QCOMPARE(w.scale(), 0.0f);
        QVERIFY(std::isfinite(w.aspect));
        QVERIFY(w.fontMenu().pixelSize() >= 1);
        QVERIFY(w.fontTiny().pixelSize() >= 1);
        paintedArea(w, QSize(1, 1));
        // At 1280x1024 the scale is 2 and the aspect is 1280 / 1024 = 1.25, with the menu font at
        // 36 px, the tiny font at 14 px and the version font at 10 px.
        w.resizeGL(1280, 1024);
        QCOMPARE(w.scale(), 2.0f);
        QCOMPARE(w.aspect, 1.25f);
        QCOMPARE(w.fontMenu().pixelSize(), 36);
        QCOMPARE(w.fontTiny().pixelSize(), 14);
        QCOMPARE(w.fontVersion().pixelSize(), 10);
    }

    // Without initializeGL, releaseGlNames leaves the texture name 5 untouched, and the
    // destructor's later call touches no GL either.
    void teardownOfAWidgetNeverShown()
    {
        // No initializeGL: nothing to free, and no GL is touched (there is
        // none on this platform).
        Rig rig;
        rig.widget->scene.wallTexture = 5;
        rig.widget->releaseGlNames();
        QCOMPARE(rig.widget->scene.wallTexture, 5u);
        rig.widget.reset();
    }
};

// QTEST_MAIN creates a full QApplication, which a widget needs, unlike the guiless main of the key
// tests.
QTEST_MAIN(TestGLWidget)
#include "tst_glwidget.moc"
