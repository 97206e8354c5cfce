// The blink timer (20 ms: text cursors, the pause sign, the browser's busy
// sign) and the camera timer (35 ms: the orbit of a game that is over) run
// only while a screen shows what they animate: leaving a lobby or a game
// through the in-game menu, or being sent away, stops them, and a screen
// that shows them again starts them again, at their own intervals.

#include "InputRig.h"

#include "gui/GLWidget.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace KeySupport;
using namespace InputRig;

namespace {

// The in-game menu's entries.
constexpr int continueGame = 0;
constexpr int exitGame = 2;
constexpr int exitProgram = 5;

// A lobby, or a game that is over (its camera orbiting), as the Client
// leaves them.
void enterOver(Rig &rig, bool gameOver)
{
    GLWidget &w = *rig.widget;
    rig.enterGame(gameOver ? GuiGame : GuiLobby, false, true);
    if (gameOver) {
        // What the Client does when the server says the game is over.
        w.stopPlayTime();
        w.setRotation(true);
        w.setBaseState(GuiGame, "Game over");
    }
}

} // namespace

class TestAnimationTimers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    void leavingStopsThem_data()
    {
        QTest::addColumn<bool>("gameOver");
        QTest::addColumn<QString>("leaving");
        for (const bool over : {false, true}) {
            const char *where = over ? "game over" : "lobby";
            for (const char *leaving : {"Exit game", "Exit program", "sent away"})
                QTest::addRow("%s, %s", where, leaving) << over << QString(leaving);
        }
    }
    void leavingStopsThem()
    {
        QFETCH(bool, gameOver);
        QFETCH(QString, leaving);
        Rig rig;
        GLWidget &w = *rig.widget;
        enterOver(rig, gameOver);
        QVERIFY(!w.blinkTimer.isActive());
        QCOMPARE(w.cameraTimer.isActive(), gameOver);
        rig.send(key(Qt::Key_Escape));
        QCOMPARE(w.stack.top(), GuiGameMenu);
        QVERIFY(w.blinkTimer.isActive());
        QCOMPARE(w.cameraTimer.isActive(), gameOver);

        // The menu's entry, then what the Client makes of it: a message
        // screen while it disconnects, then the main menu (or the end).
        if (leaving == "sent away") {
            w.displayError("You have been kicked by the server.", true);
            w.resetChat();
        } else {
            w.activateMenuEntry(leaving == "Exit game" ? exitGame : exitProgram, false);
            w.setBaseState(GuiMessage, "Disconnecting...");
            QVERIFY(!w.blinkTimer.isActive());
            QVERIFY(!w.cameraTimer.isActive());
            if (leaving == "Exit game") {
                w.resetChat();
                w.setBaseState(GuiMainMenu, QString());
            }
        }
        QVERIFY(!w.blinkTimer.isActive());
        QVERIFY(!w.cameraTimer.isActive());
        if (w.stack.errorShown) {
            w.setNextGuiState();
            QCOMPARE(w.stack.guiStates, States{GuiMainMenu});
            QVERIFY(!w.blinkTimer.isActive());
            QVERIFY(!w.cameraTimer.isActive());
        }
    }

    // "Continue game" takes the pause sign away; the orbit goes on beneath.
    void continueKeepsTheOrbit()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        enterOver(rig, true);
        rig.send(key(Qt::Key_Escape));
        w.activateMenuEntry(continueGame, false);
        QCOMPARE(w.stack.guiStates, States{GuiGame});
        QVERIFY(!w.blinkTimer.isActive());
        QVERIFY(w.cameraTimer.isActive());
    }

    // After leaving, the next lobby's menu blinks again and the next game
    // that ends orbits again, at the same intervals.
    void backWithTheirScreens()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        enterOver(rig, true);
        rig.send(key(Qt::Key_Escape));
        w.activateMenuEntry(exitGame, false);
        w.setBaseState(GuiMainMenu, QString());
        QVERIFY(!w.blinkTimer.isActive());
        QVERIFY(!w.cameraTimer.isActive());

        enterOver(rig, false);
        QVERIFY(!w.cameraTimer.isActive());
        rig.send(key(Qt::Key_Escape));
        QVERIFY(w.blinkTimer.isActive());
        QCOMPARE(w.blinkTimer.interval(), 20);
        rig.send(key(Qt::Key_Escape));
        QVERIFY(!w.blinkTimer.isActive());

        w.setBaseState(GuiGame, QString());
        w.startPlayTime();
        w.stopPlayTime();
        w.setRotation(true);
        QVERIFY(w.cameraTimer.isActive());
        QCOMPARE(w.cameraTimer.interval(), 35);
        // An error over the game hides the scene: the orbit rests until the
        // error has gone.
        w.displayError("The options could not be saved.", false);
        QVERIFY(!w.cameraTimer.isActive());
        w.setNextGuiState();
        QVERIFY(w.cameraTimer.isActive());
    }

    // The browser's busy sign blinks only while the browser shows it.
    void busySignOnlyOnTheBrowser()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        w.processMasterserverResult(MasterserverResult::ServersFound);
        QVERIFY(w.waitingForMaster);
        QVERIFY(w.blinkTimer.isActive());
        w.setNextGuiState();
        QVERIFY(w.waitingForMaster);
        QVERIFY(!w.blinkTimer.isActive());
        w.pushGuiState(GuiServerlist, true);
        QVERIFY(w.blinkTimer.isActive());
        w.processMasterserverResult(MasterserverResult::ListExhausted);
        QVERIFY(!w.blinkTimer.isActive());
    }

    // The timers' own wakeups: none on the main menu after leaving.
    void noWakeupsAfterLeaving()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        enterOver(rig, true);
        rig.send(key(Qt::Key_Escape));
        int wakeups = 0;
        QObject::connect(&w.blinkTimer, &QTimer::timeout, [&wakeups] { ++wakeups; });
        QObject::connect(&w.cameraTimer, &QTimer::timeout, [&wakeups] { ++wakeups; });
        QTRY_VERIFY(wakeups >= 2);
        w.activateMenuEntry(exitGame, false);
        w.setBaseState(GuiMainMenu, QString());
        const int left = wakeups;
        // Ten of the blink's intervals.
        QTest::qWait(200);
        QCOMPARE(wakeups, left);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestAnimationTimers)
#include "tst_animationtimers.moc"
