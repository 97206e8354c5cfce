// Key and mouse events into the widget: tables of key sequences against the
// state stack, the current entry and the signals for every menu and form,
// the game keys (counters, repeats, releases, splitscreen ownership,
// inverted controls), the lobby (key lock, colours, kick list, in-game
// menu), the chat input and the text fields, and the pointer (hover, click,
// right click backwards, a click beside an edited field).

#include "GuiFakes.h"
#include "KeySupport.h"
#include "menus/SignalLog.h"

#include "gui/GLWidget.h"
#include "gui/KeyboardInput.h"
#include "gui/WidgetMenus.h"
#include "model/GamePlayer.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace KeySupport;

namespace {

using States = QList<GuiState>;

struct Rig
{
    Rig()
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.name1 = "Ann";
        settings.serverName = "Server";
        settings.maxPlayers = 4;
        GLWidget::Services services;
        services.clock = &clock;
        services.soundSinks = [](QObject *parent) { return new FakeSoundSink(parent); };
        services.animate = false;
        widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
        widget->resize(640, 480);
        widget->menus->resize(640, 480);
    }

    // The stack as given: its first state the base, the others pushed.
    void setStates(const States &states)
    {
        widget->setBaseState(states.first(), QString());
        for (qsizetype i = 1; i < states.size(); ++i)
            widget->pushGuiState(states.at(i), true);
    }

    // A running game (or lobby) of this client, connection 1.
    void enterGame(GuiState base, bool splitscreen, bool host = false, bool spec = false,
                   int mPlayers = 1)
    {
        widget->resetGui(true, mPlayers, splitscreen, host, spec, 1);
        widget->setBaseState(base, QString());
        widget->unlockKeys();
        if (base == GuiGame)
            widget->startPlayTime();
    }

    void send(const Keys &keys) { KeySupport::send(widget.get(), keys); }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &event);
    }
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, pos, button);
    }

    QList<int> counters() const
    {
        return QList<int>(std::begin(widget->keyCounters), std::end(widget->keyCounters));
    }
    QList<bool> heldKeys() const
    {
        return QList<bool>(std::begin(widget->keyHeld), std::end(widget->keyHeld));
    }

    // A player record of the lobby's list.
    void addPlayer(int slot, int connId, int local, int status)
    {
        auto *player = new GamePlayer(connId, QStringLiteral("P%1").arg(slot), -1, true, status);
        widget->players.playerSlots.insert(slot, player);
        widget->players.playersByKey.insert(connId * 10 + local, player);
    }

    FakeClock clock;
    std::unique_ptr<GLWidget> widget;
};

QList<int> counters(std::initializer_list<std::pair<int, int>> set)
{
    QList<int> c(10, 0);
    for (const auto &[index, value] : set)
        c[index] = value;
    return c;
}

} // namespace

class TestInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The highscore entries read highscore.dat; nothing of the user's.
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    // Every menu and form through the widget's key handler.
    void menuKeys_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("from");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<States>("after");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("emitted");
        const QStringList none;

        QTest::newRow("intro: Escape skips to the main menu")
            << States{GuiIntro} << false << 0 << key(Qt::Key_Escape) << States{GuiMainMenu} << 0
            << none;
        QTest::newRow("credits: Enter ends them")
            << States{GuiCredits} << false << 0 << key(Qt::Key_Enter) << States{GuiMainMenu} << 0
            << none;

        const States main{GuiMainMenu};
        QTest::newRow("main: seven Downs go round")
            << main << false << 0 << times(7, key(Qt::Key_Down)) << main << 0 << none;
        QTest::newRow("main: Up from Singleplayer to About")
            << main << false << 0 << key(Qt::Key_W) << main << 6 << none;
        QTest::newRow("main: held Down does not move")
            << main << false << 2 << held(Qt::Key_Down) + held(Qt::Key_S) << main << 2 << none;
        QTest::newRow("main: Escape does nothing")
            << main << false << 3 << key(Qt::Key_Escape) << main << 3 << none;
        QTest::newRow("main: Singleplayer")
            << main << false << 0 << key(Qt::Key_Return) << States{GuiMainMenu, GuiMessage} << 0
            << QStringList{"menuMainHost(,27403,1,true,false,true,true,)"};
        QTest::newRow("main: Multiplayer")
            << main << false << 0 << key(Qt::Key_S) + key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu} << 0 << none;
        QTest::newRow("main: Exit program") << main << false << 5 << key(Qt::Key_Enter) << main << 5
                                            << QStringList{"menuMainClose()"};

        const States split{GuiMainMenu, GuiSplitscreenMenu};
        QTest::newRow("splitscreen: Up from 0 to Back")
            << split << false << 0 << key(Qt::Key_Up) << split << 4 << none;
        QTest::newRow("splitscreen: Escape")
            << split << false << 3 << key(Qt::Key_Escape) << main << 0 << none;
        QTest::newRow("splitscreen: Local")
            << split << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiSplitscreenMenu, GuiMessage} << 0
            << QStringList{"menuMainHost(,27403,2,true,true,true,true,)"};

        const States multi{GuiMainMenu, GuiMultiplayerMenu};
        QTest::newRow("multiplayer: Host opens the form")
            << multi << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu} << 0 << none;
        QTest::newRow("multiplayer: serverlist")
            << multi << false << 1 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist} << 9
            << QStringList{"getServerlist()"};

        const States hostForm{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        QTest::newRow("host: Down skips the password field while it is off")
            << hostForm << false << 2 << key(Qt::Key_Down) << hostForm << 4 << none;
        QTest::newRow("host: Up skips it the other way")
            << hostForm << false << 4 << key(Qt::Key_Up) << hostForm << 2 << none;
        QTest::newRow("host: wrap from Back to Name")
            << hostForm << false << 7 << key(Qt::Key_S) << hostForm << 0 << none;
        QTest::newRow("host: Escape")
            << hostForm << false << 4 << key(Qt::Key_Escape) << multi << 0 << none;
        QTest::newRow("host: Host")
            << hostForm << false << 6 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiMessage} << 6
            << QStringList{"menuMainHost(Server,27403,4,false,false,true,false,P)"};
        QTest::newRow("host: Name starts editing")
            << hostForm << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName} << 0 << none;
        QTest::newRow("host: edit the port and keep the entry")
            << hostForm << false << 5
            << key(Qt::Key_Return) + times(5, key(Qt::Key_Backspace)) + typed("8080") +
                   key(Qt::Key_Return)
            << hostForm << 5 << none;

        const States browser{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist};
        QTest::newRow("browser: Down from Name while probing, no rows")
            << browser << false << 9 << key(Qt::Key_Down) << browser << 0 << none;
        QTest::newRow("browser: Up from Name, single page")
            << browser << false << 9 << key(Qt::Key_W) << browser << 5 << none;
        QTest::newRow("browser: Update") << browser << false << 4 << key(Qt::Key_Return) << browser
                                         << 4 << QStringList{"getServerlist()"};
        QTest::newRow("browser: a filter") << browser << false << 3 << key(Qt::Key_Return)
                                           << browser << 3 << QStringList{"setLastFilter(32)"};
        QTest::newRow("browser: Escape")
            << browser << false << 0 << key(Qt::Key_Escape) << multi << 0 << none;

        const States join{GuiMainMenu, GuiSplitscreenMenu, GuiJoinMenu};
        QTest::newRow("join: Right from Connect to Back")
            << join << false << 1 << key(Qt::Key_Right) << join << 2 << none;
        QTest::newRow("join: Connect")
            << join << false << 1 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiSplitscreenMenu, GuiJoinMenu, GuiMessage} << 1
            << QStringList{"menuMainJoin(true,...,true,)"};
        QTest::newRow("join: Escape")
            << join << false << 2 << key(Qt::Key_Escape) << split << 0 << none;

        const States prompt{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu, GuiPasswordMenu};
        QTest::newRow("prompt: Back keeps the entry of the form below")
            << prompt << false << 2 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu} << 2 << none;
        QTest::newRow("prompt: Connect with the typed password")
            << prompt << false << 0
            << key(Qt::Key_Return) + typed("pw") + key(Qt::Key_Return) + key(Qt::Key_Down) +
                   key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu, GuiPasswordMenu, GuiMessage}
            << 1 << QStringList{"menuMainJoin(false,USEOLDONE,true,Ppw)"};

        const States gameMenu{GuiGame, GuiGameMenu};
        QTest::newRow("in-game, guest: Down skips Restart")
            << gameMenu << false << 0 << key(Qt::Key_Down) << gameMenu << 2 << none;
        QTest::newRow("in-game, host: Restart reachable")
            << gameMenu << true << 0 << key(Qt::Key_S) << gameMenu << 1 << none;
        QTest::newRow("in-game: Escape continues")
            << gameMenu << false << 3 << key(Qt::Key_Escape) << States{GuiGame} << 0
            << QStringList{"setMenuOpen(false)"};
        QTest::newRow("in-game, guest: Restart does nothing")
            << gameMenu << false << 1 << key(Qt::Key_Return) << gameMenu << 1 << none;

        const States highscore{GuiMainMenu, GuiHighscore};
        QTest::newRow("highscore: Left and Right turn pages")
            << highscore << false << 0 << key(Qt::Key_Left) + key(Qt::Key_D) + key(Qt::Key_D)
            << highscore << 0 << none;
        QTest::newRow("highscore: Escape")
            << highscore << false << 1 << key(Qt::Key_Escape) << main << 0 << none;

        const States options{GuiMainMenu, GuiOptions};
        const States optionsInGame{GuiGame, GuiGameMenu, GuiOptions};
        QTest::newRow("options: Up from the first to Back")
            << options << false << 0 << key(Qt::Key_Up) << options << 12 << none;
        QTest::newRow("options: Down skips ranked local games in a game")
            << optionsInGame << false << 9 << key(Qt::Key_Down) << optionsInGame << 11 << none;
        QTest::newRow("options: Left and Right between Save and Back")
            << options << false << 11 << key(Qt::Key_Right) << options << 12 << none;
        QTest::newRow("options: Save")
            << options << false << 11 << key(Qt::Key_Return) << main << 0
            << QStringList{"setOptions(Ann,Player2,false,1,true,false,false,0,0,2,true,true,"
                           "true,false)"};
        QTest::newRow("options: Escape")
            << optionsInGame << false << 4 << key(Qt::Key_Escape) << gameMenu << 0 << none;

        QTest::newRow("message screen: Escape aborts")
            << States{GuiMainMenu, GuiMessage} << false << 0 << key(Qt::Key_Escape)
            << States{GuiMainMenu, GuiMessage} << 0 << QStringList{"abortAction()"};
        QTest::newRow("Alt+Return toggles fullscreen")
            << main << false << 2 << key(Qt::Key_Return, Qt::AltModifier) << main << 2
            << QStringList{"toggleFullscreen()"};
        // The keypad's Enter with Alt is only Enter: it chooses the entry.
        QTest::newRow("Alt+Enter of the keypad does not")
            << main << false << 2 << key(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier)
            << split << 0 << none;
    }
    void menuKeys()
    {
        QFETCH(States, states);
        QFETCH(bool, host);
        QFETCH(int, from);
        QFETCH(Keys, keys);
        QFETCH(States, after);
        QFETCH(int, entry);
        QFETCH(QStringList, emitted);
        Rig rig;
        GLWidget &w = *rig.widget;
        w.host = host;
        rig.setStates(states);
        w.currentEntry = from;
        SignalLog log(&w);
        rig.send(keys);
        QCOMPARE(w.stack.guiStates, after);
        QCOMPARE(w.currentEntry, entry);
        QCOMPARE(log.emitted(), emitted);
    }

    // Host form values by key: Right forwards, Left backwards, on the route's minimum.
    void hostFormValueKeys_data()
    {
        QTest::addColumn<GuiState>("route");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("maxPlayers");
        QTest::newRow("multiplayer: Right from 4 to 1")
            << GuiMultiplayerMenu << key(Qt::Key_Right) << 1;
        QTest::newRow("multiplayer: Left from 4 to 3") << GuiMultiplayerMenu << key(Qt::Key_A) << 3;
        QTest::newRow("splitscreen: Right from 4 to 2")
            << GuiSplitscreenMenu << key(Qt::Key_D) << 2;
        QTest::newRow("splitscreen: Left from 2 to 4")
            << GuiSplitscreenMenu << key(Qt::Key_D) + key(Qt::Key_Left) << 4;
    }
    void hostFormValueKeys()
    {
        QFETCH(GuiState, route);
        QFETCH(Keys, keys);
        QFETCH(int, maxPlayers);
        Rig rig;
        rig.setStates({GuiMainMenu, route});
        rig.widget->activateMenuEntry(route == GuiMultiplayerMenu ? 0 : 1, false);
        QCOMPARE(rig.widget->stack.top(), GuiHostMenu);
        rig.widget->currentEntry = 4;
        rig.send(keys);
        QCOMPARE(rig.widget->formMaxPlayers, maxPlayers);
    }

    // The fields through the widget: typing, Escape and Return, the blink timer.
    void textFields_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<int>("entry");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("blinking");
        const States host{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        QTest::newRow("server name: Escape restores")
            << host << 0 << key(Qt::Key_Return) + typed(" two") + key(Qt::Key_Escape)
            << "serverName"
            << "Server" << false;
        QTest::newRow("server name: Return keeps")
            << host << 0 << key(Qt::Key_Return) + typed(" two") + key(Qt::Key_Return)
            << "serverName"
            << "Server two" << false;
        QTest::newRow("port: only digits, Return keeps")
            << host << 5
            << key(Qt::Key_Return) + times(2, key(Qt::Key_Backspace)) + typed("x1") +
                   key(Qt::Key_Return)
            << "port"
            << "2741" << false;
        QTest::newRow("port: held Backspace deletes, no port brings the old back")
            << host << 5
            << key(Qt::Key_Return) + times(5, held(Qt::Key_Backspace)) + typed("0") +
                   key(Qt::Key_Return)
            << "port"
            << "27403" << false;
        QTest::newRow("address: the unsaved ... starts empty")
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu} << 0
            << key(Qt::Key_Return) + typed("a b") + key(Qt::Key_Return) << "address"
            << "ab" << false;
        QTest::newRow("name over the game: blink timer goes on")
            << States{GuiGame, GuiGameMenu, GuiOptions} << 0
            << key(Qt::Key_Return) + ctrl(Qt::Key_A) + typed("x") + key(Qt::Key_Return) << "name1"
            << "Annx" << true;
        QTest::newRow("T in a name field is typed")
            << States{GuiLobby, GuiGameMenu, GuiOptions} << 0
            << key(Qt::Key_Return) + typed("t") + key(Qt::Key_Return) << "name1"
            << "Annt" << false;
    }
    void textFields()
    {
        QFETCH(States, states);
        QFETCH(int, entry);
        QFETCH(Keys, keys);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, blinking);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates(states);
        w.unlockKeys();
        w.currentEntry = entry;
        rig.send(keys);
        const QHash<QString, QString *> fields{{"serverName", &w.formServerName},
                                               {"port", &w.formPort},
                                               {"address", &w.joinAddress},
                                               {"name1", &w.name1}};
        QCOMPARE(*fields.value(field), value);
        // Back on the form, on the field's entry.
        QCOMPARE(w.stack.guiStates, states);
        QCOMPARE(w.currentEntry, entry);
        QCOMPARE(w.blinkTimer.isActive(), blinking);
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
            << QStringList{"sendMessage(1,x)"} << true;
        QTest::newRow("empty line sends nothing")
            << GuiLobby << false << key(Qt::Key_T) + key(Qt::Key_Return) << QStringList{} << false;
        QTest::newRow("Escape sends nothing")
            << GuiGame << false << key(Qt::Key_T) + typed("no") + key(Qt::Key_Escape)
            << QStringList{} << true;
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

    // Hover and click on the registered rectangles; the right button steps
    // values backwards.
    void pointer()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        {
            QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            w.drawMainMenu(painter);
        }
        const QRect multiplayer = w.entryRects.rectOf(1);
        const QRect about = w.entryRects.rectOf(6);
        QVERIFY(!multiplayer.isNull() && !about.isNull());
        rig.mouse(QEvent::MouseMove, about.center());
        QCOMPARE(w.currentEntry, 6);
        rig.mouse(QEvent::MouseMove, QPoint(2, 2)); // beside every entry
        QCOMPARE(w.currentEntry, 6);
        rig.click(QPoint(2, 2));
        QCOMPARE(w.stack.guiStates, States{GuiMainMenu});
        rig.click(multiplayer.center());
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiMultiplayerMenu}));

        // On the host form (its rectangles as its screen registers them).
        w.activateMenuEntry(0, false);
        QCOMPARE(w.stack.top(), GuiHostMenu);
        w.entryRects.add(QRect(100, 200, 300, 20), 4);
        w.entryRects.add(QRect(100, 240, 300, 20), 5);
        rig.click(QPoint(150, 210), Qt::RightButton);
        QCOMPARE(w.formMaxPlayers, 3);
        rig.click(QPoint(150, 210), Qt::RightButton);
        rig.click(QPoint(150, 210), Qt::RightButton);
        QCOMPARE(w.formMaxPlayers, 1);
        rig.click(QPoint(150, 210), Qt::RightButton);
        QCOMPARE(w.formMaxPlayers, 4);
        rig.click(QPoint(150, 210));
        QCOMPARE(w.formMaxPlayers, 1);
        QCOMPARE(w.currentEntry, 4);

        // Editing the port: a click on the field changes nothing, a click
        // beside it ends the edit and the form starts on its first entry.
        rig.click(QPoint(150, 250));
        QCOMPARE(w.stack.top(), GuiHostPort);
        QCOMPARE(w.currentEntry, 5);
        w.entryRects.add(QRect(100, 240, 300, 20), 5);
        rig.send(times(5, key(Qt::Key_Backspace)));
        rig.click(QPoint(150, 250));
        QCOMPARE(w.stack.top(), GuiHostPort);
        rig.click(QPoint(10, 10));
        QCOMPARE(w.stack.top(), GuiHostMenu);
        QCOMPARE(w.currentEntry, 0);
        QCOMPARE(w.formPort, QString("27403")); // left empty: the old port
    }

    // Options and browser values by right click, backwards.
    void rightClickSteps()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates({GuiMainMenu, GuiOptions});
        w.entryRects.add(QRect(0, 0, 50, 50), 3);
        w.showPreview = 0;
        rig.click(QPoint(5, 5), Qt::RightButton);
        QCOMPARE(w.showPreview, 2);
        rig.click(QPoint(5, 5));
        QCOMPARE(w.showPreview, 0);

        Rig browser;
        browser.setStates({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        QSignalSpy filters(browser.widget.get(), &GLWidget::setLastFilter);
        for (const int expected : {2, 1, 0, -1}) {
            // A refilter empties the rectangles; the next paint registers them again.
            QVERIFY(browser.widget->entryRects.isEmpty());
            browser.widget->entryRects.add(QRect(0, 0, 50, 50), 3);
            browser.click(QPoint(5, 5), Qt::RightButton);
            QCOMPARE(browser.widget->serverList.filterPlayers, expected);
        }
        QCOMPARE(filters.size(), 4);
    }

    // In the lobby only the host's kick rows take clicks.
    void lobbyClicks()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false, false, false, 4);
        rig.addPlayer(0, 1, 0, GamePlayer::Connected);
        rig.addPlayer(1, 4, 0, GamePlayer::Connected);
        w.players.kickCount = 1;
        w.entryRects.add(QRect(0, 0, 50, 50), 0);
        QSignalSpy kicks(&w, &GLWidget::changedKick);
        rig.click(QPoint(5, 5));
        QCOMPARE(kicks.size(), 0);
        w.host = true;
        rig.click(QPoint(5, 5));
        QCOMPARE(kicks.size(), 1);
        QCOMPARE(kicks.first().first().toInt(), 4);
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestInput)
#include "tst_input.moc"
