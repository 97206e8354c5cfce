// The keys and entries of the forms (host form, join form, password prompt,
// options) and of the server browser, on a fake frame: which entry the keys
// reach (skips, wrap-around), what choosing an entry does forwards and
// backwards, and the arithmetic behind them (ports, player places,
// resolutions, the browser's entries and filters).

#include "FakeFrame.h"
#include "SignalLog.h"

#include "menus/FormValues.h"
#include "menus/MenuScreens.h"
#include "menus/ResolutionList.h"

#include <QTest>

namespace {

using States = QList<GuiState>;
using Keys = QList<int>;

// Pairs a FakeFrame, built on the given state stack, with the MenuScreens that work on it. The
// constructor sets the values that the tables below count on, so a table row's expected text
// changes if one of these defaults does.
struct Forms
{
    explicit Forms(States states) : frame(std::move(states))
    {
        // In field order, as hostValues() prints them: server name, ranked, use password,
        // password, max. players, port. Rows such as "Ranked toggles" start from these: ranked
        // true becomes 0, and max. players 3 is left untouched where another entry is chosen.
        frame.hostValues = {"Server", true, false, "secret", 3, "27403"};
        frame.address = "10.0.0.7:28000";
        frame.options.name1 = "Ann";
        frame.options.resolutionText = "1024x0768";
        // The shown resolution equals the saved one, so a plain Save emits setOptions only.
        // saveWithNewResolution changes the shown text first to get setResolution as well.
        frame.savedResolution = "1024x0768";
        // Keys are padded to four digits per side, as keyFor(800, 600) gives "0800x0600". Sorted
        // as strings, they then also run from the smallest width to the largest, which is the
        // order resolutionSteps walks.
        frame.resolutionList = {{"0800x0600", QSizeF(800, 600)},
                                {"1024x0768", QSizeF(1024, 768)},
                                {"1280x1024", QSizeF(1280, 1024)}};
    }

    // Finds the screen for the top of the state stack. qobject_cast gives null if that screen is
    // not a MenuScreen, and keys() checks for this before pressing anything.
    MenuScreen *screen() { return qobject_cast<MenuScreen *>(screens.screenFor(frame.topState())); }

    // Declared before screens on purpose: members are built in declaration order, and screens is
    // handed a reference to frame, so the frame must already exist.
    FakeFrame frame;
    MenuScreens screens{frame};
};

// "name(v,v)" of the host form's values, for one column of a table.
QString hostValues(const HostFormValues &v)
{
    // The bools go through the int overload of arg(), so the expected strings show them as 1 and
    // 0. For example, the defaults print as "Server,1,0,secret,3,27403".
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(v.serverName)
        .arg(v.ranked)
        .arg(v.usePassword)
        .arg(v.password)
        .arg(v.maxPlayers)
        .arg(v.port);
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    // Keys on every form: the entry they reach, what the frame was asked
    // and which signals came out.
    void keys_data()
    {
        // "from" and "to" are entry indices on the frame. frameCalls is matched against the fake
        // frame's call log, and emitted against the screen's signals, each in order.
        QTest::addColumn<States>("states");
        QTest::addColumn<bool>("usePassword");
        QTest::addColumn<int>("from");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("frameCalls");
        QTest::addColumn<QStringList>("emitted");
        // The host form's entries, as the rows below use them: 0 name, 1 ranked, 2 use password, 3
        // password, 4 max. players, 5 port, 6 Host and 7 Back. W, A, S and D act like Up, Left,
        // Down and Right.
        const States host{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        QTest::newRow("host: Down from 2 skips the password while it is off")
            << host << false << 2 << Keys{Qt::Key_Down} << 4 << QStringList{} << QStringList{};
        QTest::newRow("host: Up from 4 skips the password while it is off")
            << host << false << 4 << Keys{Qt::Key_W} << 2 << QStringList{} << QStringList{};
        QTest::newRow("host: Down reaches the password while it is on")
            << host << true << 2 << Keys{Qt::Key_S} << 3 << QStringList{} << QStringList{};
        // The entries wrap around. Up from the first entry (0) reaches Back (7), and the next row
        // goes the other way.
        QTest::newRow("host: Up from 0 to Back")
            << host << false << 0 << Keys{Qt::Key_Up} << 7 << QStringList{} << QStringList{};
        QTest::newRow("host: Down from Back to 0")
            << host << false << 7 << Keys{Qt::Key_Down} << 0 << QStringList{} << QStringList{};
        QTest::newRow("host: Return on Name edits it")
            << host << false << 0 << Keys{Qt::Key_Return} << 0 << QStringList{"edit 11"}
            << QStringList{};
        QTest::newRow("host: Enter on Port edits it")
            << host << false << 5 << Keys{Qt::Key_Enter} << 5 << QStringList{"edit 13"}
            << QStringList{};
        // Escape goes back without restoring the edits. Here the frame's "back" leaves the entry
        // at 0, whereas the prompt's "back keep" leaves it where it was.
        QTest::newRow("host: Escape keeps the values") << host << false << 4 << Keys{Qt::Key_Escape}
                                                       << 0 << QStringList{"back"} << QStringList{};
        // Unlike Escape, Back first asks the frame to restore the host form, then goes back.
        QTest::newRow("host: Back restores them")
            << host << false << 7 << Keys{Qt::Key_Return} << 0
            << QStringList{"restore host form", "back"} << QStringList{};
        // With the password on, it is passed as the last argument of menuMainHost. The values come
        // from the constructor: name Server, port 27403 and 3 players.
        QTest::newRow("host: Host")
            << host << true << 6 << Keys{Qt::Key_Return} << 6 << QStringList{"push 22 keep"}
            << QStringList{"menuMainHost(Server,27403,3,false,false,true,true,Psecret)"};
        // Both Left and D must still be reported as handled, yet neither moves the entry nor calls
        // the frame.
        QTest::newRow("host: Left on Port does nothing")
            << host << false << 5 << Keys{Qt::Key_Left, Qt::Key_D} << 5 << QStringList{}
            << QStringList{};

        // The join form, reached over the splitscreen menu: 0 address, 1 Connect, 2 Back. The
        // first argument of menuMainJoin follows the route, true here and false over the
        // multiplayer menu.
        const States join{GuiMainMenu, GuiSplitscreenMenu, GuiJoinMenu};
        QTest::newRow("join: Up from 0 to Back")
            << join << false << 0 << Keys{Qt::Key_Up} << 2 << QStringList{} << QStringList{};
        // Right moves from Connect (1) to Back (2), and A, acting as Left, moves back again in the
        // next row.
        QTest::newRow("join: Right and Left switch Connect and Back")
            << join << false << 1 << Keys{Qt::Key_Right} << 2 << QStringList{} << QStringList{};
        QTest::newRow("join: A switches back")
            << join << false << 2 << Keys{Qt::Key_A} << 1 << QStringList{} << QStringList{};
        QTest::newRow("join: Left on the address does nothing")
            << join << false << 0 << Keys{Qt::Key_Left} << 0 << QStringList{} << QStringList{};
        // Connect passes the frame's address and asks for it to be saved. The password argument is
        // empty because the join form has none.
        QTest::newRow("join: Connect on the splitscreen route")
            << join << false << 1 << Keys{Qt::Key_Return} << 1 << QStringList{"push 22 keep"}
            << QStringList{"menuMainJoin(true,10.0.0.7:28000,true,)"};
        QTest::newRow("join: Escape restores the address")
            << join << false << 0 << Keys{Qt::Key_Escape} << 0
            << QStringList{"restore join address", "back"} << QStringList{};
        QTest::newRow("join: Return on the address edits it")
            << join << false << 0 << Keys{Qt::Key_Return} << 0 << QStringList{"edit 14"}
            << QStringList{};

        // The password prompt lies over the join form. Its Escape keeps the entry, while Connect
        // passes a marker in place of an address, together with the "typed" password that keys()
        // sets.
        const States prompt{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu, GuiPasswordMenu};
        QTest::newRow("prompt: Down from Back to 0")
            << prompt << false << 2 << Keys{Qt::Key_Down} << 0 << QStringList{} << QStringList{};
        QTest::newRow("prompt: Escape keeps the entry below")
            << prompt << false << 2 << Keys{Qt::Key_Escape} << 2 << QStringList{"back keep"}
            << QStringList{};
        QTest::newRow("prompt: Connect with the marker")
            << prompt << false << 1 << Keys{Qt::Key_Return} << 1 << QStringList{"push 22 keep"}
            << QStringList{"menuMainJoin(false,USEOLDONE,true,Ptyped)"};

        // The options' Back is entry 12 and Save 11. Only over the main menu is entry 10, ranked
        // local games, reachable; with GuiGame at the bottom of the stack, Down and Up jump
        // between 9 and 11.
        const States options{GuiMainMenu, GuiOptions};
        const States optionsInGame{GuiGame, GuiGameMenu, GuiOptions};
        QTest::newRow("options: Up from 0 to Back")
            << options << false << 0 << Keys{Qt::Key_Up} << 12 << QStringList{} << QStringList{};
        QTest::newRow("options: Down from Back to 0")
            << options << false << 12 << Keys{Qt::Key_Down} << 0 << QStringList{} << QStringList{};
        QTest::newRow("options: ranked local games reachable over the main menu")
            << options << false << 9 << Keys{Qt::Key_Down} << 10 << QStringList{} << QStringList{};
        QTest::newRow("options: Down skips ranked local games in a game")
            << optionsInGame << false << 9 << Keys{Qt::Key_Down} << 11 << QStringList{}
            << QStringList{};
        QTest::newRow("options: Up skips ranked local games in a game")
            << optionsInGame << false << 11 << Keys{Qt::Key_Up} << 9 << QStringList{}
            << QStringList{};
        // Three keys in a row: Right goes from Save to Back, Left returns, and D goes to Back
        // again, leaving 12.
        QTest::newRow("options: Right and Left switch Save and Back")
            << options << false << 11 << Keys{Qt::Key_Right, Qt::Key_Left, Qt::Key_D} << 12
            << QStringList{} << QStringList{};
        // Quality is applied as soon as it is stepped, with no Save. From the same start value,
        // forwards logs 1 and backwards logs 2.
        QTest::newRow("options: Right on quality applies it at once")
            << options << false << 7 << Keys{Qt::Key_Right} << 7 << QStringList{"quality 1"}
            << QStringList{};
        QTest::newRow("options: Left on quality steps backwards")
            << options << false << 7 << Keys{Qt::Key_A} << 7 << QStringList{"quality 2"}
            << QStringList{};
        QTest::newRow("options: vertical sync applied at once")
            << options << false << 8 << Keys{Qt::Key_Left} << 8 << QStringList{"vsync 1"}
            << QStringList{};
        QTest::newRow("options: Escape restores")
            << options << false << 5 << Keys{Qt::Key_Escape} << 0
            << QStringList{"restore options", "back"} << QStringList{};
        QTest::newRow("options: Return on a name edits it")
            << options << false << 1 << Keys{Qt::Key_Return} << 1 << QStringList{"edit 17"}
            << QStringList{};
        // No new resolution was chosen, so only "back" is logged and setOptions carries the saved
        // 1024x768.
        QTest::newRow("options: Save without a new resolution")
            << options << false << 11 << Keys{Qt::Key_Return} << 0 << QStringList{"back"}
            << QStringList{"setOptions(Ann,,false,0,false,false,false,1024,768,0,false,false,"
                           "false,false)"};
    }
    // Runs one row. The usePassword and password values apply to every row but matter only to the
    // host and prompt rows. Each key must report itself handled, even when it changes nothing.
    void keys()
    {
        QFETCH(States, states);
        QFETCH(bool, usePassword);
        QFETCH(int, from);
        QFETCH(Keys, keys);
        QFETCH(int, to);
        QFETCH(QStringList, frameCalls);
        QFETCH(QStringList, emitted);
        Forms forms(states);
        forms.frame.hostValues.usePassword = usePassword;
        forms.frame.password = "typed";
        // The entry is set before the screen is looked up, so the screen starts on "from".
        forms.frame.entry = from;
        MenuScreen *screen = forms.screen();
        QVERIFY(screen);
        SignalLog log(screen);
        for (int key : keys)
            QVERIFY(screen->keyPressed(key));
        QCOMPARE(forms.frame.entry, to);
        QCOMPARE(forms.frame.log, frameCalls);
        QCOMPARE(log.emitted(), emitted);
    }

    // Choosing a value entry of the host form forwards (Return, Right, a left
    // click) and backwards (Left, a right click).
    void hostFormValues_data()
    {
        // Choosing an entry directly through activate(), with no key, checks only the arithmetic
        // of the values.
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("values");
        // Max. players wraps within 1-4 off splitscreen: 4 forwards gives 1 and 1 backwards gives
        // 4. On splitscreen the range is 2-4, so 4 forwards gives 2 and 2 backwards gives 4.
        QTest::newRow("Max. players 4 forwards")
            << false << 4 << 4 << false << "Server,1,0,secret,1,27403";
        QTest::newRow("Max. players 1 backwards")
            << false << 4 << 1 << true << "Server,1,0,secret,4,27403";
        QTest::newRow("splitscreen: 4 forwards")
            << true << 4 << 4 << false << "Server,1,0,secret,2,27403";
        QTest::newRow("splitscreen: 2 backwards")
            << true << 4 << 2 << true << "Server,1,0,secret,4,27403";
        // A toggle ignores the direction: ranked true becomes 0 even backwards.
        QTest::newRow("Ranked toggles") << false << 1 << 3 << true << "Server,0,0,secret,3,27403";
        QTest::newRow("Use password toggles")
            << false << 2 << 3 << false << "Server,1,1,secret,3,27403";
        // The password entry cannot be chosen while "use password" is off, so every value stays as
        // it was.
        QTest::newRow("Password while off does nothing")
            << false << 3 << 3 << false << "Server,1,0,secret,3,27403";
    }
    void hostFormValues()
    {
        QFETCH(bool, splitscreen);
        QFETCH(int, entry);
        QFETCH(int, maxPlayers);
        QFETCH(bool, backwards);
        QFETCH(QString, values);
        Forms forms(
            {GuiMainMenu, splitscreen ? GuiSplitscreenMenu : GuiMultiplayerMenu, GuiHostMenu});
        forms.frame.hostValues.maxPlayers = maxPlayers;
        forms.screens.hostForm.activate(entry, backwards);
        QCOMPARE(hostValues(forms.frame.hostValues), values);
        // The stack still holds its three states: no value entry pushes or pops a screen.
        QCOMPARE(forms.frame.states.size(), 3);
    }

    // "Host" never hands on a port outside 1-65535: the player is told and
    // stays on the form.
    void hostOnBadPort_data()
    {
        // Refused ports include a non-ASCII digit string. Being digits is not enough.
        QTest::addColumn<QString>("port");
        QTest::newRow("0") << "0";
        QTest::newRow("65536") << "65536";
        QTest::newRow("empty") << "";
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0663\u0664");
    }
    void hostOnBadPort()
    {
        QFETCH(QString, port);
        Forms forms({GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu});
        forms.frame.hostValues.port = port;
        SignalLog log(&forms.screens.hostForm);
        // Entry 6 is Host. It must emit nothing, log only the error text, and leave the host form
        // on top.
        forms.screens.hostForm.activate(6, false);
        QCOMPARE(log.emitted(), QStringList{});
        QCOMPARE(forms.frame.log, QStringList{"error " + FormValues::badPortMessage()});
        QCOMPARE(forms.frame.topState(), GuiHostMenu);
    }

    // Options forwards and backwards: a right click on the preview "No" gives
    // "Bottom", a left click "Top"; the resolution steps through the list.
    void optionSteps_data()
    {
        // The preview starts at 0 ("No"). Forwards gives 1 ("Top") and backwards 2 ("Bottom"), a
        // cycle of three. The resolution rows leave the preview at 0.
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("preview");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("preview forwards") << 3 << false << 1 << "1024x0768";
        QTest::newRow("preview backwards") << 3 << true << 2 << "1024x0768";
        // From the constructor's 1024x0768, forwards gives the next key in the list and backwards
        // the one before.
        QTest::newRow("resolution forwards") << 6 << false << 0 << "1280x1024";
        QTest::newRow("resolution backwards") << 6 << true << 0 << "0800x0600";
    }
    void optionSteps()
    {
        QFETCH(int, entry);
        QFETCH(bool, backwards);
        QFETCH(int, preview);
        QFETCH(QString, resolution);
        Forms forms({GuiMainMenu, GuiOptions});
        forms.screens.options.activate(entry, backwards);
        QCOMPARE(forms.frame.options.showPreview, preview);
        QCOMPARE(forms.frame.options.resolutionText, resolution);
    }

    // Saving with another resolution stores it and asks the window for it.
    void saveWithNewResolution()
    {
        Forms forms({GuiMainMenu, GuiOptions});
        forms.frame.options.resolutionText = "1280x1024";
        SignalLog log(&forms.screens.options);
        forms.screens.options.activate(11, false);
        // "back" is logged before the resolution request. setOptions is emitted before
        // setResolution and already carries the new 1280x1024.
        QCOMPARE(forms.frame.log, (QStringList{"back", "resolution 1280x1024"}));
        QCOMPARE(log.emitted(),
                 (QStringList{"setOptions(Ann,,false,0,false,false,false,1280,1024,0,false,false,"
                              "false,false)",
                              "setResolution(1280,1024)"}));
    }

    // Ranked local games cannot be changed in a game, also not by a click.
    void rankedLocalOnlyOverTheMainMenu()
    {
        // A GuiLobby under the game menu counts as in a game just as GuiGame does. Choosing entry
        // 10 there leaves enableStatsSP at false, while over the main menu it becomes true.
        Forms forms({GuiLobby, GuiGameMenu, GuiOptions});
        forms.screens.options.activate(10, false);
        QCOMPARE(forms.frame.options.enableStatsSP, false);
        Forms main({GuiMainMenu, GuiOptions});
        main.screens.options.activate(10, false);
        QCOMPARE(main.frame.options.enableStatsSP, true);
    }

    void ports_data()
    {
        // portFromText returns 0 for every text it refuses. Since 0 is itself no valid port,
        // callers can use it as the failure value.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("27403") << "27403" << 27403;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        // Up to five ASCII digits, leading zeros included, are read as one number. The "too long"
        // row shows that six characters are refused even when their value, 80, would fit.
        QTest::newRow("leading zeros") << "00080" << 80;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65536") << "65536" << 0;
        QTest::newRow("99999") << "99999" << 0;
        QTest::newRow("empty") << "" << 0;
        // A sign, a leading space and fullwidth digits are refused, each of which a plain integer
        // parse could accept.
        QTest::newRow("sign") << "+80" << 0;
        QTest::newRow("space") << " 80" << 0;
        QTest::newRow("fullwidth digits") << QString::fromUtf8("\uff18\uff10") << 0;
        QTest::newRow("too long") << "000080" << 0;
    }
    void ports()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(FormValues::portFromText(text), port);
    }

    void resolutionSteps_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("next");
        QTest::newRow("next") << "0800x0600" << false << "1024x0768";
        // Stepping wraps at both ends. When no resolution is chosen, forwards starts at the first
        // key and backwards at the last.
        QTest::newRow("after the last the first") << "1280x1024" << false << "0800x0600";
        QTest::newRow("before the first the last") << "0800x0600" << true << "1280x1024";
        QTest::newRow("none chosen, forwards") << "" << false << "0800x0600";
        QTest::newRow("none chosen, backwards") << "" << true << "1280x1024";
    }
    void resolutionSteps()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, backwards);
        QFETCH(QString, next);
        const QMap<QString, QSizeF> list{{"0800x0600", QSizeF(800, 600)},
                                         {"1024x0768", QSizeF(1024, 768)},
                                         {"1280x1024", QSizeF(1280, 1024)}};
        QCOMPARE(FormValues::stepResolution(list, chosen, backwards), next);
        // With an empty list the chosen text comes back unchanged, whichever direction or text a
        // row gives.
        QCOMPARE(FormValues::stepResolution({}, chosen, backwards), chosen);
    }

    // The chosen resolution as shown and as saved, and the entry that the
    // widget's size picks.
    void resolutionTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QSize>("saved");
        // The shown text drops the padding ("1024x0768" shows as "1024x768"). A missing or unknown
        // key shows "0x0" and saves as 0x0.
        QTest::newRow("listed") << "1024x0768" << "1024x768" << QSize(1024, 768);
        QTest::newRow("no entry") << "" << "0x0" << QSize(0, 0);
        QTest::newRow("a key of no entry") << "0999x0999" << "0x0" << QSize(0, 0);
        // Fractions are shown as they are but dropped when saved: 1024.5 x 767.25 saves as
        // 1024x767, where rounding would give 1025 for the width.
        QTest::newRow("a fractional size") << "frac" << "1024.5x767.25" << QSize(1024, 767);
    }
    void resolutionTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(QSize, saved);
        const ResolutionList::Map list{{"0800x0600", QSizeF(800, 600)},
                                       {"1024x0768", QSizeF(1024, 768)},
                                       {"frac", QSizeF(1024.5, 767.25)}};
        QCOMPARE(ResolutionList::displayText(list, key), shown);
        QCOMPARE(ResolutionList::chosenSize(list, key), saved);
        QCOMPARE(ResolutionList::keyFor(800, 600), QString("0800x0600"));
        // For a size in the list its key is returned; otherwise the given fallback, here "old",
        // comes back.
        QCOMPARE(ResolutionList::matchingKey(list, 1024, 768, "old"), QString("1024x0768"));
        QCOMPARE(ResolutionList::matchingKey(list, 1366, 768, "old"), QString("old"));
        // 640x480 at depth 32 qualifies; 640x400 at the same depth does not, nor does 1024x768 at
        // depth 16.
        QVERIFY(ResolutionList::qualifies(640, 480, 32));
        QVERIFY(!ResolutionList::qualifies(640, 400, 32));
        QVERIFY(!ResolutionList::qualifies(1024, 768, 16));
    }

    // The browser's keys: n = 13 + rows entries; the links only where there is
    // such a page, the headers only once probing is done.
    void browserEntries_data()
    {
        // From the rows: 0-3 are the filters, 5 Back, 6 previous page, 7 next page, 9-12 the
        // headers and 13 onwards the rows. Status 2 means probing and 3 done.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        // On page 1 of 1 with probing, Down from Back (5) skips both page links and the headers
        // and reaches the first row, 13. Once done it stops at Name (9) instead.
        QTest::newRow("Back, page 1 of 1, probing: first row") << 5 << 3 << 1 << 1 << 2 << 13 << 4;
        QTest::newRow("Back, page 1 of 1, done: Name") << 5 << 3 << 1 << 1 << 3 << 9 << 4;
        QTest::newRow("Back, no row, probing: Ranked") << 5 << 0 << 1 << 1 << 2 << 0 << 4;
        // With 3 rows the last row is 13 + 3 - 1 = 15, so Up from Ranked (0) wraps to it.
        QTest::newRow("Ranked up, with rows: the last row") << 0 << 3 << 1 << 1 << 2 << 1 << 15;
        QTest::newRow("Ranked up, no row, done: Ping") << 0 << 0 << 1 << 1 << 3 << 1 << 12;
        // With no rows, no page links and probing, Up from 0 wraps to Back (5).
        QTest::newRow("Ranked up, no row, single page: Back") << 0 << 0 << 1 << 1 << 2 << 1 << 5;
        QTest::newRow("Back, page 2 of 3: previous page") << 5 << 10 << 2 << 3 << 2 << 6 << 4;
        QTest::newRow("previous page, page 2 of 3") << 6 << 10 << 2 << 3 << 2 << 7 << 5;
        QTest::newRow("next page, page 2 of 3, probing") << 7 << 10 << 2 << 3 << 2 << 13 << 6;
        QTest::newRow("Back, page 1 of 2: next page") << 5 << 10 << 1 << 2 << 2 << 7 << 4;
        QTest::newRow("first row up, page 1 of 2, probing") << 13 << 10 << 1 << 2 << 2 << 14 << 7;
        QTest::newRow("first row up, done: Ping") << 13 << 10 << 1 << 2 << 3 << 14 << 12;
        QTest::newRow("Name up, done, page 2 of 2") << 9 << 10 << 2 << 2 << 3 << 10 << 6;
        // The last of 10 rows is 22. Down from it wraps to 0.
        QTest::newRow("last row down wraps") << 22 << 10 << 1 << 1 << 2 << 0 << 21;
        // A row past the page's rows (the page changed) counts as its last row.
        QTest::newRow("row past the page") << 20 << 2 << 2 << 2 << 2 << 0 << 13;
    }
    void browserEntries()
    {
        QFETCH(int, entry);
        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, status);
        QFETCH(int, down);
        QFETCH(int, up);
        ServerBrowserValues model;
        model.serverPage = page;
        model.serverPageCount = pages;
        model.masterResult = status;
        QCOMPARE(ServerBrowser::nextEntry(entry, rows, model), down);
        QCOMPARE(ServerBrowser::previousEntry(entry, rows, model), up);
    }

    // The entries the page offers stay; others move to what the keys reach.
    void browserClamp_data()
    {
        // clampEntry moves an entry the page no longer offers to one it does. A row past the end
        // becomes the last row, a row on an empty page becomes Back, a missing next link becomes
        // previous page, and a missing previous link becomes Back.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("clamped");
        QTest::newRow("a row on the page") << 14 << 3 << 1 << 1 << 14;
        QTest::newRow("a row past the page") << 19 << 3 << 2 << 2 << 15;
        QTest::newRow("a row on an empty page") << 14 << 0 << 1 << 1 << 5;
        QTest::newRow("next page on the last page") << 7 << 3 << 2 << 2 << 6;
        QTest::newRow("previous page on page 1") << 6 << 3 << 1 << 2 << 5;
        // The model's status is left at its default here, so a header stays as it is whatever that
        // default is.
        QTest::newRow("a header") << 10 << 0 << 1 << 1 << 10;
    }
    void browserClamp()
    {
        QFETCH(int, entry);
        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, clamped);
        ServerBrowserValues model;
        model.serverPage = page;
        model.serverPageCount = pages;
        QCOMPARE(ServerBrowser::clampEntry(entry, rows, model), clamped);
    }

    void browserFilters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QList<int>>("values");
        // Each filter starts at -1. Ranked and password cycle -1, 0, 1 (reversed backwards),
        // version only switches between -1 and 1, and players runs -1, 0, 1, 2.
        QTest::newRow("ranked forwards") << 0 << false << QList<int>{-1, 0, 1, -1};
        QTest::newRow("ranked backwards") << 0 << true << QList<int>{-1, 1, 0, -1};
        QTest::newRow("password forwards") << 1 << false << QList<int>{-1, 0, 1, -1};
        QTest::newRow("version") << 2 << false << QList<int>{-1, 1, -1};
        QTest::newRow("version backwards") << 2 << true << QList<int>{-1, 1, -1};
        QTest::newRow("players forwards") << 3 << false << QList<int>{-1, 0, 1, 2, -1};
        QTest::newRow("players backwards") << 3 << true << QList<int>{-1, 2, 1, 0, -1};
    }
    void browserFilters()
    {
        QFETCH(int, filter);
        QFETCH(bool, backwards);
        QFETCH(QList<int>, values);
        // Through the screen: each step refilters.
        Forms forms({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        // Copies the browser values on each call, so every check reads the state after the latest
        // step.
        auto value = [&] {
            const ServerBrowserValues m = forms.frame.browser;
            return QList<int>{m.filterRanked, m.filterPassword, m.filterVersion, m.filterPlayers}
                .at(filter);
        };
        QCOMPARE(value(), values.first());
        for (int i = 1; i < values.size(); ++i) {
            forms.screens.serverBrowser.activate(filter, backwards);
            QCOMPARE(value(), values.at(i));
        }
        // count() matches whole entries: each step logs exactly one "filter", so there are as many
        // as steps.
        QCOMPARE(forms.frame.log.count("filter"), values.size() - 1);
    }

    // Headers sort: the same column again flips the direction.
    void browserSort()
    {
        Forms forms({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        ServerBrowser &browser = forms.screens.serverBrowser;
        // Entry 9 sorts by column 1 ascending. Choosing it again makes the sort descending, and a
        // new header, 12 (column 4), starts ascending once more. Each choice logs one "sort".
        browser.activate(9, false);
        QCOMPARE(forms.frame.browser.sortColumn, 1);
        QVERIFY(forms.frame.browser.sortAscending);
        browser.activate(9, true);
        QVERIFY(!forms.frame.browser.sortAscending);
        browser.activate(12, false);
        QCOMPARE(forms.frame.browser.sortColumn, 4);
        QVERIFY(forms.frame.browser.sortAscending);
        QCOMPARE(forms.frame.log, (QStringList{"sort", "sort", "sort"}));
    }

    // Pages by key and by entry; a row that the new page lacks is not kept.
    void browserPages()
    {
        Forms forms({GuiMainMenu, GuiSplitscreenMenu, GuiServerlist});
        ServerBrowser &browser = forms.screens.serverBrowser;
        forms.frame.browser.serverPage = 2;
        forms.frame.browser.serverPageCount = 3;
        forms.frame.rows = QStringList{"a:1", "b:2"};
        forms.frame.entry = 14;
        // Left goes from page 2 to page 1 and fills it. A on page 1 has no page 0 to reach, yet it
        // is still handled and logs nothing more.
        QVERIFY(browser.keyPressed(Qt::Key_Left));
        QCOMPARE(forms.frame.browser.serverPage, 1);
        QVERIFY(browser.keyPressed(Qt::Key_A)); // no page 0
        QCOMPARE(forms.frame.browser.serverPage, 1);
        // Page 1 also has two rows, so entry 14, the second row, is kept.
        QCOMPARE(forms.frame.entry, 14);
        // The one-row list is set before the page changes. After next page, entry 14 lies past it
        // and is clamped to 13, the only row.
        forms.frame.rows = QStringList{"c:3"};
        browser.activate(7, false);
        QCOMPARE(forms.frame.browser.serverPage, 2);
        QCOMPARE(forms.frame.entry, 13);
        QCOMPARE(forms.frame.log, (QStringList{"fill page 1", "fill page 2"}));

        // Joining a row: splitscreen route, the row's address, not saved, no password.
        SignalLog log(&browser);
        QVERIFY(browser.keyPressed(Qt::Key_Return));
        QCOMPARE(log.emitted(), QStringList{"menuMainJoin(true,c:3,false,)"});
        // Joining from the browser leaves it: a GuiMessage state is now on top.
        QCOMPARE(forms.frame.topState(), GuiMessage);
    }

    // Return on a row the page no longer has chooses the page's last row.
    void browserStaleRow()
    {
        Forms forms({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        forms.frame.rows = QStringList{"x:1", "y:2"};
        // Entry 20 lies past the two rows. Enter first clamps it to 14, the last row, and then
        // joins that row over the multiplayer route.
        forms.frame.entry = 20;
        SignalLog log(&forms.screens.serverBrowser);
        QVERIFY(forms.screens.serverBrowser.keyPressed(Qt::Key_Enter));
        QCOMPARE(forms.frame.entry, 14);
        QCOMPARE(log.emitted(), QStringList{"menuMainJoin(false,y:2,false,)"});
    }
};

// Generates main() for the test class. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
