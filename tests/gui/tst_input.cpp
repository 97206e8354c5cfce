// Key and mouse events into the widget: tables of key sequences against the
// state stack, the current entry and the signals for every menu and form,
// the text fields, and the pointer (hover, click, right click backwards, a
// click beside an edited field, the lobby's kick rows).

#include "InputRig.h"
#include "menus/SignalLog.h"

#include "gui/GLWidget.h"
#include "model/GamePlayer.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace KeySupport;
using namespace InputRig;

// Qt Test case for keyboard and pointer input. Each private slot is one test, and each `_data`
// slot fills the rows of the test of the same name. The `dir` member lives as long as the object,
// so every test runs with the temporary directory as the current directory.
class TestInput : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test. Every relative file the widget reads or writes then lands in
    // `dir`, which is removed when the test object goes away.
    void initTestCase()
    {
        // The highscore entries read highscore.dat; nothing of the user's.
        QVERIFY(dir.isValid());
        // The returned bool is not checked; the isValid check above is the only guard.
        QDir::setCurrent(dir.path());
    }

    // Every menu and form through the widget's key handler.
    void menuKeys_data()
    {
        // The columns are: the stack to start from, the widget's host flag, the current entry
        // before the keys, the keys, the expected stack, the expected entry after them, and the
        // signals the log should hold, in order.
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("from");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<States>("after");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("emitted");
        // The shared empty list, for rows that expect no signal at all.
        const QStringList none;

        QTest::newRow("intro: Escape skips to the main menu")
            << States{GuiIntro} << false << 0 << key(Qt::Key_Escape) << States{GuiMainMenu} << 0
            << none;
        QTest::newRow("credits: Enter ends them")
            << States{GuiCredits} << false << 0 << key(Qt::Key_Enter) << States{GuiMainMenu} << 0
            << none;

        const States main{GuiMainMenu};
        // Seven Downs from 0 arrive at 0 again, so key navigation treats the main menu as seven
        // entries, 0 to 6, with wrap-around.
        QTest::newRow("main: seven Downs go round")
            << main << false << 0 << times(7, key(Qt::Key_Down)) << main << 0 << none;
        // W acts as Up, as S acts as Down in later rows. Up from 0 wraps to the last entry, 6.
        QTest::newRow("main: Up from Singleplayer to About")
            << main << false << 0 << key(Qt::Key_W) << main << 6 << none;
        // The two held presses are joined with `+` into one sequence. The row expects neither to
        // move the entry off 2.
        QTest::newRow("main: held Down does not move")
            << main << false << 2 << held(Qt::Key_Down) + held(Qt::Key_S) << main << 2 << none;
        QTest::newRow("main: Escape does nothing")
            << main << false << 3 << key(Qt::Key_Escape) << main << 3 << none;
        // Activating Singleplayer pushes a message screen on the main menu, keeps entry 0 and
        // emits one host request built from fixed values.
        QTest::newRow("main: Singleplayer")
            << main << false << 0 << key(Qt::Key_Return) << States{GuiMainMenu, GuiMessage} << 0
            << QStringList{"menuMainHost(,27403,1,true,false,true,true,)"};
        QTest::newRow("main: Multiplayer")
            << main << false << 0 << key(Qt::Key_S) + key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu} << 0 << none;
        // Entry 5 only emits the close signal; the stack and entry are left as they were.
        QTest::newRow("main: Exit program") << main << false << 5 << key(Qt::Key_Enter) << main << 5
                                            << QStringList{"menuMainClose()"};

        const States split{GuiMainMenu, GuiSplitscreenMenu};
        // Up from 0 wraps to 4, so the splitscreen menu has five entries for key navigation.
        QTest::newRow("splitscreen: Up from 0 to Back")
            << split << false << 0 << key(Qt::Key_Up) << split << 4 << none;
        // Leaving by Escape resets the entry to 0. The main menu does not come back on entry 2,
        // the entry that opens splitscreen (see the keypad Enter row below).
        QTest::newRow("splitscreen: Escape")
            << split << false << 3 << key(Qt::Key_Escape) << main << 0 << none;
        QTest::newRow("splitscreen: Local")
            << split << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiSplitscreenMenu, GuiMessage} << 0
            << QStringList{"menuMainHost(,27403,2,true,true,true,true,)"};

        // The stack after Multiplayer is activated from the main menu. Rows below start here or
        // expect to return here.
        const States multi{GuiMainMenu, GuiMultiplayerMenu};
        QTest::newRow("multiplayer: Host opens the form")
            << multi << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu} << 0 << none;
        // Opening the server list emits a request for servers and puts the entry on 9, the Name
        // entry the browser rows start from.
        QTest::newRow("multiplayer: serverlist")
            << multi << false << 1 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist} << 9
            << QStringList{"getServerlist()"};

        // The host form as opened from the multiplayer route. The rows below name its entries: 0
        // Name, 2 and 4 around the password field at 3, 5 Port, 6 Host, 7 Back.
        const States hostForm{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        // While the password option is off, entry 3 is passed over in both directions: 2 goes to 4
        // here and 4 goes to 2 in the next row.
        QTest::newRow("host: Down skips the password field while it is off")
            << hostForm << false << 2 << key(Qt::Key_Down) << hostForm << 4 << none;
        QTest::newRow("host: Up skips it the other way")
            << hostForm << false << 4 << key(Qt::Key_Up) << hostForm << 2 << none;
        // S on the last entry, 7, wraps to Name at 0.
        QTest::newRow("host: wrap from Back to Name")
            << hostForm << false << 7 << key(Qt::Key_S) << hostForm << 0 << none;
        QTest::newRow("host: Escape")
            << hostForm << false << 4 << key(Qt::Key_Escape) << multi << 0 << none;
        // Host pushes a message screen but keeps entry 6 under it. The emitted arguments are the
        // form's starting values.
        QTest::newRow("host: Host")
            << hostForm << false << 6 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiMessage} << 6
            << QStringList{"menuMainHost(Server,27403,4,false,false,true,false,P)"};
        // Return on the Name entry pushes its own edit state on top of the form rather than
        // changing the entry.
        QTest::newRow("host: Name starts editing")
            << hostForm << false << 0 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName} << 0 << none;
        // Return opens the port for editing. Five Backspaces clear the five-character default
        // "27403", the new digits are typed, and Return commits. The form is back on top, still on
        // entry 5.
        QTest::newRow("host: edit the port and keep the entry")
            << hostForm << false << 5
            << key(Qt::Key_Return) + times(5, key(Qt::Key_Backspace)) + typed("8080") +
                   key(Qt::Key_Return)
            << hostForm << 5 << none;

        // The server browser stack. Its rows use entry 9 as Name and 3 to 5 as the controls above
        // it.
        const States browser{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist};
        // With no rows to step into, Down from Name wraps straight to entry 0.
        QTest::newRow("browser: Down from Name while probing, no rows")
            << browser << false << 9 << key(Qt::Key_Down) << browser << 0 << none;
        // With only one page, Up from Name lands on 5, the entry right above it in this layout.
        QTest::newRow("browser: Up from Name, single page")
            << browser << false << 9 << key(Qt::Key_W) << browser << 5 << none;
        QTest::newRow("browser: Update") << browser << false << 4 << key(Qt::Key_Return) << browser
                                         << 4 << QStringList{"getServerlist()"};
        // Activating a filter entry emits the chosen filter value and leaves the stack and entry
        // unchanged.
        QTest::newRow("browser: a filter") << browser << false << 3 << key(Qt::Key_Return)
                                           << browser << 3 << QStringList{"setLastFilter(32)"};
        QTest::newRow("browser: Escape")
            << browser << false << 0 << key(Qt::Key_Escape) << multi << 0 << none;

        const States join{GuiMainMenu, GuiSplitscreenMenu, GuiJoinMenu};
        // Right moves sideways between the buttons, here from Connect at 1 to Back at 2.
        QTest::newRow("join: Right from Connect to Back")
            << join << false << 1 << key(Qt::Key_Right) << join << 2 << none;
        QTest::newRow("join: Connect")
            << join << false << 1 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiSplitscreenMenu, GuiJoinMenu, GuiMessage} << 1
            << QStringList{"menuMainJoin(true,...,true,)"};
        QTest::newRow("join: Escape")
            << join << false << 2 << key(Qt::Key_Escape) << split << 0 << none;

        // Password prompt stacked over the join form. Its rows use entry 0 as the field, 1 as
        // Connect and 2 as Back.
        const States prompt{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu, GuiPasswordMenu};
        // Back pops only the prompt. The join form below is expected on entry 2, the same number
        // the prompt was on.
        QTest::newRow("prompt: Back keeps the entry of the form below")
            << prompt << false << 2 << key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu} << 2 << none;
        // Return opens the password field, "pw" is typed, and Return commits, which brings the
        // prompt back on entry 0. Down moves to Connect at 1, where Return emits the join with the
        // typed password and pushes a message screen.
        QTest::newRow("prompt: Connect with the typed password")
            << prompt << false << 0
            << key(Qt::Key_Return) + typed("pw") + key(Qt::Key_Return) + key(Qt::Key_Down) +
                   key(Qt::Key_Return)
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu, GuiPasswordMenu, GuiMessage}
            << 1 << QStringList{"menuMainJoin(false,USEOLDONE,true,Ppw)"};

        const States gameMenu{GuiGame, GuiGameMenu};
        // For a guest, Restart (entry 1) cannot be reached, so Down from 0 goes straight to 2. The
        // next row shows the host stopping on it.
        QTest::newRow("in-game, guest: Down skips Restart")
            << gameMenu << false << 0 << key(Qt::Key_Down) << gameMenu << 2 << none;
        QTest::newRow("in-game, host: Restart reachable")
            << gameMenu << true << 0 << key(Qt::Key_S) << gameMenu << 1 << none;
        // Escape closes the in-game menu from any entry, resets the entry to 0 and reports that
        // the menu is closed.
        QTest::newRow("in-game: Escape continues")
            << gameMenu << false << 3 << key(Qt::Key_Escape) << States{GuiGame} << 0
            << QStringList{"setMenuOpen(false)"};
        // Return on Restart, reached here by setting the entry directly, emits nothing and keeps
        // the menu for a guest.
        QTest::newRow("in-game, guest: Restart does nothing")
            << gameMenu << false << 1 << key(Qt::Key_Return) << gameMenu << 1 << none;

        const States highscore{GuiMainMenu, GuiHighscore};
        // One page back and two forward. The pages move but the entry stays 0.
        QTest::newRow("highscore: Left and Right turn pages")
            << highscore << false << 0 << key(Qt::Key_Left) + key(Qt::Key_D) + key(Qt::Key_D)
            << highscore << 0 << none;
        QTest::newRow("highscore: Escape")
            << highscore << false << 1 << key(Qt::Key_Escape) << main << 0 << none;

        const States options{GuiMainMenu, GuiOptions};
        const States optionsInGame{GuiGame, GuiGameMenu, GuiOptions};
        // Up from 0 wraps to 12, so the options form has thirteen entries, with Back last.
        QTest::newRow("options: Up from the first to Back")
            << options << false << 0 << key(Qt::Key_Up) << options << 12 << none;
        // Over a running game, Down from 9 skips entry 10, the ranked local games option, and
        // lands on 11.
        QTest::newRow("options: Down skips ranked local games in a game")
            << optionsInGame << false << 9 << key(Qt::Key_Down) << optionsInGame << 11 << none;
        QTest::newRow("options: Left and Right between Save and Back")
            << options << false << 11 << key(Qt::Key_Right) << options << 12 << none;
        // Save closes the options back to the main menu on entry 0. It emits the form's values as
        // they stand, starting with the player names.
        QTest::newRow("options: Save")
            << options << false << 11 << key(Qt::Key_Return) << main << 0
            << QStringList{"setOptions(Ann,Player2,false,1,true,false,false,0,0,2,true,true,"
                           "true,false)"};
        QTest::newRow("options: Escape")
            << optionsInGame << false << 4 << key(Qt::Key_Escape) << gameMenu << 0 << none;

        // Escape on a message screen only emits the abort. The row expects the stack left exactly
        // as it was.
        QTest::newRow("message screen: Escape aborts")
            << States{GuiMainMenu, GuiMessage} << false << 0 << key(Qt::Key_Escape)
            << States{GuiMainMenu, GuiMessage} << 0 << QStringList{"abortAction()"};
        // Return with Alt emits the fullscreen toggle instead of activating entry 2. Entry and
        // stack stay as they were.
        QTest::newRow("Alt+Return toggles fullscreen")
            << main << false << 2 << key(Qt::Key_Return, Qt::AltModifier) << main << 2
            << QStringList{"toggleFullscreen()"};
        // The keypad's Enter with Alt is only Enter: it chooses the entry.
        QTest::newRow("Alt+Enter of the keypad does not")
            << main << false << 2 << key(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier)
            << split << 0 << none;
    }
    // Each row's setup is applied directly to the widget's fields. The SignalLog is attached only
    // after the setup, so signals from setStates never reach the compared list.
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
        // The host flag is set before the stack, for rows like the in-game menu whose entries
        // depend on it.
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
        // Multiplayer counts run from 1 to 4 and start at 4, so Right from 4 wraps round to 1.
        QTest::newRow("multiplayer: Right from 4 to 1")
            << GuiMultiplayerMenu << key(Qt::Key_Right) << 1;
        QTest::newRow("multiplayer: Left from 4 to 3") << GuiMultiplayerMenu << key(Qt::Key_A) << 3;
        // On the splitscreen route the lowest count is 2. D moves Right, from 4 round to 2.
        QTest::newRow("splitscreen: Right from 4 to 2")
            << GuiSplitscreenMenu << key(Qt::Key_D) << 2;
        // D takes 4 to 2, then Left from the minimum 2 wraps back to 4.
        QTest::newRow("splitscreen: Left from 2 to 4")
            << GuiSplitscreenMenu << key(Qt::Key_D) + key(Qt::Key_Left) << 4;
    }
    // The host form is reached by its real menu entry, so the route decides the form's range. It
    // is entry 0 on the multiplayer menu and entry 1 on splitscreen.
    void hostFormValueKeys()
    {
        QFETCH(GuiState, route);
        QFETCH(Keys, keys);
        QFETCH(int, maxPlayers);
        Rig rig;
        rig.setStates({GuiMainMenu, route});
        rig.widget->activateMenuEntry(route == GuiMultiplayerMenu ? 0 : 1, false);
        QCOMPARE(rig.widget->stack.top(), GuiHostMenu);
        // Entry 4 is the player-count entry on the host form.
        rig.widget->currentEntry = 4;
        rig.send(keys);
        QCOMPARE(rig.widget->formMaxPlayers, maxPlayers);
    }

    // The fields through the widget: typing, Escape and Return, the blink timer.
    void textFields_data()
    {
        // The columns are the stack and entry to start on, the keys, the name of the widget string
        // to check, its expected value, and whether the blink timer should be running.
        QTest::addColumn<States>("states");
        QTest::addColumn<int>("entry");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("blinking");
        const States host{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        // The field is opened, " two" is appended, then Escape leaves it with the value it had on
        // opening.
        QTest::newRow("server name: Escape restores")
            << host << 0 << key(Qt::Key_Return) + typed(" two") + key(Qt::Key_Escape)
            << "serverName"
            << "Server" << false;
        QTest::newRow("server name: Return keeps")
            << host << 0 << key(Qt::Key_Return) + typed(" two") + key(Qt::Key_Return)
            << "serverName"
            << "Server two" << false;
        // From "27403", two Backspaces leave "274". Typing "x1" drops the letter and appends the
        // digit, and Return keeps "2741".
        QTest::newRow("port: only digits, Return keeps")
            << host << 5
            << key(Qt::Key_Return) + times(2, key(Qt::Key_Backspace)) + typed("x1") +
                   key(Qt::Key_Return)
            << "port"
            << "2741" << false;
        // Five held Backspaces empty the port, and typing "0" leaves only "0". On Return the row
        // expects the previous "27403" back, so a lone zero counts as no port.
        QTest::newRow("port: held Backspace deletes, no port brings the old back")
            << host << 5
            << key(Qt::Key_Return) + times(5, held(Qt::Key_Backspace)) + typed("0") +
                   key(Qt::Key_Return)
            << "port"
            << "27403" << false;
        // The join address starts empty. The space in "a b" is not accepted, which leaves "ab".
        QTest::newRow("address: the unsaved ... starts empty")
            << States{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu} << 0
            << key(Qt::Key_Return) + typed("a b") + key(Qt::Key_Return) << "address"
            << "ab" << false;
        // Ctrl+A does not replace the name "Ann"; the x is appended to it. With a game underneath,
        // the row expects the blink timer running after the edit.
        QTest::newRow("name over the game: blink timer goes on")
            << States{GuiGame, GuiGameMenu, GuiOptions} << 0
            << key(Qt::Key_Return) + ctrl(Qt::Key_A) + typed("x") + key(Qt::Key_Return) << "name1"
            << "Annx" << true;
        // The name field takes T as an ordinary letter here, even over the lobby.
        QTest::newRow("T in a name field is typed; the pause sign over the lobby blinks on")
            << States{GuiLobby, GuiGameMenu, GuiOptions} << 0
            << key(Qt::Key_Return) + typed("t") + key(Qt::Key_Return) << "name1"
            << "Annt" << true;
    }
    // Checks a field's value after editing, that the widget is back on the form and entry it
    // started from, and whether the blink timer is running.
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
        // Unlocked so that no row's presses are dropped. droppedPresses shows that a lobby base
        // locks them.
        w.unlockKeys();
        w.currentEntry = entry;
        rig.send(keys);
        // Maps each row's field name to the widget string it names. Each name used by a row must
        // be listed here, or value() returns a null pointer.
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

    // Hover and click on the registered rectangles; the right button steps
    // values backwards.
    void pointer()
    {
        // Pointer test against the main menu's real layout first, then against rectangles added by
        // hand on the host form.
        Rig rig;
        GLWidget &w = *rig.widget;
        {
            // The main menu is painted once into an offscreen 640x480 image so that it registers
            // its entry rectangles. The painter is scoped so it finishes before the image is
            // dropped.
            QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            w.drawMainMenu(painter);
        }
        // Entries 1 and 6 are Multiplayer and About. Both must have a rectangle before the pointer
        // is aimed at their centres.
        const QRect multiplayer = w.entryRects.rectOf(1);
        const QRect about = w.entryRects.rectOf(6);
        QVERIFY(!multiplayer.isNull() && !about.isNull());
        rig.mouse(QEvent::MouseMove, about.center());
        QCOMPARE(w.currentEntry, 6);
        // A move onto no rectangle keeps the last hovered entry rather than clearing it.
        rig.mouse(QEvent::MouseMove, QPoint(2, 2)); // beside every entry
        QCOMPARE(w.currentEntry, 6);
        // A click on no entry leaves the stack as it was.
        rig.click(QPoint(2, 2));
        QCOMPARE(w.stack.guiStates, States{GuiMainMenu});
        rig.click(multiplayer.center());
        QCOMPARE(w.stack.guiStates, (States{GuiMainMenu, GuiMultiplayerMenu}));

        // On the host form (its rectangles as its screen registers them).
        w.activateMenuEntry(0, false);
        QCOMPARE(w.stack.top(), GuiHostMenu);
        // Nothing paints the host form here, so its player-count (4) and port (5) rectangles are
        // registered by hand.
        w.entryRects.add(QRect(100, 200, 300, 20), 4);
        w.entryRects.add(QRect(100, 240, 300, 20), 5);
        // Right clicks step the count backwards: 4 to 3, then 2, then 1, and a fourth wraps to 4.
        // A left click then steps forward from 4 round to 1, and clicking also moves the entry to
        // 4.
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
        // The left click on the port rectangle opens the port for editing on entry 5.
        QCOMPARE(w.stack.top(), GuiHostPort);
        QCOMPARE(w.currentEntry, 5);
        w.entryRects.add(QRect(100, 240, 300, 20), 5);
        // Five Backspaces empty the five-digit port, so the edit ends with an empty field.
        rig.send(times(5, key(Qt::Key_Backspace)));
        rig.click(QPoint(150, 250));
        QCOMPARE(w.stack.top(), GuiHostPort);
        // A click outside every rectangle ends the edit. The form is back on top on entry 0, and
        // the empty port is replaced by the old value.
        rig.click(QPoint(10, 10));
        QCOMPARE(w.stack.top(), GuiHostMenu);
        QCOMPARE(w.currentEntry, 0);
        QCOMPARE(w.formPort, QString("27403")); // left empty: the old port
    }

    // Options and browser values by right click, backwards.
    void rightClickSteps()
    {
        // Options entry 3 holds showPreview. Its values wrap, so a right click from 0 goes to 2
        // and a left click from 2 comes back to 0.
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.setStates({GuiMainMenu, GuiOptions});
        w.entryRects.add(QRect(0, 0, 50, 50), 3);
        w.showPreview = 0;
        rig.click(QPoint(5, 5), Qt::RightButton);
        QCOMPARE(w.showPreview, 2);
        rig.click(QPoint(5, 5));
        QCOMPARE(w.showPreview, 0);

        // A separate rig for the browser, so the options state above does not carry over.
        Rig browser;
        browser.setStates({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        QSignalSpy filters(browser.widget.get(), &GLWidget::setLastFilter);
        // Each right click steps the player filter one lower: 2, 1, 0, then -1. Every step emits
        // setLastFilter once, which makes four in all.
        for (const int expected : {2, 1, 0, -1}) {
            // A refilter empties the rectangles; the next paint registers them again.
            QVERIFY(browser.widget->entryRects.isEmpty());
            // The rectangle is added again each pass, because each refilter leaves the list empty.
            browser.widget->entryRects.add(QRect(0, 0, 50, 50), 3);
            browser.click(QPoint(5, 5), Qt::RightButton);
            QCOMPARE(browser.widget->serverList.filterPlayers, expected);
        }
        QCOMPARE(filters.size(), 4);
    }

    // In the lobby only the host's kick rows take clicks.
    void lobbyClicks()
    {
        // Lobby with two connected players and one kick row. Rectangle 0 is that row's click area.
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enterGame(GuiLobby, false, false, false, 4);
        rig.addPlayer(0, 1, 0, GamePlayer::Connected);
        rig.addPlayer(1, 4, 0, GamePlayer::Connected);
        w.players.kickCount = 1;
        w.entryRects.add(QRect(0, 0, 50, 50), 0);
        QSignalSpy kicks(&w, &GLWidget::changedKick);
        // As a guest, the click on the kick row emits nothing.
        rig.click(QPoint(5, 5));
        QCOMPARE(kicks.size(), 0);
        w.host = true;
        // Once host is set, the same click emits one kick request. Its first argument is expected
        // to be 4.
        rig.click(QPoint(5, 5));
        QCOMPARE(kicks.size(), 1);
        QCOMPARE(kicks.first().first().toInt(), 4);
    }

    // The presses that did nothing, as the text tap reports them: keys while
    // the lobby's keys are locked, and clicks beside every entry.
    void droppedPresses()
    {
        // Counts presses that changed nothing, first for keys and then for clicks.
        Rig rig;
        GLWidget &w = *rig.widget;
        QSignalSpy ready(&w, &GLWidget::changedReady);
        // A lobby base state starts with keys locked. R is then dropped, counted once, and emits
        // no ready change.
        w.setBaseState(GuiLobby, QString());
        QVERIFY(w.keysLocked);
        rig.send(key(Qt::Key_R));
        QCOMPARE(ready.size(), 0);
        QCOMPARE(w.pressesDropped, 1);
        w.unlockKeys();
        // After unlocking, the same R emits changedReady and the dropped count stays at 1.
        rig.send(key(Qt::Key_R));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(w.pressesDropped, 1);

        w.setBaseState(GuiMainMenu, QString());
        w.entryRects.add(QRect(0, 0, 50, 50), 1);
        // (200,200) is outside the only rectangle, so the click counts as a second dropped press.
        rig.click(QPoint(200, 200));
        QCOMPARE(w.pressesDropped, 2);
        // A click inside entry 1's rectangle opens Multiplayer and is not counted.
        rig.click(QPoint(5, 5));
        QCOMPARE(w.stack.top(), GuiMultiplayerMenu);
        QCOMPARE(w.pressesDropped, 2);
    }

private:
    // Temporary directory made current in initTestCase. It is removed with the test object after
    // the last test.
    QTemporaryDir dir;
};

// Builds the application object and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestInput)
#include "tst_input.moc"
