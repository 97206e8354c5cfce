// The main menu, the splitscreen and multiplayer menus and the in-game menu:
// navigation by keys, what each entry does (states pushed, signals emitted),
// Escape, the mouse on the registered rectangles, and the layout.

#include "FakeFrame.h"
#include "PaintSupport.h"
#include "SignalLog.h"

#include "menus/FormValues.h"
#include "menus/HighscoreScreen.h"
#include "menus/IntroSequence.h"
#include "menus/MainMenus.h"
#include "menus/MenuScreens.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every menu over one fake frame.
struct Menus
{
    // The member initialisers run in declaration order, so frame is built from these states and
    // this size before screens takes it; frame must stay declared above screens, or MenuScreens
    // would be handed a frame that is not yet constructed.
    explicit Menus(QList<GuiState> states, QSize size = QSize(640, 480))
        : frame(std::move(states), size)
    {}

    // Maps a row's menu name to its GuiState and asks the screens for the screen drawing that
    // state; qobject_cast gives null when that screen is not a MenuScreen, and a name outside the
    // hash looks up a default-constructed GuiState.
    MenuScreen *screen(const QString &name)
    {
        // Only these five names are known, and the hash is rebuilt on every call.
        const QHash<QString, GuiState> states{{"main", GuiMainMenu},
                                              {"splitscreen", GuiSplitscreenMenu},
                                              {"multiplayer", GuiMultiplayerMenu},
                                              {"game", GuiGameMenu},
                                              {"highscore", GuiHighscore}};
        return qobject_cast<MenuScreen *>(screens.screenFor(states.value(name)));
    }

    // Paints onto a fresh canvas the size of the frame's style; the painting is what registers the
    // entries' hit rectangles in frame.rects, so the layout and mouse tests must paint before they
    // read them.
    QImage paint(MenuScreen &menu)
    {
        QImage image = canvas(frame.style.size());
        QPainter painter(&image);
        menu.paint(painter, image.size());
        return image;
    }

    // Shared by every screen: the stack of states, the current entry, the host flag, the form
    // values and the log of calls that the tests compare.
    FakeFrame frame;
    MenuScreens screens{frame};
    // These references alias members of screens, so a test can drive one screen directly while
    // screenFor finds the same object.
    HighscoreScreen &highscore = screens.highscore;
    IntroSequence &video = screens.intro;
    MainMenu &main = screens.mainMenu;
    SplitscreenMenu &splitscreen = screens.splitscreenMenu;
    MultiplayerMenu &multiplayer = screens.multiplayerMenu;
    GameMenu &game = screens.gameMenu;
};

using States = QList<GuiState>;
using Keys = QList<int>;

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test; dir is a member, so the directory stays current for the whole
    // run.
    void initTestCase()
    {
        // The highscore entries read highscore.dat from the working directory.
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    // Each row gives a menu, the state stack under it, the host flag, the starting entry, the keys
    // pressed and the entry expected; W and S act as Up and Down, and both ends wrap.
    void navigation_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("from");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("to");
        const States main{GuiMainMenu};
        // The main menu has seven entries, 0 to 6, so Down from 6 wraps to 0 and Up from 0 wraps
        // to 6.
        QTest::newRow("main: Down from Exit program to About")
            << "main" << main << false << 5 << Keys{Qt::Key_Down} << 6;
        QTest::newRow("main: Down from About to Singleplayer")
            << "main" << main << false << 6 << Keys{Qt::Key_S} << 0;
        QTest::newRow("main: Up from Singleplayer to About")
            << "main" << main << false << 0 << Keys{Qt::Key_W} << 6;
        // Each key moves one step, so from 3 two presses of Up give 3, 2, 1.
        QTest::newRow("main: Up twice")
            << "main" << main << false << 3 << Keys{Qt::Key_Up, Qt::Key_Up} << 1;
        // Left, Escape and X leave the entry at 2, and the main menu does not take Escape (see
        // escape).
        QTest::newRow("main: other keys do nothing")
            << "main" << main << false << 2 << Keys{Qt::Key_Left, Qt::Key_Escape, Qt::Key_X} << 2;
        const States split{GuiMainMenu, GuiSplitscreenMenu};
        // Five entries, 0 to 4, wrapping at both ends.
        QTest::newRow("splitscreen: Up from 0 to Back")
            << "splitscreen" << split << false << 0 << Keys{Qt::Key_Up} << 4;
        QTest::newRow("splitscreen: Down from Back to 0")
            << "splitscreen" << split << false << 4 << Keys{Qt::Key_Down} << 0;
        const States multi{GuiMainMenu, GuiMultiplayerMenu};
        // Four entries, 0 to 3.
        QTest::newRow("multiplayer: Up from 0 to Back")
            << "multiplayer" << multi << false << 0 << Keys{Qt::Key_W} << 3;
        QTest::newRow("multiplayer: Down from Back to 0")
            << "multiplayer" << multi << false << 3 << Keys{Qt::Key_S} << 0;
        const States game{GuiGame, GuiGameMenu};
        const States lobby{GuiLobby, GuiGameMenu};
        // The in-game menu has six entries, 0 to 5; entry 1 is passed over in both directions
        // unless the player hosts a game that is running, as GuiGame is in the stack but GuiLobby
        // is not.
        QTest::newRow("game, guest: Down skips Restart")
            << "game" << game << false << 0 << Keys{Qt::Key_Down} << 2;
        QTest::newRow("game, guest: Up skips Restart")
            << "game" << game << false << 2 << Keys{Qt::Key_Up} << 0;
        QTest::newRow("game, host: Restart can be chosen")
            << "game" << game << true << 0 << Keys{Qt::Key_Down} << 1;
        QTest::newRow("lobby, host: Restart is skipped")
            << "game" << lobby << true << 2 << Keys{Qt::Key_Up} << 0;
        QTest::newRow("game: Up from 0 to Exit program")
            << "game" << game << false << 0 << Keys{Qt::Key_Up} << 5;
        QTest::newRow("game: Down from Exit program to 0")
            << "game" << game << false << 5 << Keys{Qt::Key_Down} << 0;
        const States table{GuiMainMenu, GuiHighscore};
        // The highscore screen has three entries, 0 to 2, and Back is 0.
        QTest::newRow("highscore: Up from Back to the next page")
            << "highscore" << table << false << 0 << Keys{Qt::Key_Up} << 2;
        QTest::newRow("highscore: Down from the next page to Back")
            << "highscore" << table << false << 2 << Keys{Qt::Key_Down} << 0;
    }
    // Replays the keys on the chosen screen, then checks that the shared entry moved as expected
    // and that no state was pushed or popped.
    void navigation()
    {
        QFETCH(QString, menu);
        QFETCH(States, states);
        QFETCH(bool, host);
        QFETCH(int, from);
        QFETCH(Keys, keys);
        QFETCH(int, to);
        Menus menus(states);
        menus.frame.host = host;
        menus.frame.entry = from;
        for (int key : keys)
            menus.screen(menu)->keyPressed(key);
        QCOMPARE(menus.frame.entry, to);
        QCOMPARE(menus.frame.states, states);
    }

    // Each row has the entry chosen, the calls the fake frame records, in order, and the signals
    // the screen emits, with their arguments joined by commas.
    void entries_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("frameCalls");
        QTest::addColumn<QStringList>("emitted");
        const States main{GuiMainMenu};
        // The second field of menuMainHost is the port taken from the frame's host form, 27403
        // here; the third differs between this entry and Local (1 and 2), and localGameValues
        // shows the sixth following frame.statsSP.
        QTest::newRow("Singleplayer")
            << "main" << main << false << 0 << QStringList{"push 22 keep"}
            << QStringList{"menuMainHost(,27403,1,true,false,false,true,)"};
        QTest::newRow("Multiplayer")
            << "main" << main << false << 1 << QStringList{"push 3"} << QStringList{};
        QTest::newRow("Splitscreen")
            << "main" << main << false << 2 << QStringList{"push 2"} << QStringList{};
        QTest::newRow("Highscore")
            << "main" << main << false << 3 << QStringList{"push 9"} << QStringList{};
        // Options saves the options before it pushes, and the order of the log is compared
        // exactly.
        QTest::newRow("Options") << "main" << main << false << 4
                                 << QStringList{"save options", "push 10"} << QStringList{};
        // Exit program calls nothing on the frame and only emits menuMainClose.
        QTest::newRow("Exit program")
            << "main" << main << false << 5 << QStringList{} << QStringList{"menuMainClose()"};
        // About replaces the base of the stack rather than pushing; aboutStartsCredits checks the
        // stack that results.
        QTest::newRow("About") << "main" << main << false << 6 << QStringList{"base 21"}
                               << QStringList{};

        const States split{GuiMainMenu, GuiSplitscreenMenu};
        QTest::newRow("Local") << "splitscreen" << split << false << 0
                               << QStringList{"push 22 keep"}
                               << QStringList{"menuMainHost(,27403,2,true,true,false,true,)"};
        // The host form is saved before its state is pushed.
        QTest::newRow("Network (host)") << "splitscreen" << split << false << 1
                                        << QStringList{"save host form", "push 4"} << QStringList{};
        // Joining by the server list clears the list, pushes its state and emits getServerlist.
        QTest::newRow("Network (join via serverlist)")
            << "splitscreen" << split << false << 2 << QStringList{"clear serverlist", "push 5"}
            << QStringList{"getServerlist()"};
        QTest::newRow("Network (join direct)")
            << "splitscreen" << split << false << 3 << QStringList{"save join address", "push 6"}
            << QStringList{};
        QTest::newRow("splitscreen Back")
            << "splitscreen" << split << false << 4 << QStringList{"back"} << QStringList{};

        const States multi{GuiMainMenu, GuiMultiplayerMenu};
        QTest::newRow("Host") << "multiplayer" << multi << false << 0
                              << QStringList{"save host form", "push 4"} << QStringList{};
        QTest::newRow("Join (serverlist)")
            << "multiplayer" << multi << false << 1 << QStringList{"clear serverlist", "push 5"}
            << QStringList{"getServerlist()"};
        QTest::newRow("Join (direct)")
            << "multiplayer" << multi << false << 2 << QStringList{"save join address", "push 6"}
            << QStringList{};
        QTest::newRow("multiplayer Back")
            << "multiplayer" << multi << false << 3 << QStringList{"back"} << QStringList{};

        const States game{GuiGame, GuiGameMenu};
        const States lobby{GuiLobby, GuiGameMenu};
        // Continue game stops the pause sign's blinking, pops the menu and emits
        // setMenuOpen(false).
        QTest::newRow("Continue game")
            << "game" << game << false << 0 << QStringList{"stop blink", "back"}
            << QStringList{"setMenuOpen(false)"};
        // Restart pops the menu and emits menuGameRestart only for the host of a running game.
        QTest::newRow("Restart game, host of a running game")
            << "game" << game << true << 1 << QStringList{"back"}
            << QStringList{"menuGameRestart()"};
        // For a guest, and for a host in the lobby, Return on Restart records nothing and emits
        // nothing, because the entry is disabled.
        QTest::newRow("Restart game, guest")
            << "game" << game << false << 1 << QStringList{} << QStringList{};
        QTest::newRow("Restart game, host in the lobby")
            << "game" << lobby << true << 1 << QStringList{} << QStringList{};
        QTest::newRow("Exit game") << "game" << game << false << 2 << QStringList{"back"}
                                   << QStringList{"menuGameDisconnect()"};
        QTest::newRow("in-game Highscore")
            << "game" << game << false << 3 << QStringList{"push 9"} << QStringList{};
        // This row uses the lobby stack; Options acts the same over a lobby as over a game.
        QTest::newRow("in-game Options") << "game" << lobby << false << 4
                                         << QStringList{"save options", "push 10"} << QStringList{};
        QTest::newRow("in-game Exit program") << "game" << game << false << 5 << QStringList{"back"}
                                              << QStringList{"menuGameClose()"};

        const States table{GuiMainMenu, GuiHighscore};
        QTest::newRow("highscore Back")
            << "highscore" << table << false << 0 << QStringList{"back"} << QStringList{};
    }
    // Activates one entry with Return and compares the fake frame's log and the signals against
    // the row.
    void entries()
    {
        QFETCH(QString, menu);
        QFETCH(States, states);
        QFETCH(bool, host);
        QFETCH(int, entry);
        QFETCH(QStringList, frameCalls);
        QFETCH(QStringList, emitted);
        Menus menus(states);
        menus.frame.host = host;
        MenuScreen *screen = menus.screen(menu);
        // The log is attached before the key press, so it catches only the signals the key causes.
        SignalLog log(screen);
        // Return chooses the current entry as a click does.
        menus.frame.entry = entry;
        screen->keyPressed(Qt::Key_Return);
        QCOMPARE(menus.frame.log, frameCalls);
        QCOMPARE(log.emitted(), emitted);
    }

    // The local games take the port of the host form and the ranked option.
    void localGameValues_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("ranked");
        QTest::addColumn<QString>("signal");
        // With statsSP set, the sixth field of menuMainHost becomes true.
        QTest::newRow("ranked") << "28000" << true
                                << "menuMainHost(,28000,1,true,false,true,true,)";
        // No game on a port the system would choose, or on none at all.
        QTest::newRow("port not a number") << "12a" << false << "";
        QTest::newRow("port 0") << "0" << false << "";
        QTest::newRow("port past 65535") << "65536" << false << "";
        // 65535, the highest port of 16 bits, is the largest accepted; 65536 one above it is
        // refused.
        QTest::newRow("port 65535")
            << "65535" << false << "menuMainHost(,65535,1,true,false,false,true,)";
    }
    // Calls activate(0, false) on the main menu directly, which is the Singleplayer entry.
    void localGameValues()
    {
        QFETCH(QString, port);
        QFETCH(bool, ranked);
        QFETCH(QString, signal);
        Menus menus({GuiMainMenu});
        menus.frame.port = port;
        menus.frame.statsSP = ranked;
        SignalLog log(&menus.main);
        menus.main.activate(0, false);
        // An empty signal marks a refused port: nothing is emitted, the frame logs only the
        // bad-port error and no state is pushed.
        if (signal.isEmpty()) {
            QCOMPARE(log.emitted(), QStringList{});
            QCOMPARE(menus.frame.log, QStringList{"error " + FormValues::badPortMessage()});
            QCOMPARE(menus.frame.states, States{GuiMainMenu});
        } else {
            QCOMPARE(log.emitted(), QStringList{signal});
        }
    }

    // taken is what keyPressed returns for Escape.
    void escape_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("frameCalls");
        QTest::addColumn<QStringList>("emitted");
        // The main menu returns false for Escape and records nothing.
        QTest::newRow("main menu: nothing")
            << "main" << States{GuiMainMenu} << false << QStringList{} << QStringList{};
        QTest::newRow("splitscreen: back")
            << "splitscreen" << States{GuiMainMenu, GuiSplitscreenMenu} << true
            << QStringList{"back"} << QStringList{};
        QTest::newRow("multiplayer: back")
            << "multiplayer" << States{GuiMainMenu, GuiMultiplayerMenu} << true
            << QStringList{"back"} << QStringList{};
        // Escape in the in-game menu does what Continue game does, even over the lobby.
        QTest::newRow("in-game: as Continue game")
            << "game" << States{GuiLobby, GuiGameMenu} << true << QStringList{"stop blink", "back"}
            << QStringList{"setMenuOpen(false)"};
        // On the highscore screen Escape only pops one state, the highscore itself.
        QTest::newRow("highscore: back")
            << "highscore" << States{GuiGame, GuiGameMenu, GuiHighscore} << true
            << QStringList{"back"} << QStringList{};
    }
    void escape()
    {
        QFETCH(QString, menu);
        QFETCH(States, states);
        QFETCH(bool, taken);
        QFETCH(QStringList, frameCalls);
        QFETCH(QStringList, emitted);
        Menus menus(states);
        // Entry 2 is Exit game in the in-game menu, yet Escape still continues the game, which
        // shows that Escape does not depend on the current entry.
        menus.frame.entry = 2;
        MenuScreen *screen = menus.screen(menu);
        SignalLog log(screen);
        QCOMPARE(screen->keyPressed(Qt::Key_Escape), taken);
        QCOMPARE(menus.frame.log, frameCalls);
        QCOMPARE(log.emitted(), emitted);
    }

    // Rows give the menu, frame.players and the page the highscore opens on: 1 from the main menu,
    // the number of players from the in-game menu, but at least 1 and at most 4.
    void highscorePageFromMenus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("page");
        QTest::newRow("main menu: page 1") << "main" << 3 << 1;
        QTest::newRow("three players") << "game" << 3 << 3;
        // No players still opens page 1.
        QTest::newRow("empty player list") << "game" << 0 << 1;
        // Two splitscreen clients and more: never past the last page.
        QTest::newRow("more players than pages") << "game" << 6 << 4;
    }
    // The page is set to 2 first, so each row shows that choosing Highscore sets the page and does
    // not keep the old one.
    void highscorePageFromMenus()
    {
        QFETCH(QString, menu);
        QFETCH(int, players);
        QFETCH(int, page);
        Menus menus(menu == QLatin1String("main") ? States{GuiMainMenu}
                                                  : States{GuiGame, GuiGameMenu});
        menus.frame.players = players;
        menus.highscore.setPage(2);
        // Entry 3 is Highscore in both the main menu and the in-game menu.
        menus.screen(menu)->activate(3, false);
        QCOMPARE(menus.highscore.page(), page);
        QCOMPARE(menus.frame.topState(), GuiHighscore);
        // Opening the highscore also resets the current entry to 0, its Back.
        QCOMPARE(menus.frame.entry, 0);
    }

    // About leaves only GuiCredits in the stack, rewinds the intro sequence to frame 0 and starts
    // the frame's video.
    void aboutStartsCredits()
    {
        Menus menus({GuiMainMenu});
        menus.main.activate(6, false);
        QCOMPARE(menus.frame.states, States{GuiCredits});
        QCOMPARE(menus.video.introFrame(), 0);
        QVERIFY(menus.frame.video.isActive());
    }

    // Seven rectangles, registered once; About sits in the bottom-right corner.
    void mainMenuLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("aboutCorner");
        // The corner is the size minus 5 px at 640x480 and minus 10 px at 1280x1024, where the
        // style's scale is 2.
        QTest::newRow("640x480") << QSize(640, 480) << QPoint(635, 475);
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(1270, 1014);
    }
    // Entry 6 is made current so that About is drawn in the current colour and entry 0 in the
    // normal one.
    void mainMenuLayout()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, aboutCorner);
        Menus menus({GuiMainMenu}, size);
        menus.frame.entry = 6;
        const QImage image = menus.paint(menus.main);
        const EntryRects &rects = menus.frame.rects;
        QCOMPARE(rects.size(), 7);
        // The rectangles are registered in entry order, 0 to 6.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(rects.all().at(i).entry, i);
        const QRect about = rects.rectOf(6);
        // topLeft plus the size is one past the bottom-right pixel, unlike QRect::bottomRight, so
        // 640x480 gives (635, 475).
        QCOMPARE(about.topLeft() + QPoint(about.width(), about.height()), aboutCorner);
        QCOMPARE(inkColour(image, about), Palette::entryCurrent);
        QCOMPARE(inkColour(image, rects.rectOf(0)), Palette::entryNormal);
        // Entries are centred and laid out as a list of six, 1.5 lines apart.
        const int lineHeight = QFontMetrics(menus.frame.style.fontMenuLarge)
                                   .boundingRect(MainMenu::entries().first())
                                   .height();
        // Only the first six entries form the list; About is placed on its own in the corner.
        const QList<int> tops = Overlay::menuTops(6, lineHeight, size.height(), false);
        for (int i = 0; i < 6; ++i) {
            const QRect rect = rects.rectOf(i);
            QCOMPARE(rect.top(), tops.at(i));
            // Centring uses integer halves: with a width of 640 and a rectangle 101 px wide, left
            // = 320 - 50 = 270.
            QCOMPARE(rect.left(), size.width() / 2 - rect.width() / 2);
        }
        // A second paint registers nothing more.
        menus.paint(menus.main);
        QCOMPARE(rects.size(), 7);
    }

    // Paints first, since the rectangles the mouse is tested against exist only after a paint.
    void mouse()
    {
        Menus menus({GuiMainMenu});
        menus.paint(menus.main);
        const QPoint onMultiplayer = menus.frame.rects.rectOf(1).center();
        // Moving over a rectangle makes its entry current and returns true.
        QVERIFY(menus.main.mouseMoved(onMultiplayer));
        QCOMPARE(menus.frame.entry, 1);
        // Off every rectangle, the move returns false and the current entry stays 1.
        QVERIFY(!menus.main.mouseMoved(QPoint(2, 2)));
        QCOMPARE(menus.frame.entry, 1);
        // A press off every rectangle returns false and records nothing.
        QVERIFY(!menus.main.mousePressed(QPoint(2, 2), Qt::LeftButton));
        QVERIFY(menus.frame.log.isEmpty());
        // A right click chooses as a left click does.
        QVERIFY(menus.main.mousePressed(menus.frame.rects.rectOf(2).center(), Qt::RightButton));
        // Entry 2 is Splitscreen, which logs the same push as choosing it with Return.
        QCOMPARE(menus.frame.log, QStringList{"push 2"});
    }

    // A guest's "Restart game" is grey and has no rectangle; under the chat
    // input every entry is grey and none is registered.
    void gameMenuDisabled_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("host");
        QTest::addColumn<QList<int>>("registered");
        // A guest and a host in the lobby register every entry except 1.
        QTest::newRow("guest") << States{GuiGame, GuiGameMenu} << false
                               << QList<int>{0, 2, 3, 4, 5};
        QTest::newRow("host in the lobby")
            << States{GuiLobby, GuiGameMenu} << true << QList<int>{0, 2, 3, 4, 5};
        QTest::newRow("host of a running game")
            << States{GuiGame, GuiGameMenu} << true << QList<int>{0, 1, 2, 3, 4, 5};
        // With GuiChat above the in-game menu, no rectangle is registered at all.
        QTest::newRow("under the chat input")
            << States{GuiGame, GuiGameMenu, GuiChat} << true << QList<int>{};
    }
    // Entry 1 is current, so Restart is drawn in the current colour when enabled and grey, in
    // spite of being current, when disabled.
    void gameMenuDisabled()
    {
        QFETCH(States, states);
        QFETCH(bool, host);
        QFETCH(QList<int>, registered);
        Menus menus(states);
        menus.frame.host = host;
        menus.frame.entry = 1;
        const QImage image = menus.paint(menus.game);
        QList<int> entries;
        for (const EntryRects::Entry &e : menus.frame.rects.all())
            entries << e.entry;
        QCOMPARE(entries, registered);
        // Entry 1 lies between entries 0 and 2, which every variant draws at the same place.
        Menus reference({GuiGame, GuiGameMenu});
        // As host of a running game, the reference registers all six entries, so its rectangle 1
        // can be sampled in an image that registered none.
        reference.frame.host = true;
        reference.paint(reference.game);
        const QColor restart = inkColour(image, reference.frame.rects.rectOf(1));
        QCOMPARE(restart, registered.contains(1) ? Palette::entryCurrent : Palette::disabled);
        // Under the chat input, entry 0 is grey as well.
        if (registered.isEmpty())
            QCOMPARE(inkColour(image, reference.frame.rects.rectOf(0)), Palette::disabled);
    }

    // The states these screens draw; the others belong to other screens.
    void screensByState()
    {
        Menus menus({GuiMainMenu});
        // The intro, the credits and the highscore each have one screen of their own.
        QCOMPARE(menus.screens.screenFor(GuiIntro), &menus.screens.intro);
        QCOMPARE(menus.screens.screenFor(GuiCredits), &menus.screens.credits);
        QCOMPARE(menus.screens.screenFor(GuiHighscore), &menus.screens.highscore);
        // A form is also the screen of the states that edit its fields.
        for (const GuiState form : {GuiHostMenu, GuiHostName, GuiHostPassword, GuiHostPort})
            QCOMPARE(menus.screens.screenFor(form), &menus.screens.hostForm);
        // Serverlist, join address and password each map to their own screen; GuiPlayerName2 maps
        // to the options screen.
        QCOMPARE(menus.screens.screenFor(GuiServerlist), &menus.screens.serverBrowser);
        QCOMPARE(menus.screens.screenFor(GuiJoinAddress), &menus.screens.joinForm);
        QCOMPARE(menus.screens.screenFor(GuiPassword), &menus.screens.passwordPrompt);
        QCOMPARE(menus.screens.screenFor(GuiPlayerName2), &menus.screens.options);
        // These states return null.
        for (const GuiState other : {GuiChat, GuiLobby, GuiGame, GuiMessage, GuiUnchanged})
            QVERIFY(!menus.screens.screenFor(other));
    }

    // The splitscreen menu registers its five rectangles, draws its title in the top 60 px and
    // spaces its entries wide, 2 lines apart, against the main menu's 1.5.
    void subMenuTitles()
    {
        Menus menus({GuiMainMenu, GuiSplitscreenMenu});
        const QImage image = menus.paint(menus.splitscreen);
        QCOMPARE(menus.frame.rects.size(), 5);
        // The title at the top, in the title grey; wide spacing: 2 lines per entry.
        QCOMPARE(inkColour(image, QRect(0, 0, 640, 60)), Palette::title);
        // The line height comes from fontMenu, not from the main menu's fontMenuLarge.
        const int lineHeight = QFontMetrics(menus.frame.style.fontMenu)
                                   .boundingRect(SplitscreenMenu::entries().first())
                                   .height();
        QCOMPARE(menus.frame.rects.rectOf(1).top() - menus.frame.rects.rectOf(0).top(),
                 2 * lineHeight);
    }

private:
    // Created with the test object and removed, with highscore.dat in it, when the object is
    // destroyed.
    QTemporaryDir dir;
};

// QTEST_MAIN provides main(); the moc file is included because a Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
