// Held game keys in the shown window, with the keyboard of an X server of the
// test's own (XTEST): a single-player game hosted on loopback, Left held
// into the pause that the in-game menu asks for and released there, then
// Left held while the keyboard's focus moves to another window, which gets
// the release. Neither leaves presses behind that the player never made.

#include "GameWindow.h"
#include "OwnDisplay.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <X11/keysym.h>

namespace {

// Another program's window, as far as the keyboard is concerned: it counts
// the key releases it gets.
class OtherWindow : public QWidget
{
public:
    int releases = 0;

protected:
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!event->isAutoRepeat())
            ++releases;
    }
};

constexpr int left = 3; // the counter of Left

} // namespace

class TestHeldKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void heldKeysEndWithThePauseAndTheFocus()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        writeWindowSettings(dir.path(), {{"Client/General/EnableStatsSP", false},
                                         {"Server/General/Port", port}});
        GameWindow game(dir.path(), {{1280, 1024, 32, 60}});
        QVERIFY(game.show());
        GLWidget &w = game.widget();
        xdrive::Display x(qgetenv("DISPLAY"));
        QVERIFY(x.isOpen() && x.hasXTest());
        QVERIFY(x.activate(game.window.winId()));
        QTRY_VERIFY(w.hasFocus());

        // "Singleplayer", ready, and the own block falling.
        QVERIFY(x.tapKey(XK_Return));
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.base(), GuiLobby, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.keysLocked, 5000);
        QVERIFY(x.tapKey(XK_r));
        QTRY_VERIFY_WITH_TIMEOUT(w.stack.base() == GuiGame && w.playTime.playTimeRunning, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.blockView.trackedPosition(0) != QPoint(), 10000);

        // Left held, Escape: the server pauses the game. Left stays held
        // while the repeat falls due again and again, and is released there.
        QVERIFY(x.pressKey(XK_Left));
        QTRY_VERIFY_WITH_TIMEOUT(w.keyCounters[left] >= 2, 5000);
        QVERIFY(x.tapKey(XK_Escape));
        QTRY_VERIFY_WITH_TIMEOUT(!w.playTime.playTimeRunning, 10000);
        QCOMPARE(w.stack.top(), GuiGameMenu);
        const int atThePause = w.keyCounters[left];
        QSignalSpy due(w.repeatTimers[left], &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(due.size() >= 5, 5000);
        QVERIFY(x.releaseKey(XK_Left));
        QTRY_VERIFY(!w.keyHeld[left]);
        QCOMPARE(w.keyCounters[left], atThePause);

        // "Continue game": the game runs again, and nothing was pressed.
        QCOMPARE(w.currentEntry, 0);
        QVERIFY(x.tapKey(XK_Return));
        QTRY_VERIFY_WITH_TIMEOUT(w.playTime.playTimeRunning, 10000);
        QCOMPARE(w.stack.guiStates, (QList<GuiState>{GuiGame}));
        QCOMPARE(w.keyCounters[left], atThePause);

        // Left held, then the keyboard goes to another window, which gets
        // the release: the key no longer repeats here.
        OtherWindow other;
        other.setWindowTitle("other");
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(x.activate(game.window.winId()));
        QTRY_VERIFY(w.hasFocus());
        QVERIFY(x.pressKey(XK_Left));
        QTRY_VERIFY_WITH_TIMEOUT(w.keyCounters[left] >= atThePause + 2, 5000);
        QVERIFY(x.activate(other.winId()));
        QTRY_VERIFY(!w.hasFocus());
        QVERIFY(x.releaseKey(XK_Left));
        QTRY_VERIFY(other.releases >= 1);
        QVERIFY(!w.keyHeld[left]);
        QVERIFY(!w.repeatTimers[left]->isActive());
        const int afterTheFocus = w.keyCounters[left];
        QTest::qWait(300);
        QCOMPARE(w.keyCounters[left], afterTheFocus);

        // Back in the game's window: "Exit program" from the in-game menu.
        QVERIFY(x.activate(game.window.winId()));
        QTRY_VERIFY(w.hasFocus());
        QVERIFY(x.tapKey(XK_Escape));
        QTRY_COMPARE(w.stack.top(), GuiGameMenu);
        QVERIFY(x.tapKey(XK_Up));
        QVERIFY(x.tapKey(XK_Return));
        QTRY_COMPARE_WITH_TIMEOUT(game.quits, QList<int>{0}, 20000);
    }

private:
    QTemporaryDir dir;
};

BRIKWERK_OWN_DISPLAY_MAIN(TestHeldKeys, 1280, 1024)

#include "tst_heldkeys.moc"
