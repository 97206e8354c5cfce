// Keys of a running game and its lobby into the widget: the game keys
// (counters, repeats, releases, splitscreen ownership, inverted controls),
// the lobby (key lock, colours, kick list, in-game menu) and the chat input.

#include "InputRig.h"
#include "menus/SignalLog.h"

#include "gui/GLWidget.h"
#include "model/GamePlayer.h"

#include <QDir>
#include <QFocusEvent>
#include <QHideEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace KeySupport;
using namespace InputRig;

class TestGameInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The highscore entries read highscore.dat; nothing of the user's.
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    void gameKeys_data()
    {
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<QList<int>>("heldKeys");
        QTest::newRow("Down held")
            << false << false << press(Qt::Key_Down) << counters({{1, 1}}) << QList<int>{1};
        QTest::newRow("Down released")
            << false << false << key(Qt::Key_Down) << counters({{1, 1}}) << QList<int>{};
        QTest::newRow("Space adds exactly one")
            << false << false << press(Qt::Key_Space) << counters({{4, 1}}) << QList<int>{};
        QTest::newRow("alone, Shift and Space both drop")
            << false << false << key(Qt::Key_Shift) + key(Qt::Key_Space) << counters({{4, 2}})
            << QList<int>{};
        QTest::newRow("splitscreen: Shift for the second player, Space for the first")
            << true << false << key(Qt::Key_Shift) + key(Qt::Key_Space)
            << counters({{4, 1}, {9, 1}}) << QList<int>{};
        QTest::newRow("splitscreen: arrows and letters")
            << true << false << press(Qt::Key_Up) + press(Qt::Key_W) + press(Qt::Key_Left)
            << counters({{0, 1}, {5, 1}, {8, 1}}) << QList<int>{0, 5, 8};
        QTest::newRow("inverted: D moves left")
            << false << true << press(Qt::Key_D) << counters({{3, 1}}) << QList<int>{3};
        QTest::newRow("inverted: releasing D ends the left move")
            << false << true << press(Qt::Key_D) + press(Qt::Key_A) + release(Qt::Key_D)
            << counters({{2, 1}, {3, 1}}) << QList<int>{2};
        QTest::newRow("a repeat from the keyboard is not a press")
            << false << false << press(Qt::Key_Left) + held(Qt::Key_Left) + held(Qt::Key_Left)
            << counters({{3, 1}}) << QList<int>{3};
        QTest::newRow("R is no game key")
            << false << false << key(Qt::Key_R) << counters({}) << QList<int>{};
    }
    void gameKeys()
    {
        QFETCH(bool, splitscreen);
        QFETCH(bool, invert);
        QFETCH(Keys, keys);
        QFETCH(QList<int>, counters);
        QFETCH(QList<int>, heldKeys);
        Rig rig;
        GLWidget &w = *rig.widget;
        w.invertControls = invert;
        rig.enterGame(GuiGame, splitscreen);
        QSignalSpy input(&w, &GLWidget::changedInput);
        rig.send(keys);
        QCOMPARE(rig.counters(), counters);
        QList<int> held;
        for (int i = 0; i < 10; ++i) {
            if (w.keyHeld[i])
                held << i;
            // A key repeats exactly while it is held.
            QCOMPARE(w.repeatTimers[i]->isActive(), w.keyHeld[i]);
        }
        QCOMPARE(held, heldKeys);
        // Every press sends all ten counters, the last as they are now.
        int presses = 0;
        for (const int c : counters)
            presses += c;
        QCOMPARE(input.size(), presses);
        if (presses > 0)
            QCOMPARE(input.last().first().value<QList<int>>(), counters);
    }

    // Before the start, paused or as a spectator the counters stay.
    void gameKeysIgnored_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("before the start") << "not started";
        QTest::newRow("paused") << "paused";
        QTest::newRow("spectator") << "spectator";
        QTest::newRow("in-game menu open") << "menu";
    }
    void gameKeysIgnored()
    {
        QFETCH(QString, situation);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false, false, situation == "spectator");
        if (situation == "not started")
            w.stopPlayTime();
        if (situation == "paused")
            w.pausePlayTime(true);
        if (situation == "menu")
            rig.send(key(Qt::Key_Escape));
        rig.send(key(Qt::Key_Down) + key(Qt::Key_Space) + key(Qt::Key_W));
        QCOMPARE(rig.counters(), counters({}));
    }

    // A held key: one at the press, one after 160 ms, then every 80 ms (every
    // 160 ms for rotation); its release stops it.
    void repeatTiming()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false);
        rig.send(press(Qt::Key_Down) + press(Qt::Key_Up));
        QCOMPARE(w.repeatTimers[1]->interval(), 160);
        QCOMPARE(w.repeatTimers[0]->interval(), 160);
        w.repeatKey(1);
        w.repeatKey(0);
        QCOMPARE(w.repeatTimers[1]->interval(), 80);
        QCOMPARE(w.repeatTimers[0]->interval(), 160);
        QVERIFY(w.repeatTimers[1]->isActive());
        w.repeatKey(1);
        QCOMPARE(rig.counters(), counters({{0, 2}, {1, 3}}));
        rig.send(release(Qt::Key_Down));
        QVERIFY(!w.repeatTimers[1]->isActive());
        w.repeatKey(1); // a timeout already queued changes nothing
        QCOMPARE(w.keyCounters[1], 3);

        // The timers reach the counters on their own.
        QTRY_VERIFY_WITH_TIMEOUT(w.keyCounters[0] >= 4, 5000);
        rig.send(release(Qt::Key_W)); // W shares the counter of Up
        const int rotations = w.keyCounters[0];
        QTest::qWait(400);
        QCOMPARE(w.keyCounters[0], rotations);
    }

    // A held key keeps its cadence when its timer is served late (the event
    // loop busy with a frame): each repeat is due an interval after the last
    // was due, not after it was served.
    void repeatCadenceSurvivesLateTimers()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.clock.now = 1000;
        rig.enterGame(GuiGame, false);
        rig.send(press(Qt::Key_Down) + press(Qt::Key_Up));
        // Served 25 ms late, after a frame: the next repeats are due at 1240
        // and 1320.
        rig.clock.now = 1185;
        w.repeatKey(1);
        w.repeatKey(0);
        QCOMPARE(w.repeatTimers[1]->interval(), 55);
        QCOMPARE(w.repeatTimers[0]->interval(), 135);
        rig.clock.now = 1250;
        w.repeatKey(1);
        QCOMPARE(w.repeatTimers[1]->interval(), 70);
        QCOMPARE(rig.counters(), counters({{0, 2}, {1, 3}}));
    }

    // A key held into a pause counts nothing while the play clock stands,
    // however often its repeat falls due (2 s of 80 ms repeats here); released
    // meanwhile it stays released after the resume, still held it repeats
    // again once the game runs.
    void heldIntoAPause_data()
    {
        QTest::addColumn<bool>("releasedWhilePaused");
        QTest::newRow("released while paused") << true;
        QTest::newRow("held through the resume") << false;
    }
    void heldIntoAPause()
    {
        QFETCH(bool, releasedWhilePaused);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false);
        rig.send(press(Qt::Key_Left));
        rig.clock.now += 160;
        w.repeatKey(3);
        QCOMPARE(rig.counters(), counters({{3, 2}}));

        QSignalSpy input(&w, &GLWidget::changedInput);
        w.pausePlayTime(true);
        for (int i = 0; i < 25; ++i) {
            rig.clock.now += 80;
            w.repeatKey(3);
        }
        QCOMPARE(rig.counters(), counters({{3, 2}}));
        QCOMPARE(input.size(), 0);
        if (releasedWhilePaused)
            rig.send(release(Qt::Key_Left));

        w.pausePlayTime(false);
        rig.clock.now += 80;
        w.repeatKey(3);
        QCOMPARE(rig.counters(), counters({{3, releasedWhilePaused ? 2 : 3}}));
        QCOMPARE(w.keyHeld[3], !releasedWhilePaused);
        QCOMPARE(w.repeatTimers[3]->isActive(), !releasedWhilePaused);
    }

    // The keyboard gone elsewhere (the focus to another window, this one no
    // longer active, or hidden), the releases go there: every held key is
    // released at once (the player panel of a held Tab too). What was
    // counted stays, and nothing more is sent.
    void keyboardLossReleasesHeldKeys_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("focus out") << int(QEvent::FocusOut);
        QTest::newRow("window no longer active") << int(QEvent::ActivationChange);
        QTest::newRow("window deactivated") << int(QEvent::WindowDeactivate);
        QTest::newRow("hidden") << int(QEvent::Hide);
    }
    void keyboardLossReleasesHeldKeys()
    {
        QFETCH(int, event);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, true, true, false, 4);
        rig.send(press(Qt::Key_Left) + press(Qt::Key_W) + press(Qt::Key_D) + press(Qt::Key_Tab));
        QVERIFY(w.tabHeld);
        w.repeatKey(0);
        const QList<int> sent = counters({{0, 2}, {2, 1}, {8, 1}});
        QCOMPARE(rig.counters(), sent);
        QSignalSpy input(&w, &GLWidget::changedInput);

        if (event == QEvent::FocusOut) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(&w, &out);
        } else if (event == QEvent::Hide) {
            QHideEvent hide;
            QCoreApplication::sendEvent(&w, &hide);
        } else {
            QEvent change{QEvent::Type(event)};
            QCoreApplication::sendEvent(&w, &change);
        }
        QCOMPARE(rig.heldKeys(), QList<bool>(10, false));
        for (const QTimer *timer : w.repeatTimers)
            QVERIFY(!timer->isActive());
        QVERIFY(!w.tabHeld);
        // Timeouts already queued change nothing.
        for (int i = 0; i < 10; ++i)
            w.repeatKey(i);
        QCOMPARE(rig.counters(), sent);
        QCOMPARE(input.size(), 0);

        // Back in the window, a press counts and holds as before.
        rig.send(press(Qt::Key_Left));
        QCOMPARE(w.keyCounters[8], 2);
        QVERIFY(w.keyHeld[8]);
    }

    // A key held while the state changes keeps counting until released; the
    // release is taken in every state; entering the lobby clears held keys.
    void heldAcrossStates()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false);
        rig.send(press(Qt::Key_Down) + key(Qt::Key_Escape));
        QCOMPARE(w.stack.guiStates, (States{GuiGame, GuiGameMenu}));
        QVERIFY(w.keyHeld[1]);
        w.repeatKey(1);
        QCOMPARE(w.keyCounters[1], 2);
        rig.send(release(Qt::Key_Down));
        QVERIFY(!w.keyHeld[1]);

        rig.send(key(Qt::Key_Escape) + press(Qt::Key_Left));
        QVERIFY(w.keyHeld[3]);
        w.setBaseState(GuiLobby, QString());
        QVERIFY(!w.keyHeld[3]);
    }

    // For 500 ms after the lobby is entered no key acts there.
    void lobbyLock()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.resetGui(true, 2, false, false, false, 1);
        w.setBaseState(GuiLobby, QString());
        QVERIFY(w.keysLocked);
        QVERIFY(w.unlockTimer->isActive());
        SignalLog log(&w);
        rig.send(key(Qt::Key_R) + key(Qt::Key_Escape));
        QCOMPARE(log.emitted(), QStringList{});
        QCOMPARE(w.stack.guiStates, States{GuiLobby});
        QTRY_VERIFY_WITH_TIMEOUT(!w.keysLocked, 5000);
        rig.send(key(Qt::Key_R) + key(Qt::Key_Escape));
        QCOMPARE(log.emitted(), (QStringList{"changedReady()", "setMenuOpen(true)"}));
        QCOMPARE(w.stack.guiStates, (States{GuiLobby, GuiGameMenu}));
        QCOMPARE(w.currentEntry, 0);
        QVERIFY(w.blinkTimer.isActive());
    }

    void lobbyColours_data()
    {
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<int>("status2"); // of the second local player, -1 none
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("D: player 1 forwards")
            << false << -1 << key(Qt::Key_D) << QStringList{"setColors(0,-1)"};
        QTest::newRow("A: player 1 backwards")
            << false << -1 << key(Qt::Key_A) << QStringList{"setColors(5,-1)"};
        QTest::newRow("Right alone: player 1")
            << false << -1 << key(Qt::Key_Right) << QStringList{"setColors(0,-1)"};
        QTest::newRow("Left in splitscreen: player 2")
            << true << 2 << key(Qt::Key_Left) << QStringList{"setColors(-1,5)"};
        QTest::newRow("player 2 ready: no change")
            << true << 3 << key(Qt::Key_Right) << QStringList{};
        QTest::newRow("player 2 not listed: no change")
            << true << -1 << key(Qt::Key_Right) << QStringList{};
    }
    void lobbyColours()
    {
        QFETCH(bool, splitscreen);
        QFETCH(int, status2);
        QFETCH(Keys, keys);
        QFETCH(QStringList, emitted);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, splitscreen, false, false, 4);
        rig.addPlayer(0, 1, 0, GamePlayer::Connected);
        w.players.ownSlots[0] = 0;
        if (status2 >= 0) {
            rig.addPlayer(1, 1, 1, status2);
            w.players.ownSlots[1] = 1;
        }
        SignalLog log(&w);
        rig.send(keys);
        QCOMPARE(log.emitted(), emitted);
    }

    // The host's kick list by key in the lobby and with Tab in the game.
    void kickList()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false, true, false, 4);
        rig.addPlayer(0, 1, 0, GamePlayer::Connected);
        rig.addPlayer(1, 4, 0, GamePlayer::Connected);
        rig.addPlayer(2, 6, 0, GamePlayer::Ready);
        rig.addPlayer(3, 6, 1, GamePlayer::Ready);
        w.players.kickCount = 2;
        SignalLog log(&w);
        rig.send(key(Qt::Key_Down) + key(Qt::Key_Return));
        QCOMPARE(w.currentEntry, 1);
        rig.send(key(Qt::Key_S) + key(Qt::Key_Enter) + key(Qt::Key_Up));
        QCOMPARE(w.currentEntry, 1);
        QCOMPARE(log.emitted(), (QStringList{"changedKick(6)", "changedKick(4)"}));

        // In the game: only while Tab shows the panel, and then the arrows
        // (also those of a second player) choose rows instead of moving.
        w.setBaseState(GuiGame, QString());
        w.startPlayTime();
        rig.send(press(Qt::Key_Tab));
        QVERIFY(w.tabHeld);
        QVERIFY(w.hasMouseTracking());
        rig.send(key(Qt::Key_Down) + key(Qt::Key_Space));
        QCOMPARE(w.currentEntry, 1);
        QCOMPARE(rig.counters(), counters({}));
        rig.send(release(Qt::Key_Tab) + key(Qt::Key_Down));
        QVERIFY(!w.tabHeld);
        QVERIFY(!w.hasMouseTracking());
        QCOMPARE(rig.counters(), counters({{1, 1}}));
    }

    // A server that lists more players than the game has places: the panel
    // shows a row per place, and the keys reach only the marks shown.
    void kickListCountsShownRows()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false, true, false, 2);
        const auto waiting = GamePlayer::Connected;
        w.updatePlayerlist({1, 0, 2, 3}, {"Me", "Ann", "Bob", "Cid"}, {-1, -1, -1, -1},
                           {waiting, waiting, waiting, waiting});
        QCOMPARE(w.players.kickCount, 1);
        SignalLog log(&w);
        rig.send(key(Qt::Key_Down) + key(Qt::Key_Down) + key(Qt::Key_Return));
        QCOMPARE(w.currentEntry, 0);
        QCOMPARE(log.emitted(), QStringList{"changedKick(0)"});
    }

    // An empty kick list: the keys keep the entry, choosing kicks no one.
    void emptyKickList()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false, true, false, 4);
        w.currentEntry = -1;
        SignalLog log(&w);
        rig.send(key(Qt::Key_Down) + key(Qt::Key_Up) + key(Qt::Key_Return));
        QCOMPARE(w.currentEntry, -1);
        w.activateMenuEntry(3, false);
        QCOMPARE(log.emitted(), QStringList{});
    }

    void chat_data()
    {
        QTest::addColumn<GuiState>("base");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<bool>("blinking");
        QTest::newRow("T in the lobby")
            << GuiLobby << false << key(Qt::Key_T) + typed("hi there") + key(Qt::Key_Return)
            << QStringList{"sendMessage(0,hi there)"} << false;
        QTest::newRow("U alone speaks for player 1")
            << GuiLobby << false << key(Qt::Key_U) + typed("x") + key(Qt::Key_Enter)
            << QStringList{"sendMessage(0,x)"} << false;
        QTest::newRow("U in splitscreen speaks for player 2")
            << GuiGame << true << key(Qt::Key_U) + typed("x") + key(Qt::Key_Return)
            << QStringList{"sendMessage(1,x)"} << false;
        QTest::newRow("empty line sends nothing")
            << GuiLobby << false << key(Qt::Key_T) + key(Qt::Key_Return) << QStringList{} << false;
        QTest::newRow("Escape sends nothing")
            << GuiGame << false << key(Qt::Key_T) + typed("no") + key(Qt::Key_Escape)
            << QStringList{} << false;
        QTest::newRow("over the in-game menu")
            << GuiGame << false
            << key(Qt::Key_Escape) + key(Qt::Key_T) + typed("ok") + key(Qt::Key_Return) +
                   key(Qt::Key_Escape)
            << QStringList{"setMenuOpen(true)", "setMenuOpen(false)", "sendMessage(0,ok)"} << false;
    }
    void chat()
    {
        QFETCH(GuiState, base);
        QFETCH(bool, splitscreen);
        QFETCH(Keys, keys);
        QFETCH(QStringList, emitted);
        QFETCH(bool, blinking);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(base, splitscreen);
        SignalLog log(&w);
        rig.send(keys);
        QCOMPARE(log.emitted(), emitted);
        QCOMPARE(w.stack.guiStates, States{base});
        // Back on the lobby or the game itself nothing blinks.
        QCOMPARE(w.blinkTimer.isActive(), blinking);
    }

    // The chat input opens with an empty line and its own edit record.
    void chatInputOpens()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, true);
        w.chatText = "old";
        w.chatLineStarts = {0, 40};
        rig.send(key(Qt::Key_U));
        QCOMPARE(w.stack.guiStates, (States{GuiLobby, GuiChat}));
        QCOMPARE(w.chatPlayer, 1);
        QCOMPARE(w.chatText, QString());
        QVERIFY(w.chatLineStarts.isEmpty());
        QCOMPARE(w.edit.target, &w.chatText);
        QCOMPARE(w.edit.maxLength, 100);
        QVERIFY(w.blinkTimer.isActive());
        rig.send(typed(QString(120, QLatin1Char('z'))));
        QCOMPARE(w.chatText.size(), 100);
    }

    // The error screen keeps the input: no chat opens over it, so its timer's
    // pop finds it on top and the player is back where the error came.
    void noChatOverTheErrorScreen_data()
    {
        QTest::addColumn<GuiState>("base");
        QTest::addColumn<Keys>("keys");
        QTest::newRow("T in the lobby") << GuiLobby << key(Qt::Key_T) + typed("x");
        QTest::newRow("U in a game") << GuiGame << key(Qt::Key_U) + typed("x");
    }
    void noChatOverTheErrorScreen()
    {
        QFETCH(GuiState, base);
        QFETCH(Keys, keys);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(base, true);
        w.displayError("The options could not be saved.", false);
        rig.send(keys);
        QCOMPARE(w.stack.guiStates, (States{base, GuiMessage}));
        w.setNextGuiState(); // the error timer
        QCOMPARE(w.stack.guiStates, States{base});
        QVERIFY(!w.stack.errorShown);
    }

    // Escape takes an error screen away at once; it gives up nothing.
    void escapeDismissesTheErrorScreen()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false);
        w.setBaseState(GuiUnchanged, "hint");
        w.displayError("E", false);
        QVERIFY(w.guiStateTimer.isActive());
        SignalLog log(&w);
        rig.send(key(Qt::Key_Escape));
        QCOMPARE(w.stack.guiStates, States{GuiLobby});
        QVERIFY(!w.stack.errorShown);
        QVERIFY(!w.guiStateTimer.isActive());
        QCOMPARE(log.emitted(), QStringList{});
        // The error's text goes with its screen; the lobby's hint stays.
        QCOMPARE(w.stack.messages, QStringList{"hint"});
        QVERIFY(!w.textMessageTimer.isActive());

        // A banner message shown before the error keeps its timer.
        w.displayMessage("M");
        w.displayError("F", false);
        rig.send(key(Qt::Key_Escape));
        QCOMPARE(w.stack.messages, (QStringList{"hint", "M"}));
        QVERIFY(w.textMessageTimer.isActive());
    }

    // A failed join reports its error and takes its own message screen away;
    // a second error while the first shows joins it, and one pop (or Escape)
    // leaves the menu the join came from.
    void reportThenSecondErrorEndsAtTheMenu_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("error timer") << false;
        QTest::newRow("Escape") << true;
    }
    void reportThenSecondErrorEndsAtTheMenu()
    {
        QFETCH(bool, byEscape);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates({GuiMainMenu, GuiMultiplayerMenu, GuiMessage});
        w.displayError("The server could not be found.", false);
        w.setBaseState(GuiUnchanged, QString());
        w.setLastState();
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiMultiplayerMenu, GuiMessage}));
        QVERIFY(w.stack.errorShown);
        w.displayError("The options could not be saved.", false);
        if (byEscape)
            rig.send(key(Qt::Key_Escape));
        else
            w.setNextGuiState();
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiMultiplayerMenu}));
        QVERIFY(!w.stack.errorShown);
    }

    // Kicked, the host gone or the server shut down while the chat input is
    // open: the error shows, and when it goes the player is at the main menu,
    // no field is left in edit and typing there changes nothing.
    void leavingTakesTheChatInputAway_data()
    {
        QTest::addColumn<GuiState>("base");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("kicked in the lobby, Escape")
            << GuiLobby << key(Qt::Key_T) + typed("hello") << true;
        QTest::newRow("shut down in a game, over the in-game menu, error timer")
            << GuiGame << key(Qt::Key_Escape) + key(Qt::Key_T) + typed("hello") << false;
    }
    void leavingTakesTheChatInputAway()
    {
        QFETCH(GuiState, base);
        QFETCH(Keys, keys);
        QFETCH(bool, byEscape);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(base, false);
        rig.send(keys);
        QCOMPARE(w.stack.top(), GuiChat);
        QCOMPARE(w.chatText, QString("hello"));
        // What the Client does on a kick or a shutdown.
        w.displayError("You have been kicked by the server.", true);
        w.resetChat();
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiMessage}));
        QVERIFY(!w.edit.isEditing());
        if (byEscape)
            rig.send(key(Qt::Key_Escape));
        else
            w.setNextGuiState();
        QCOMPARE(w.stack.guiStates, States{GuiMainMenu});
        QVERIFY(!w.edit.isEditing());
        QVERIFY(!w.blinkTimer.isActive());
        const QString chatText = w.chatText;
        SignalLog log(&w);
        rig.send(typed("more") + key(Qt::Key_Backspace));
        QCOMPARE(w.stack.guiStates, States{GuiMainMenu});
        QCOMPARE(w.chatText, chatText);
        QCOMPARE(log.emitted(), QStringList{});
    }

    // The server being joined asks for a password while an error shows: the
    // prompt goes beneath the error screen, which keeps its text, the keys
    // and its timer; when the error goes, the prompt is there.
    void passwordPromptBeneathTheError_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("error timer") << false;
        QTest::newRow("Escape") << true;
    }
    void passwordPromptBeneathTheError()
    {
        QFETCH(bool, byEscape);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates({GuiMainMenu, GuiServerlist, GuiMessage});
        w.setBaseState(GuiUnchanged, "Connecting...");
        w.displayError("The options could not be saved.", false);
        // The probe's answer.
        w.resetChat();
        w.setTopState(GuiPasswordMenu, QString());
        QCOMPARE(w.stack.guiStates,
                 (States{GuiMainMenu, GuiServerlist, GuiPasswordMenu, GuiMessage}));
        QVERIFY(w.stack.errorShown);
        QCOMPARE(w.stack.messages.last(), QString("The options could not be saved."));
        QVERIFY(w.guiStateTimer.isActive());
        if (byEscape)
            rig.send(key(Qt::Key_Escape));
        else
            w.setNextGuiState();
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiServerlist, GuiPasswordMenu}));
        QVERIFY(!w.stack.errorShown);
        QCOMPARE(w.currentEntry, 0);
        // Return on its first entry edits the password.
        rig.send(key(Qt::Key_Return));
        QCOMPARE(w.stack.top(), GuiPassword);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestGameInput)
#include "tst_gameinput.moc"
