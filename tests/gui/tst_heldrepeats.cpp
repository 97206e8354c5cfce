// Keys held in the shown window with the X server's own key repeat on, fast
// (every 10 ms after 150 ms), on an X server of the test's own (XTEST): the
// server repeats a held key as a release and a press with one time stamp,
// and the busier the machine, the more of those pairs reach the program
// unmarked. A held Down moves the main menu's cursor one entry; a held
// Escape opens the in-game menu of a hosted game once, pausing it once; and
// taps of one key sent back to back are each a press.

#include "GameWindow.h"
#include "OwnDisplay.h"
#include "gui/KeyboardInput.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

namespace {

// The key events that reach the widget, repeats included: the test's proof
// that the server repeated the held key.
class KeyEvents : public QObject
{
public:
    explicit KeyEvents(QObject *watched) { watched->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

constexpr int repeatDelayMs = 150;
constexpr int repeatIntervalMs = 10;
constexpr int holdMs = 1000;

} // namespace

class TestHeldRepeats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aHeldKeyIsOnePress()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        writeWindowSettings(
            dir.path(), {{"Client/General/EnableStatsSP", false}, {"Server/General/Port", port}});
        GameWindow game(dir.path(), {{1280, 1024, 32, 60}});
        QVERIFY(game.show());
        GLWidget &w = game.widget();
        xdrive::Display x(qgetenv("DISPLAY"));
        QVERIFY(x.isOpen() && x.hasXTest());
        QVERIFY(x.setKeyRepeat(repeatDelayMs, repeatIntervalMs));
        QVERIFY(x.activate(game.window.winId()));
        QTRY_VERIFY(w.hasFocus());
        KeyEvents events(&w);

        // Taps sent back to back, each a press: the driver keeps a press
        // apart from the key's last release on the server's clock.
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});
        QCOMPARE(w.currentEntry, 0);
        for (int i = 0; i < 3; ++i)
            QVERIFY(x.tapKey(XK_Down));
        QTRY_COMPARE(w.currentEntry, 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(x.tapKey(XK_Up));
        QTRY_COMPARE(w.currentEntry, 0);

        // Down held in the main menu: one entry on, however often it repeats.
        const auto held = [&](unsigned long keysym) {
            const int before = events.presses;
            QVERIFY(x.pressKey(keysym));
            support::pause(holdMs);
            QVERIFY(x.releaseKey(keysym));
            QTRY_COMPARE(w.keyboard->heldBackKey(), 0);
            // The server repeated the key (at 100 a second); the machine
            // may have been slow to serve them, but not that slow.
            QVERIFY2(events.presses - before >= 10,
                     qPrintable(QStringLiteral("%1 presses").arg(events.presses - before)));
        };
        held(XK_Down);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w.currentEntry, 1);

        // "Singleplayer", ready, the game running.
        QVERIFY(x.tapKey(XK_Up));
        QTRY_COMPARE(w.currentEntry, 0);
        QVERIFY(x.tapKey(XK_Return));
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.base(), GuiLobby, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.keysLocked, 5000);
        QVERIFY(x.tapKey(XK_r));
        QTRY_VERIFY_WITH_TIMEOUT(w.stack.base() == GuiGame && w.playTime.playTimeRunning, 20000);

        // Escape held: the menu opens, and the game pauses, once.
        QSignalSpy menuOpen(&w, &GLWidget::setMenuOpen);
        held(XK_Escape);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(menuOpen.size(), 1);
        QCOMPARE(menuOpen.first().first().toBool(), true);
        QCOMPARE(w.stack.guiStates, (QList<GuiState>{GuiGame, GuiGameMenu}));
        QTRY_VERIFY_WITH_TIMEOUT(!w.playTime.playTimeRunning, 10000);

        // "Exit program" from the in-game menu.
        QVERIFY(x.tapKey(XK_Up));
        QVERIFY(x.tapKey(XK_Return));
        QTRY_COMPARE_WITH_TIMEOUT(game.quits, QList<int>{0}, 20000);
    }

private:
    QTemporaryDir dir;
};

BRIKWERK_OWN_DISPLAY_MAIN(TestHeldRepeats, 1280, 1024)

#include "tst_heldrepeats.moc"
