// The one edit record of every text field, with the system clipboard of a
// real X server: typing under each field's rules, cursor and selection keys,
// copy, cut and paste (never a password onto the clipboard), and the end of
// editing by Escape and Return.

#include "KeySupport.h"
#include "OwnDisplay.h"
#include "gui/TextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace KeySupport;

// Every row drives one TextEdit against the platform clipboard and checks the field, the cursor,
// the anchor and the clipboard afterwards.
class TestTextEdit : public QObject
{
    Q_OBJECT

private slots:
    // Every row reads or writes the clipboard, so a missing clipboard stops the whole run here.
    void initTestCase() { QVERIFY(QGuiApplication::clipboard()); }

    void editing_data()
    {
        // The state only selects the rules through TextEdit::rulesFor; there is no stack involved.
        QTest::addColumn<int>("state"); // whose field rules apply
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Key sequences are built with the KeySupport helpers (key, ctrl, shift, typed, held,
        // times) and joined with +.
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("result");
        // When this is -1, anchor is also -1 and neither is compared; the row only requires that
        // editing ended.
        QTest::addColumn<int>("cursor"); // -1: editing has ended
        QTest::addColumn<int>("anchor");
        // This column shows copy and cut writing the clipboard, and that paste leaves it
        // unchanged.
        QTest::addColumn<QString>("clipboardAfter");

        // The port: digits 0-9 only, at most five.
        QTest::newRow("port: paste filtered and cut at five")
            << int(GuiHostPort) << ""
            << "12a34b56" << ctrl(Qt::Key_V) << "12345" << 5 << 5 << "12a34b56";
        // The dedicated Paste key behaves like Ctrl+V: "12x34567" is filtered to digits, then cut
        // at five.
        QTest::newRow("port: seven digits and a letter pasted")
            << int(GuiHostPort) << ""
            << "12x34567" << key(Qt::Key_Paste) << "12345" << 5 << 5 << "12x34567";
        // Two non-ASCII digit characters are refused, so only the ASCII 7 is taken.
        QTest::newRow("port: other number characters refused")
            << int(GuiHostPort) << ""
            << "" << typed(QString::fromUtf8("\u0663\uff14") + "7") << "7" << 1 << 1 << "";
        // Shift+Left selects "3"; the refused letter still deletes that selection.
        QTest::newRow("port: a letter over a selection removes it only")
            << int(GuiHostPort) << "123"
            << "" << shift(Qt::Key_Left) + typed("x") << "12" << 2 << 2 << "";
        // Shift+Home selects the whole port and "0" replaces it; Return then treats 0 as no port
        // and restores 27403.
        QTest::newRow("port: Return on no port brings the old one back")
            << int(GuiHostPort) << "27403"
            << "" << shift(Qt::Key_Home) + typed("0") + key(Qt::Key_Return) << "27403" << -1 << -1
            << "";
        QTest::newRow("port: past 65535 is no port either")
            << int(GuiHostPort) << "27403"
            << "" << shift(Qt::Key_Home) + typed("99999") + key(Qt::Key_Return) << "27403" << -1
            << -1 << "";
        // Five Backspaces empty the field first; Key_Enter confirms just as Return does.
        QTest::newRow("port: a new port stays")
            << int(GuiHostPort) << "27403"
            << "" << times(5, key(Qt::Key_Backspace)) + typed("8080") + key(Qt::Key_Enter) << "8080"
            << -1 << -1 << "";

        // Spaces: the server name takes them, the player names do not; Tab
        // is refused everywhere.
        QTest::newRow("server name takes spaces")
            << int(GuiHostName) << "My"
            << "" << typed(" game") << "My game" << 7 << 7 << "";
        // The blank in "a b" is dropped while the letters are kept.
        QTest::newRow("player name refuses spaces")
            << int(GuiPlayerName1) << "Ann"
            << "" << typed("a b") << "Annab" << 5 << 5 << "";
        QTest::newRow("address refuses spaces") << int(GuiJoinAddress) << ""
                                                << "" << typed("host 1") << "host1" << 5 << 5 << "";
        QTest::newRow("Tab refused") << int(GuiHostName) << "My"
                                     << "" << key(Qt::Key_Tab) << "My" << 2 << 2 << "";
        QTest::newRow("paste with spaces into a name")
            << int(GuiPlayerName2) << ""
            << "Jo Ann Lee" << ctrl(Qt::Key_V) << "JoAnnLee" << 8 << 8 << "Jo Ann Lee";

        // The maximum: a full field takes nothing, unless a selection goes first.
        QTest::newRow("full field takes nothing")
            << int(GuiPlayerName1) << "ABCDEFGHIJKL"
            << "" << typed("x") << "ABCDEFGHIJKL" << 12 << 12 << "";
        // The selected L is removed first, which frees one unit for x, so the length stays 12.
        QTest::newRow("full field, typing over a selection")
            << int(GuiPlayerName1) << "ABCDEFGHIJKL"
            << "" << shift(Qt::Key_Left) + typed("x") << "ABCDEFGHIJKx" << 12 << 12 << "";
        // "Ann" leaves room for 9 of the 13 pasted characters, giving 12.
        QTest::newRow("paste cut at the maximum")
            << int(GuiPlayerName1) << "Ann"
            << "bcdefghijklmn" << ctrl(Qt::Key_V) << "Annbcdefghij" << 12 << 12 << "bcdefghijklmn";
        // 99 plus a gives 100, the chat maximum, so b is refused.
        QTest::newRow("chat line of 100 takes no more")
            << int(GuiChat) << QString(99, QLatin1Char('c')) << "" << typed("ab")
            << QString(99, QLatin1Char('c')) + "a" << 100 << 100 << "";

        // A stored value longer than its field stays whole: typing and
        // pasting are refused while it is too long, erasing works, and once
        // it is shorter than the maximum it takes characters up to it.
        const QString address = QStringLiteral("brikwerk-game-server.lan.example.org.net:27500");
        QTest::newRow("too long: typing refused")
            << int(GuiJoinAddress) << address << "" << typed("x") << address << 46 << 46 << "";
        QTest::newRow("too long: paste refused") << int(GuiJoinAddress) << address << "abc"
                                                 << ctrl(Qt::Key_V) << address << 46 << 46 << "abc";
        // The selection is erased, but x is refused because the remaining 45 units are still over
        // 21.
        QTest::newRow("too long: a letter over a selection only erases")
            << int(GuiJoinAddress) << address << "" << shift(Qt::Key_Left) + typed("x")
            << address.chopped(1) << 45 << 45 << "";
        // Backspace removes the last unit, Home moves to the start and Delete removes the first
        // unit, leaving 44 units with the cursor at 0.
        QTest::newRow("too long: Backspace and Delete erase")
            << int(GuiJoinAddress) << address << ""
            << key(Qt::Key_Backspace) + key(Qt::Key_Home) + key(Qt::Key_Delete)
            << address.mid(1).chopped(1) << 0 << 0 << "";
        QTest::newRow("too long: Return keeps it whole")
            << int(GuiJoinAddress) << address << "" << key(Qt::Key_Return) << address << -1 << -1
            << "";
        // The 19-unit name loses 2 to reach 17, so x fits at 18 while y and z are refused.
        QTest::newRow("erased below the maximum: typing up to it")
            << int(GuiHostName) << "Weekend Marathon of"
            << "" << times(2, key(Qt::Key_Backspace)) + typed("xyz") << "Weekend Marathon x" << 18
            << 18 << "";

        // A character beyond U+FFFF is a pair of UTF-16 units: taken whole,
        // typed or pasted, never split by a limit (which counts units, as
        // the settings and the messages do), erased and stepped over whole.
        // A lone half of a pair is refused.
        const QString smile = QStringLiteral("\U0001F600");
        // 6 units for "smile ", 2 for the pair and 3 for " ok" put the cursor at 11.
        QTest::newRow("chat: an emoji typed")
            << int(GuiChat) << "smile "
            << "" << typed(smile + " ok") << "smile " + smile + " ok" << 11 << 11 << "";
        QTest::newRow("chat: text with an emoji pasted")
            << int(GuiChat) << ""
            << "smile " + smile + " ok" << ctrl(Qt::Key_V) << "smile " + smile + " ok" << 11 << 11
            << "smile " + smile + " ok";
        // 98 units plus a 2-unit pair reaches exactly 100.
        QTest::newRow("chat: a pair fills the line to its maximum")
            << int(GuiChat) << QString(98, QLatin1Char('c')) << smile << ctrl(Qt::Key_V)
            << QString(98, QLatin1Char('c')) + smile << 100 << 100 << smile;
        // Seven pairs would need 14 units; six fill the 12 and the seventh is refused whole.
        QTest::newRow("name: pairs typed up to the maximum")
            << int(GuiPlayerName1) << ""
            << "" << typed(smile.repeated(7)) << smile.repeated(6) << 12 << 12 << "";
        // After x only one unit is left, so the pair does not fit and the paste stops there; y
        // after it is not taken either.
        QTest::newRow("name: a paste stops at a pair that does not fit")
            << int(GuiPlayerName1) << "ABCDEFGHIJ"
            << "x" + smile + "y" << ctrl(Qt::Key_V) << "ABCDEFGHIJx" << 11 << 11
            << "x" + smile + "y";
        QTest::newRow("name: a pair typed into the last unit is refused")
            << int(GuiPlayerName1) << "ABCDEFGHIJK"
            << "" << typed(smile) << "ABCDEFGHIJK" << 11 << 11 << "";
        // The pasted text is high half, a, low half, low half; only a survives.
        QTest::newRow("lone halves of pairs refused")
            << int(GuiChat) << "" << QString(smile.at(0)) + "a" + smile.at(1) + smile.at(1)
            << ctrl(Qt::Key_V) << "a" << 1 << 1
            << QString(smile.at(0)) + "a" + smile.at(1) + smile.at(1);
        QTest::newRow("Backspace erases a pair whole")
            << int(GuiChat) << "ok" + smile << "" << key(Qt::Key_Backspace) << "ok" << 2 << 2 << "";
        QTest::newRow("Delete erases a pair whole")
            << int(GuiChat) << smile + "ok"
            << "" << key(Qt::Key_Home) + key(Qt::Key_Delete) << "ok" << 0 << 0 << "";
        // From the end, one Left steps over b and a second over the whole pair to position 1, so x
        // lands between a and the pair at cursor 2.
        QTest::newRow("Left steps over a pair")
            << int(GuiChat) << "a" + smile + "b"
            << "" << times(2, key(Qt::Key_Left)) + typed("x") << "ax" + smile + "b" << 2 << 2 << "";
        // Shift+Right from Home moves the cursor over both units of the pair (cursor 2, anchor 0),
        // so Ctrl+C copies the whole pair.
        QTest::newRow("Shift+Right selects a pair whole")
            << int(GuiChat) << smile + "b"
            << "" << key(Qt::Key_Home) + shift(Qt::Key_Right) + ctrl(Qt::Key_C) << smile + "b" << 2
            << 0 << smile;

        // Escape always restores; Return restores an emptied field only.
        QTest::newRow("Escape restores")
            << int(GuiPlayerName1) << "Ann"
            << "" << typed("xyz") + key(Qt::Key_Escape) << "Ann" << -1 << -1 << "";
        QTest::newRow("Return on an emptied field restores")
            << int(GuiPlayerName1) << "Ann"
            << "" << times(3, key(Qt::Key_Backspace)) + key(Qt::Key_Return) << "Ann" << -1 << -1
            << "";
        QTest::newRow("Return keeps the new text")
            << int(GuiPlayerName1) << "Ann"
            << "" << typed("e") + key(Qt::Key_Return) << "Anne" << -1 << -1 << "";
        // An auto-repeated Escape is ignored, so the field stays open with the cursor still at 3.
        QTest::newRow("held Escape does not end the field")
            << int(GuiPlayerName1) << "Ann"
            << "" << held(Qt::Key_Escape) << "Ann" << 3 << 3 << "";
        // Unlike Escape, a repeated Backspace erases each time: "Ann" becomes "A".
        QTest::newRow("held Backspace keeps deleting")
            << int(GuiPlayerName1) << "Ann"
            << "" << held(Qt::Key_Backspace) + held(Qt::Key_Backspace) << "A" << 1 << 1 << "";

        // Cursor and selection.
        QTest::newRow("Shift+Home then Ctrl+X cuts from the start to the cursor")
            << int(GuiHostName) << "Hello"
            << "before"
            << key(Qt::Key_Left) + key(Qt::Key_Left) + shift(Qt::Key_Home) + ctrl(Qt::Key_X) << "lo"
            << 0 << 0 << "Hel";
        QTest::newRow("Ctrl+C copies and keeps the text")
            << int(GuiHostName) << "Hello"
            << "before" << shift(Qt::Key_Left) + shift(Qt::Key_Left) + ctrl(Qt::Key_C) << "Hello"
            << 3 << 5 << "lo";
        QTest::newRow("nothing selected, nothing copied")
            << int(GuiHostName) << "Hello"
            << "before" << ctrl(Qt::Key_C) + ctrl(Qt::Key_X) << "Hello" << 5 << 5 << "before";
        // Two Shift+Rights from Home select "He"; typing J replaces it and clears the selection.
        QTest::newRow("selection grows with Shift and goes with a plain move")
            << int(GuiHostName) << "Hello"
            << "" << key(Qt::Key_Home) + shift(Qt::Key_Right) + shift(Qt::Key_Right) + typed("J")
            << "Jllo" << 1 << 1 << "";
        // Shift+Home from the end anchors at 5 with the cursor at 0; Shift+Right then selects
        // "ello", which J replaces, giving "HJ".
        QTest::newRow("Shift with the keypad's Home and arrows selects as with the others")
            << int(GuiHostName) << "Hello"
            << ""
            << key(Qt::Key_Home, Qt::ShiftModifier | Qt::KeypadModifier) +
                   key(Qt::Key_Right, Qt::ShiftModifier | Qt::KeypadModifier) + typed("J")
            << "HJ" << 2 << 2 << "";
        QTest::newRow("Shift+End selects to the end")
            << int(GuiHostName) << "Hello"
            << "" << key(Qt::Key_Home) + shift(Qt::Key_End) << "Hello" << 5 << 0 << "";
        QTest::newRow("Delete at the cursor")
            << int(GuiHostName) << "Hello"
            << "" << key(Qt::Key_Home) + key(Qt::Key_Delete) << "ello" << 0 << 0 << "";
        QTest::newRow("Backspace removes the selection")
            << int(GuiHostName) << "Hello"
            << "" << shift(Qt::Key_Home) + key(Qt::Key_Backspace) << "" << 0 << 0 << "";
        QTest::newRow("paste replaces the selection")
            << int(GuiHostName) << "Hello"
            << "Bye" << shift(Qt::Key_Home) + ctrl(Qt::Key_V) << "Bye" << 3 << 3 << "Bye";
        // With an empty clipboard the paste changes nothing, and the selection from 0 to 5
        // remains.
        QTest::newRow("empty clipboard pastes nothing")
            << int(GuiHostName) << "Hello"
            << "" << shift(Qt::Key_Home) + ctrl(Qt::Key_V) << "Hello" << 0 << 5 << "";

        // A password never reaches the clipboard; pasting into it works.
        QTest::newRow("password: Ctrl+C copies nothing")
            << int(GuiHostPassword) << "secret"
            << "before" << shift(Qt::Key_Home) + ctrl(Qt::Key_C) << "secret" << 0 << 6 << "before";
        QTest::newRow("password: Ctrl+X neither copies nor cuts")
            << int(GuiPassword) << "secret"
            << "before" << shift(Qt::Key_Home) + ctrl(Qt::Key_X) << "secret" << 0 << 6 << "before";
        QTest::newRow("password: paste with a space")
            << int(GuiPassword) << ""
            << "pw 1" << ctrl(Qt::Key_V) << "pw 1" << 4 << 4 << "pw 1";
    }
    void editing()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QFETCH(Keys, keys);
        QFETCH(QString, result);
        QFETCH(int, cursor);
        QFETCH(int, anchor);
        QFETCH(QString, clipboardAfter);

        // The clipboard is cleared for an empty column and not set to an empty string; the compare
        // then confirms the clipboard holds the row's text before any key is sent.
        QClipboard *board = QGuiApplication::clipboard();
        if (clipboard.isEmpty())
            board->clear();
        else
            board->setText(clipboard);
        QCOMPARE(board->text(), clipboard);

        // The record is given a pointer to this copy and writes its edits straight into it, which
        // is what the result compare reads.
        QString field = text;
        TextEdit edit;
        edit.begin(&field, TextEdit::rulesFor(GuiState(state)));
        bool ended = false;
        // Any outcome other than Edited ends editing; the QVERIFY at the top fails a row whose
        // keys continue after that point.
        for (const Key &k : keys) {
            QVERIFY(!ended);
            const TextEdit::Outcome outcome =
                edit.keyPress(k.key, k.modifiers, k.text, k.autoRepeat, board);
            if (outcome != TextEdit::Outcome::Edited) {
                // Confirm finishes with true and Cancel with false; the rows show that false
                // always restores the old text, while true restores it only when the new text is
                // empty or an invalid port.
                edit.finish(outcome == TextEdit::Outcome::Confirm);
                ended = true;
            }
        }
        QCOMPARE(field, result);
        // A negative expected cursor means the script had to end editing; otherwise it must still
        // be open, with its cursor and anchor as given.
        if (cursor < 0) {
            QVERIFY(ended);
            QVERIFY(!edit.isEditing());
        } else {
            QVERIFY(!ended);
            QCOMPARE(edit.cursor, cursor);
            QCOMPARE(edit.anchor, anchor);
        }
        QCOMPARE(board->text(), clipboardAfter);
    }

    void rules_data()
    {
        QTest::addColumn<int>("state");
        // Lengths are counted in UTF-16 units, as the pair rows above show.
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("spaces");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("secret");
        QTest::newRow("server name") << int(GuiHostName) << 18 << true << false << false;
        QTest::newRow("host password") << int(GuiHostPassword) << 12 << true << false << true;
        QTest::newRow("port") << int(GuiHostPort) << 5 << false << true << false;
        QTest::newRow("address") << int(GuiJoinAddress) << 21 << false << false << false;
        QTest::newRow("prompt password") << int(GuiPassword) << 12 << true << false << true;
        QTest::newRow("player name 1") << int(GuiPlayerName1) << 12 << false << false << false;
        QTest::newRow("player name 2") << int(GuiPlayerName2) << 12 << false << false << false;
        QTest::newRow("chat line") << int(GuiChat) << 100 << true << false << false;
    }
    void rules()
    {
        QFETCH(int, state);
        QFETCH(int, maxLength);
        QFETCH(bool, spaces);
        QFETCH(bool, digits);
        QFETCH(bool, secret);
        const TextEdit::Rules r = TextEdit::rulesFor(GuiState(state));
        QCOMPARE(r.maxLength, maxLength);
        QCOMPARE(r.allowSpaces, spaces);
        QCOMPARE(r.digitsOnly, digits);
        QCOMPARE(r.secret, secret);
    }

    // Without a field (the record was finished under a state that stayed),
    // Escape and Return still end the editing state; other keys do nothing.
    void noFieldStillEnds()
    {
        TextEdit edit;
        // Without begin there is no field and no clipboard (nullptr), yet Escape still cancels and
        // keypad Enter still confirms.
        QCOMPARE(edit.keyPress(Qt::Key_Escape, Qt::NoModifier, "\x1b", false, nullptr),
                 TextEdit::Outcome::Cancel);
        QCOMPARE(edit.keyPress(Qt::Key_Enter, Qt::KeypadModifier, "\r", false, nullptr),
                 TextEdit::Outcome::Confirm);
        // Other keys report Edited while changing nothing.
        QCOMPARE(edit.keyPress(Qt::Key_A, Qt::NoModifier, "a", false, nullptr),
                 TextEdit::Outcome::Edited);
        // finish on a record that has no field still leaves it not editing.
        edit.finish(true);
        QVERIFY(!edit.isEditing());
    }

    // A stored name longer than its field keeps its length; the cursor
    // starts at its end and typing is refused.
    void overlongStoredText()
    {
        // 16 characters stored, over the player-name maximum of 12.
        QString name = QStringLiteral("ABCDEFGHIJKLMNOP");
        TextEdit edit;
        edit.begin(&name, TextEdit::rulesFor(GuiPlayerName1));
        // begin puts the cursor at the end of the stored text, here 16, not at the maximum.
        QCOMPARE(edit.cursor, 16);
        // The keypress is refused while the text is over the maximum, so the name stays as stored.
        edit.keyPress(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), false, nullptr);
        QCOMPARE(name, QStringLiteral("ABCDEFGHIJKLMNOP"));
    }
};

BRIKWERK_OWN_DISPLAY_MAIN(TestTextEdit, 640, 480)
#include "tst_textedit.moc"
