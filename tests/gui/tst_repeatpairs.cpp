// Keys into the widget as the X server sends them through Qt: a held key's
// repeats come as a release and a press of its key code with one time stamp,
// and Qt marks the pair as a repeat only when the press was read with the
// release. Unmarked or marked, one hold is one press in every state; a held
// game key keeps its counter and cadence, Tab its player panel; a key let go
// ends its hold; a quick tap with time stamps of its own counts twice; the
// text fields keep their repeats.

#include "InputRig.h"

#include "gui/GLWidget.h"
#include "gui/KeyboardInput.h"
#include "gui/TextInput.h"

#include <QFocusEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace InputRig;

namespace {

// One key event from the window system, or a wait until the release held
// back has been passed on.
struct XKey
{
    enum Kind
    {
        Press,
        Release,
        Settle,
    };
    Kind kind = Press;
    int key = 0;
    quint64 time = 0;
    bool marked = false; // Qt saw the pair
    bool keyCode = true; // false: a program's event, without key code
};
using XKeys = QList<XKey>;

// X key codes of a usual keyboard; any nonzero code per key would do.
quint32 keyCodeOf(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return 9;
    case Qt::Key_Tab:
        return 23;
    case Qt::Key_Return:
        return 36;
    case Qt::Key_Space:
        return 65;
    case Qt::Key_Up:
        return 111;
    case Qt::Key_Left:
        return 113;
    case Qt::Key_Down:
        return 116;
    default:
        return 200 + quint32(key & 0x3f);
    }
}

QString textOf(int key)
{
    return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
}

XKeys press(int key, quint64 time)
{
    return {{XKey::Press, key, time}};
}

XKeys release(int key, quint64 time)
{
    return {{XKey::Release, key, time}};
}

XKeys settle()
{
    return {{XKey::Settle}};
}

// X's repeats of a held key: n pairs 40 ms apart from `time`.
XKeys repeats(int key, quint64 time, int n = 5, bool marked = false)
{
    XKeys keys;
    for (int i = 0; i < n; ++i) {
        const quint64 at = time + quint64(i) * 40;
        keys.append({XKey::Release, key, at, marked});
        keys.append({XKey::Press, key, at, marked});
    }
    return keys;
}

// A key held from `time` for 1.5 s, then let go.
XKeys hold(int key, quint64 time)
{
    return press(key, time) + repeats(key, time + 660, 20) + release(key, time + 1500) + settle();
}

XKeys withoutKeyCodes(XKeys keys)
{
    for (XKey &k : keys)
        k.keyCode = false;
    return keys;
}

void send(GLWidget &w, const XKeys &keys)
{
    for (const XKey &k : keys) {
        if (k.kind == XKey::Settle) {
            QTRY_COMPARE(w.keyboard->heldBackKey(), 0);
            continue;
        }
        QKeyEvent event(k.kind == XKey::Press ? QEvent::KeyPress : QEvent::KeyRelease, k.key,
                        Qt::NoModifier, k.keyCode ? keyCodeOf(k.key) : 0, 0, 0, textOf(k.key),
                        k.marked);
        event.setTimestamp(k.time);
        QCoreApplication::sendEvent(&w, &event);
    }
}

QList<int> heldCounters(const GLWidget &w)
{
    QList<int> held;
    for (int i = 0; i < 10; ++i) {
        if (w.keyHeld[i])
            held << i;
    }
    return held;
}

} // namespace

Q_DECLARE_METATYPE(XKeys)

class TestRepeatPairs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The highscore entries read highscore.dat; nothing of the user's.
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    // The game keys of one local player: counters and held keys after the
    // events; a key repeats exactly while it is held.
    void gameKeys_data()
    {
        QTest::addColumn<XKeys>("keys");
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<QList<int>>("held");
        QTest::newRow("Down held: its unmarked repeats are none")
            << press(Qt::Key_Down, 1000) + repeats(Qt::Key_Down, 1660) << counters({{1, 1}})
            << QList<int>{1};
        QTest::newRow("Down held: its marked repeats are none")
            << press(Qt::Key_Down, 1000) + repeats(Qt::Key_Down, 1660, 5, true)
            << counters({{1, 1}}) << QList<int>{1};
        QTest::newRow("Down held and let go")
            << hold(Qt::Key_Down, 1000) << counters({{1, 1}}) << QList<int>{};
        QTest::newRow("a quick tap with time stamps of its own counts")
            << press(Qt::Key_Down, 1000) + release(Qt::Key_Down, 1050) + press(Qt::Key_Down, 1051)
            << counters({{1, 2}}) << QList<int>{1};
        QTest::newRow("Down let go as Left is pressed in the same millisecond")
            << press(Qt::Key_Down, 1000) + release(Qt::Key_Down, 1100) + press(Qt::Key_Left, 1100)
            << counters({{1, 1}, {3, 1}}) << QList<int>{3};
        QTest::newRow("the pair's press later than the look-ahead: still held, no press")
            << press(Qt::Key_Down, 1000) + release(Qt::Key_Down, 1660) + settle() +
                   press(Qt::Key_Down, 1660) + repeats(Qt::Key_Down, 1700)
            << counters({{1, 1}}) << QList<int>{1};
        QTest::newRow("Space held drops once")
            << press(Qt::Key_Space, 1000) + repeats(Qt::Key_Space, 1660) << counters({{4, 1}})
            << QList<int>{};
        QTest::newRow("Left held, then Down: X repeats the later key")
            << press(Qt::Key_Left, 1000) + press(Qt::Key_Down, 1200) + repeats(Qt::Key_Down, 1860)
            << counters({{1, 1}, {3, 1}}) << QList<int>{1, 3};
        QTest::newRow("a program's events without key codes are presses as sent")
            << withoutKeyCodes(press(Qt::Key_Down, 1000) + repeats(Qt::Key_Down, 1660, 2))
            << counters({{1, 3}}) << QList<int>{1};
    }
    void gameKeys()
    {
        QFETCH(XKeys, keys);
        QFETCH(QList<int>, counters);
        QFETCH(QList<int>, held);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false);
        QSignalSpy input(&w, &GLWidget::changedInput);
        send(w, keys);
        QCOMPARE(rig.counters(), counters);
        QCOMPARE(heldCounters(w), held);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(w.repeatTimers[i]->isActive(), w.keyHeld[i]);
        int presses = 0;
        for (const int c : counters)
            presses += c;
        QCOMPARE(input.size(), presses);
    }

    // A held key in the menus, the lobby, the game and a text field: one
    // press, whatever its repeats; the text fields repeat letters only.
    void heldKeysAct_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<int>("key");
        QTest::addColumn<States>("after");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QList<bool>>("menuOpen");
        QTest::addColumn<QString>("text");
        const States mainMenu{GuiMainMenu};
        const States hostForm{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        QTest::newRow("main menu: Down moves one entry")
            << mainMenu << int(Qt::Key_Down) << mainMenu << 1 << QList<bool>{} << QString();
        QTest::newRow("host form: Escape goes back one screen")
            << hostForm << int(Qt::Key_Escape) << States{GuiMainMenu, GuiMultiplayerMenu} << 0
            << QList<bool>{} << QString();
        QTest::newRow("game: Escape opens the menu and keeps it open")
            << States{GuiGame} << int(Qt::Key_Escape) << States{GuiGame, GuiGameMenu} << 0
            << QList<bool>{true} << QString();
        QTest::newRow("lobby: Escape opens the menu and keeps it open")
            << States{GuiLobby} << int(Qt::Key_Escape) << States{GuiLobby, GuiGameMenu} << 0
            << QList<bool>{true} << QString();
        QTest::newRow("server name: Escape ends the edit, the form stays")
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName}
            << int(Qt::Key_Escape) << hostForm << 0 << QList<bool>{} << QString();
        QTest::newRow("chat: Escape closes it, the game goes on")
            << States{GuiGame, GuiChat} << int(Qt::Key_Escape) << States{GuiGame} << 0
            << QList<bool>{} << QString();
        QTest::newRow("chat: a held letter repeats")
            << States{GuiGame, GuiChat} << int(Qt::Key_X) << States{GuiGame, GuiChat} << 0
            << QList<bool>{} << QString(21, QLatin1Char('x'));
    }
    void heldKeysAct()
    {
        QFETCH(States, states);
        QFETCH(int, key);
        QFETCH(States, after);
        QFETCH(int, entry);
        QFETCH(QList<bool>, menuOpen);
        QFETCH(QString, text);
        Rig rig;
        GLWidget &w = *rig.widget;
        if (states.first() == GuiLobby || states.first() == GuiGame)
            rig.enterGame(states.first(), false);
        else
            rig.setStates(states.mid(0, states.size() - (states.last() == GuiHostName ? 1 : 0)));
        if (states.last() == GuiHostName)
            w.textInput->startEditing(GuiHostName);
        if (states.last() == GuiChat)
            w.openChatInput(Qt::Key_T);
        QCOMPARE(w.stack.guiStates, states);
        QSignalSpy menu(&w, &GLWidget::setMenuOpen);
        send(w, hold(key, 1000));
        QCOMPARE(w.stack.guiStates, after);
        QCOMPARE(w.currentEntry, entry);
        QList<bool> opened;
        for (const QList<QVariant> &signal : menu)
            opened << signal.first().toBool();
        QCOMPARE(opened, menuOpen);
        if (!text.isNull())
            QCOMPARE(w.chatText, text);
    }

    // A repeat that falls due while the held key's release is held back
    // waits: it comes with the pair's press, on the key's cadence, and never
    // when the key was let go.
    void repeatDueDuringTheLookAhead_data()
    {
        QTest::addColumn<bool>("pairComes");
        QTest::newRow("the pair's press comes") << true;
        QTest::newRow("the key was let go") << false;
    }
    void repeatDueDuringTheLookAhead()
    {
        QFETCH(bool, pairComes);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.clock.now = 1000;
        rig.enterGame(GuiGame, false);
        send(w, press(Qt::Key_Down, 5000));
        rig.clock.now = 1160;
        w.repeatKey(1);
        QCOMPARE(w.keyCounters[1], 2);
        // X's pair at 1230: its release, the repeat due at 1240 served late.
        send(w, release(Qt::Key_Down, 5230));
        rig.clock.now = 1245;
        w.repeatKey(1);
        QCOMPARE(w.keyCounters[1], 2);
        if (pairComes) {
            rig.clock.now = 1250;
            send(w, press(Qt::Key_Down, 5230));
            QCOMPARE(w.keyCounters[1], 3);
            QVERIFY(w.keyHeld[1]);
            // The next is due at 1320, as without the pair.
            QCOMPARE(w.repeatTimers[1]->interval(), 70);
            QVERIFY(w.repeatTimers[1]->isActive());
        } else {
            send(w, settle());
            QCOMPARE(w.keyCounters[1], 2);
            QVERIFY(!w.keyHeld[1]);
            QVERIFY(!w.repeatTimers[1]->isActive());
        }
    }

    // The pair's press after its release was passed on: the key repeats
    // again on the cadence it had, without a press of its own.
    void heldAgainOnItsCadence()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.clock.now = 1000;
        rig.enterGame(GuiGame, false);
        send(w, press(Qt::Key_Down, 5000) + release(Qt::Key_Down, 5090) + settle());
        QVERIFY(!w.keyHeld[1]);
        rig.clock.now = 1100;
        send(w, press(Qt::Key_Down, 5090));
        QCOMPARE(w.keyCounters[1], 1);
        QVERIFY(w.keyHeld[1]);
        QVERIFY(w.repeatTimers[1]->isActive());
        QCOMPARE(w.repeatTimers[1]->interval(), 60);
    }

    // Tab held by the host: the player panel stays through X's repeats, goes
    // when Tab is let go, and comes back when the pair's press comes late.
    void tabHeldShowsThePanel()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false, true, false, 4);
        send(w, press(Qt::Key_Tab, 1000));
        QVERIFY(w.tabHeld);
        for (const XKey &k : repeats(Qt::Key_Tab, 1660)) {
            send(w, {k});
            QVERIFY(w.tabHeld);
            QVERIFY(w.hasMouseTracking());
        }
        send(w, release(Qt::Key_Tab, 2000) + settle());
        QVERIFY(!w.tabHeld);
        QVERIFY(!w.hasMouseTracking());
        send(w, press(Qt::Key_Tab, 2000));
        QVERIFY(w.tabHeld);
        QVERIFY(w.hasMouseTracking());
    }

    // The keyboard goes elsewhere while a release is held back: every held
    // key ends at once, and nothing of the release comes later.
    void keyboardLossDuringTheLookAhead()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiGame, false);
        send(w, press(Qt::Key_Down, 1000) + release(Qt::Key_Down, 1660));
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&w, &out);
        QVERIFY(!w.keyHeld[1]);
        QCOMPARE(w.keyboard->heldBackKey(), 0);
        // The pair's press, had it come here, is a press of its own.
        send(w, press(Qt::Key_Down, 1660));
        QCOMPARE(w.keyCounters[1], 2);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestRepeatPairs)
#include "tst_repeatpairs.moc"
