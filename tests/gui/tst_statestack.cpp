// The GUI state stack and the banner messages beside it, driven by short
// scripts of the operations the Client, the menus and the error screen use.

#include "gui/GuiStateStack.h"

#include <QTest>

namespace {

// Run flattens the outcome of one script into strings and two flags, so each table row can state
// the whole expected result on one line.
struct Run
{
    // State numbers joined by single blanks, base first; empty when nothing ever entered the
    // stack.
    QString stack;    // states from the base up
    // For example "20r 8r 18-" means 20 and 8 were applied with the entry reset and 18 with it
    // kept, while "x8" means state 8 went to the drop callback without being applied.
    QString applied;  // each apply: state, then r (entry reset) or - (kept);
                      // each drop: x, then the state
    QString messages; // entries joined by |, a joining blank line shown as /
    // Only errorHold looks at this flag and at resetDeferred; operations compares the three
    // strings alone.
    bool errorShown = false;
    bool resetDeferred = false;
};

// Script words: "base S [text]", "top S [text]", "push S" (entry reset),
// "pushkeep S", "pop" (entry reset), "last" (entry kept), "client" (the
// Client's pop of its own screen), "reset",
// "error [text]", "errorleave [text]", "msg text", "next"; separated by ";".
Run run(const QString &script)
{
    // Both callbacks append to this one list, so applies and drops keep the order in which they
    // happened; for example "22r x8" shows the error screen applied before the in-game menu was
    // dropped.
    QStringList applied;
    // The first callback receives every state the stack applies, with whether its entry resets;
    // the second receives each state taken away without being applied. No change hook is passed
    // here, unlike in changeHook.
    GuiStateStack stack(
        [&applied](GuiState state, bool resetEntry) {
            applied << QString::number(state) + (resetEntry ? "r" : "-");
        },
        [&applied](GuiState state) { applied << "x" + QString::number(state); });
    // Splitting "base 1; push 5" gives " push 5" as the second command; the blank split below
    // skips its leading empty part.
    for (const QString &command : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList w = command.split(' ', Qt::SkipEmptyParts);
        // QStringList::value returns an empty string past the end, so "pop" gets an empty argument
        // and "base 1" passes an empty text to setBase.
        const QString op = w.value(0);
        // Only words that take a state call this lambda; a missing number converts through toInt
        // to 0.
        const auto state = [&w] { return GuiState(w.value(1).toInt()); };
        if (op == "base")
            stack.setBase(state(), w.value(2));
        else if (op == "top")
            stack.setTop(state(), w.value(2));
        else if (op == "push")
            stack.push(state(), true);
        else if (op == "pushkeep")
            stack.push(state(), false);
        else if (op == "pop")
            stack.pop(true);
        else if (op == "last")
            stack.pop(false);
        else if (op == "client")
            stack.popClientScreen();
        else if (op == "reset")
            stack.resetToBase();
        else if (op == "error")
            stack.showError(w.value(1), false);
        else if (op == "errorleave")
            stack.showError(w.value(1), true);
        else if (op == "msg")
            stack.addMessage(w.value(1));
        else if (op == "next")
            stack.removeLastMessage();
        else
            qFatal("unknown script word %s", qPrintable(op));
    }
    // The stack is read back through its public guiStates once every word has run; the states in
    // between are not seen here.
    QStringList states;
    for (GuiState s : stack.guiStates)
        states << QString::number(s);
    // Messages are joined by "|" before the "/" replacement, so an entry's own blank line can
    // never be mistaken for an entry boundary.
    return {states.join(' '), applied.join(' '),
            stack.messages.join('|').replace(QStringLiteral("\n\n"), QStringLiteral("/")),
            stack.errorShown, stack.resetDeferred};
}

} // namespace

class TestStateStack : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a script plus the expected stack, the apply and drop log, and the banner
    // messages.
    void operations_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("messages");

        // On the empty stack the base is both pushed and applied with its entry reset.
        QTest::newRow("first base on the empty stack is applied") << "base 1"
                                                                  << "1"
                                                                  << "1r"
                                                                  << "";
        // The second setBase with the same state applies nothing, yet its text still replaces the
        // message: the result is "b" and not "a".
        QTest::newRow("the same base again applies nothing") << "base 1 a; base 1 b"
                                                             << "1"
                                                             << "1r"
                                                             << "b";
        QTest::newRow("push applies the new top with the entry reset or kept")
            << "base 20; push 8; pushkeep 18"
            << "20 8 18"
            << "20r 8r 18-"
            << "";
        QTest::newRow("top already on top changes only the last message")
            << "base 1 a; push 5; top 5 b"
            << "1 5"
            << "1r 5r"
            << "b";
        // The 22 on top is replaced, not covered: the stack reads "1 7", and 7 is applied.
        QTest::newRow("top replaces the top and applies it") << "base 1; push 22; top 7 pw"
                                                             << "1 7"
                                                             << "1r 22r 7r"
                                                             << "pw";
        QTest::newRow("top over the base alone goes above it") << "base 22 Connecting; top 7 pw"
                                                               << "22 7"
                                                               << "22r 7r"
                                                               << "pw";
        // A top set over the base alone is pushed above it, so the later pop applies the base
        // again with "1r".
        QTest::newRow("top over the base alone, then pop: the base")
            << "base 1; top 7; pop"
            << "1"
            << "1r 7r 1r"
            << "";
        // With 10 on top, the new base 19 replaces 1 underneath without calling the apply
        // callback; only its hint text shows.
        QTest::newRow("base under a menu changes silently") << "base 1; push 10; base 19 hint"
                                                            << "19 10"
                                                            << "1r 10r"
                                                            << "hint";
        QTest::newRow("base 23 changes only the first message")
            << "base 1 a; push 10; msg m; base 23 b"
            << "1 10"
            << "1r 10r"
            << "b|m";
        QTest::newRow("top 23 changes only the last message") << "base 1 a; msg m; top 23 b"
                                                              << "1"
                                                              << "1r"
                                                              << "a|b";
        // Neither push nor top puts 23 on the stack, but the top text still becomes the only
        // message.
        QTest::newRow("23 never enters the stack") << "push 23; top 23 x"
                                                   << ""
                                                   << ""
                                                   << "x";
        QTest::newRow("top on the empty stack appends") << "top 7"
                                                        << "7"
                                                        << "7r"
                                                        << "";
        // Each pop applies the new top: pop gives 8r, the first last gives 20- with the entry
        // kept, and the second last and the final pop change nothing because the base is alone.
        QTest::newRow("pop applies the new top; the base stays")
            << "base 20; push 8; push 10; pop; last; last; pop"
            << "20"
            << "20r 8r 10r 8r 20-"
            << "";
        QTest::newRow("reset pops to the base with the entry reset")
            << "base 19; push 18; push 10; reset"
            << "19"
            << "19r 18r 10r 18r 19r"
            << "";
        // While the error screen 22 shows, reset does not unwind the stack; it only waits, and
        // errorHold shows resetDeferred set in this situation.
        QTest::newRow("reset while an error shows waits for the error's pop")
            << "base 19; push 18; error E; reset"
            << "19 18 22"
            << "19r 18r 22r"
            << "|E";
        // Trace: error pushes 22, reset waits, then one pop removes 22, applies 18 with the entry
        // kept, and continues straight down to the base 19, also kept.
        QTest::newRow("the deferred reset falls back to the base in one pop")
            << "base 19; push 18; error E; reset; pop"
            << "19"
            << "19r 18r 22r 18- 19-"
            << "|E";
        // The first pop removes 22 and applies the base; the second pop finds the base alone,
        // applies nothing and ends the hold, as errorHold checks for the same sequence.
        QTest::newRow("a pop on the base alone clears the error hold")
            << "base 1; error E; reset; pop; pop"
            << "1"
            << "1r 22r 1-"
            << "|E";
        // The second error reuses the error screen that is already showing: 22 is applied once,
        // and B joins A in the same entry.
        QTest::newRow("two errors in a row push one error screen") << "base 1; error A; error B"
                                                                   << "1 22"
                                                                   << "1r 22r"
                                                                   << "|A/B";
        QTest::newRow("two errors in a row end at the base") << "base 1; error A; error B; pop"
                                                             << "1"
                                                             << "1r 22r 1r"
                                                             << "|A/B";
        QTest::newRow("the client's pop without an error pops the top")
            << "base 1; push 22; client"
            << "1"
            << "1r 22r 1-"
            << "";
        // With 22 already pushed before the error, the error re-applies that screen instead of
        // stacking another; the client's pop then removes the pushed one beneath, leaving a single
        // 22 and applying nothing.
        QTest::newRow("the client's pop under an error takes the message screen beneath")
            << "base 1; push 3; push 22; error A; client"
            << "1 3 22"
            << "1r 3r 22r 22r"
            << "|A";
        // After the client's pop only one 22 remains, so the second error joins the same entry and
        // a single pop reaches 3.
        QTest::newRow("a second error after a report leaves one screen to pop")
            << "base 1; push 3; push 22; error A; client; error B; pop"
            << "1 3"
            << "1r 3r 22r 22r 3r"
            << "|A/B";
        QTest::newRow("the client's pop under an error spares other screens")
            << "base 1; push 3; error A; client; pop"
            << "1 3"
            << "1r 3r 22r 3r"
            << "|A";
        // Under the error, the client's top 7 is placed after 5 and below 22 without being
        // applied; the next row shows it applied once the error is popped.
        QTest::newRow("the client's top goes beneath an error screen")
            << "base 1 c; push 5; push 22; error A; top 7"
            << "1 5 7 22"
            << "1r 5r 22r 22r"
            << "|A";
        QTest::newRow("the error's pop shows the client's top beneath it")
            << "base 1 c; push 5; push 22; error A; top 7; pop"
            << "1 5 7"
            << "1r 5r 22r 22r 7r"
            << "|A";
        // When the base itself is 22, top 7 goes between that base and the error's 22; its text p
        // replaces the base's text c in the first entry.
        QTest::newRow("the client's top under an error on the base alone keeps the base")
            << "base 22 c; error A; top 7 p"
            << "22 7 22"
            << "22r 22r"
            << "p|A";
        QTest::newRow("the client's top goes between the base and an error on it")
            << "base 1; error E; top 7"
            << "1 7 22"
            << "1r 22r"
            << "|E";
        QTest::newRow("after an error on the base the client's top shows, then the base")
            << "base 1; error E; top 7; pop; pop"
            << "1"
            << "1r 22r 7r 1r"
            << "|E";
        // Leaving drops 8 right after the error screen is applied, and the main menu becomes the
        // base, so the error's pop applies 1.
        QTest::newRow("leaving the game from the in-game menu ends at the main menu")
            << "base 20; push 8; errorleave E; pop"
            << "1"
            << "20r 8r 22r x8 1r"
            << "|E";
        QTest::newRow("leaving the lobby takes the chat input away under the error")
            << "base 19; push 18; errorleave E"
            << "1 22"
            << "19r 18r 22r x18"
            << "|E";
        QTest::newRow("leaving the game takes the chat input and the in-game menu away")
            << "base 20; push 8; push 18; errorleave E; pop"
            << "1"
            << "20r 8r 18r 22r x8 x18 1r"
            << "|E";
        // Options 10, opened from the in-game menu, stays in place; only 8 and 18 are dropped, and
        // the pop applies 10.
        QTest::newRow("leaving the game keeps the options opened from the in-game menu")
            << "base 20; push 8; push 10; push 18; errorleave E; pop"
            << "1 10"
            << "20r 8r 10r 18r 22r x8 x18 10r"
            << "|E";
        QTest::newRow("a base other than lobby or game takes the chat input away")
            << "base 19; push 18; base 1"
            << "1"
            << "19r 18r x18 1r"
            << "";
        // The new base 22 drops 8 and 18, and 10 is applied with its entry kept because it becomes
        // the top without being pushed.
        QTest::newRow("a base other than lobby or game shows the screen beneath the chat")
            << "base 20; push 8; push 10; push 18; base 22 d"
            << "22 10"
            << "20r 8r 10r 18r x8 x18 10-"
            << "d";
        // Under the error only the chat input 18 is dropped; the base changes beneath the error
        // and nothing is applied.
        QTest::newRow("a base other than lobby or game under an error changes nothing above")
            << "base 19; push 18; error E; base 1"
            << "1 22"
            << "19r 18r 22r x18"
            << "|E";
        QTest::newRow("the game after the lobby keeps the chat input")
            << "base 19; push 18; base 20"
            << "20 18"
            << "19r 18r"
            << "";
        // A base of 22 is not replaced by leaving; the error pushes a second 22 on top of it.
        QTest::newRow("leaving while connecting keeps the base") << "base 22 c; errorleave E"
                                                                 << "22 22"
                                                                 << "22r 22r"
                                                                 << "c|E";
        QTest::newRow("banner messages join in the second entry") << "base 19 hint; msg A; msg B"
                                                                  << "19"
                                                                  << "19r"
                                                                  << "hint|A/B";
        // next removes the whole joined entry A/B at once, not only B.
        QTest::newRow("the banner timer takes the joined messages at once")
            << "base 19 hint; msg A; msg B; next"
            << "19"
            << "19r"
            << "hint";
        QTest::newRow("an error after a message is the third entry")
            << "base 19 hint; msg M; error E"
            << "19 22"
            << "19r 22r"
            << "hint|M|E";
        // Popping the error does not close its entry, so the later error F joins E in the third
        // entry.
        QTest::newRow("a later error joins the third entry")
            << "base 19 hint; msg M; error E; pop; error F"
            << "19 22"
            << "19r 22r 19r 22r"
            << "hint|M|E/F";
        // F joins E's entry, and next then removes the whole E/F entry, leaving the hint and M.
        QTest::newRow("a second error joins the first error's entry")
            << "base 19 hint; msg M; error E; error F; next"
            << "19 22"
            << "19r 22r"
            << "hint|M";
    }

    // Only the three strings are compared here; the two flags are checked in errorHold.
    void operations()
    {
        QFETCH(QString, script);
        QFETCH(QString, stack);
        QFETCH(QString, applied);
        QFETCH(QString, messages);
        const Run r = run(script);
        QCOMPARE(r.stack, stack);
        QCOMPARE(r.applied, applied);
        QCOMPARE(r.messages, messages);
    }

    void errorHold()
    {
        // The reset under the error sets the deferral and leaves the error shown.
        Run r = run("base 19; error E; reset");
        QVERIFY(r.errorShown);
        QVERIFY(r.resetDeferred);
        // The error's pop ends both the error and the waiting reset.
        r = run("base 19; error E; reset; pop");
        QVERIFY(!r.errorShown);
        QVERIFY(!r.resetDeferred);
        // The Client's pop of its own screen leaves the error's hold.
        r = run("base 1; push 22; error A; client");
        // A 22 pushed before the error is removed by the client's pop, yet the error's own screen
        // still holds.
        QVERIFY(r.errorShown);
        // Without an error the reset happens at once and nothing waits.
        r = run("base 19; push 8; reset");
        // With no error showing, a reset never waits.
        QVERIFY(!r.resetDeferred);
    }

    // The change hook hears of every operation once it is done, also of
    // those that apply no new top: a base changed beneath a menu, a screen
    // put beneath an error, the error's hold ending.
    void changeHook()
    {
        // Each entry is a snapshot of the stack, with "!" added while an error shows.
        QStringList seen;
        // The hook reads the stack through this pointer, and the pointer can only be set once the
        // stack exists, on the line after construction.
        GuiStateStack *watched = nullptr;
        // An empty drop callback is passed, so dropped states are seen only through the snapshots.
        GuiStateStack stack([](GuiState, bool) {}, {}, [&seen, &watched] {
            QStringList states;
            for (GuiState s : watched->guiStates)
                states << QString::number(s);
            seen << states.join(' ') + (watched->errorShown ? "!" : "");
        });
        watched = &stack;
        stack.setBase(GuiLobby, QString());
        stack.push(GuiGameMenu, true);
        stack.push(GuiOptions, true);
        // The snapshot "1 10" shows the new base dropping the in-game menu 8 without any apply.
        stack.setBase(GuiMainMenu, QString());
        stack.pop(true);
        stack.push(GuiServerlist, true);
        stack.showError("E", false);
        // The snapshots show 7 taking the place of 5 beneath the error screen, going from "1 5
        // 22!" to "1 7 22!".
        stack.setTop(GuiPasswordMenu, QString());
        stack.pop(true);
        stack.popClientScreen();
        // There are eleven snapshots for ten calls, so one call reports twice.
        QCOMPARE(seen, (QStringList{"19", "19 8", "19 8 10", "1 10", "1", "1 5", "1 5 22!",
                                    "1 5 22!", "1 7 22!", "1 7", "1"}));
    }

    void cursorVisible_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("tabHeld");
        QTest::addColumn<bool>("visible");
        // Rows pair a top state with the host and tab flags; for example lobby 19 shows the cursor
        // when hosting, and game 20 shows it only when tab is held without hosting.
        QTest::newRow("intro") << 0 << true << true << false;
        QTest::newRow("main menu") << 1 << false << false << true;
        QTest::newRow("server list") << 5 << false << false << true;
        QTest::newRow("options") << 10 << false << false << true;
        QTest::newRow("editing a name") << 17 << false << false << true;
        QTest::newRow("chat input") << 18 << true << true << false;
        QTest::newRow("lobby, joined") << 19 << false << true << false;
        QTest::newRow("lobby, hosting") << 19 << true << false << true;
        QTest::newRow("game") << 20 << true << false << false;
        QTest::newRow("game, player overlay") << 20 << false << true << true;
        QTest::newRow("credits") << 21 << false << false << false;
        QTest::newRow("message screen") << 22 << true << true << false;
    }

    void cursorVisible()
    {
        QFETCH(int, top);
        QFETCH(bool, host);
        QFETCH(bool, tabHeld);
        QFETCH(bool, visible);
        QCOMPARE(isCursorVisible(GuiState(top), host, tabHeld), visible);
    }

    void firstEntry()
    {
        // The server list starts at entry 9; the main menu and options start at 0.
        QCOMPARE(firstEntryOf(GuiServerlist), 9);
        QCOMPARE(firstEntryOf(GuiMainMenu), 0);
        QCOMPARE(firstEntryOf(GuiOptions), 0);
    }
};

// This main builds no application object, so the stack logic runs without any window or event
// loop.
QTEST_APPLESS_MAIN(TestStateStack)
#include "tst_statestack.moc"
