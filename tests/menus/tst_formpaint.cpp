// The forms and the server browser as they are painted, on a fake frame:
// which entries each mode registers for the mouse and where, the pens of
// current, normal and disabled entries, the text cursor with its selection
// and blinking, the browser's rows, status lines and busy sign, and what a
// hostile server entry can do to the table (nothing beyond its cell).

#include "FakeFrame.h"
#include "PaintSupport.h"
#include "TextRecorder.h"

#include "menus/FormRows.h"
#include "menus/MenuScreens.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"
#include "network/ServerData.h"

#include <QPainter>
#include <QTest>

namespace {

using States = QList<GuiState>;

struct Painted
{
    QImage image;
    RecordedTexts texts;
};

// Paints a screen once into a text recorder (registering its rectangles
// when the frame's table is empty) and once into a picture.
Painted paint(Screen &screen, QSize size = QSize(640, 480))
{
    Painted result;
    TextRecorder recorder(size);
    {
        QPainter painter(&recorder);
        screen.paint(painter, size);
    }
    result.texts = recorder.recorded;
    result.image = canvas(size);
    QPainter painter(&result.image);
    screen.paint(painter, size);
    return result;
}

// The bounding box of the pixels in which two pictures differ.
QRect differingPixels(const QImage &a, const QImage &b)
{
    QRect bounds;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Whether a translucent fill of this grey shows somewhere in rect.
bool hasFill(const QImage &image, const QRect &rect, const QColor &fill)
{
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == fill.alpha() && std::abs(c.red() - fill.red()) <= 2)
                return true;
        }
    return false;
}

QList<int> registered(const EntryRects &rects)
{
    QList<int> entries;
    for (const EntryRects::Entry &e : rects.all())
        entries << e.entry;
    return entries;
}

// The rectangles registered for the entries, in the order given.
QList<QRect> rectsOf(const EntryRects &rects, const QList<int> &entries)
{
    QList<QRect> result;
    for (const int entry : entries)
        result << rects.rectOf(entry);
    return result;
}

ServerData *server(const QString &name, const QString &version = applicationVersion,
                   int players = 1, int maxPlayers = 4)
{
    return new ServerData(version, QStringLiteral("10.0.0.1"), name, 27403, false, false, players,
                          maxPlayers, 20, QString(), nullptr);
}

struct Screens
{
    explicit Screens(States states) : frame(std::move(states)) {}
    FakeFrame frame;
    MenuScreens screens{frame};
};

} // namespace

class TestFormPaint : public QObject
{
    Q_OBJECT

private slots:
    void cursorAlpha_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<double>("alpha");
        QTest::newRow("0") << 0 << 1.0;
        QTest::newRow("10") << 10 << 0.6;
        QTest::newRow("25") << 25 << 0.0;
        QTest::newRow("50") << 50 << 1.0;
        QTest::newRow("75") << 75 << 0.0;
        QTest::newRow("100") << 100 << 1.0;
    }
    void cursorAlpha()
    {
        QFETCH(int, counter);
        QFETCH(double, alpha);
        QCOMPARE(FormRows::cursorAlpha(counter), alpha);
    }

    // The host form in each mode: the entries registered and the pens.
    void hostForm_data()
    {
        QTest::addColumn<GuiState>("top");
        QTest::addColumn<bool>("usePassword");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<QString>("pens"); // rows 0-5, Host, Back: c current, n normal, d disabled
        QTest::addColumn<bool>("titleDimmed");
        QTest::newRow("choosing") << GuiHostMenu << true << 2 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7}
                                  << "nncnnnnn" << false;
        QTest::newRow("password off: shown disabled, still hovered")
            << GuiHostMenu << false << 3 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "nnndnnnn"
            << false;
        QTest::newRow("editing the name")
            << GuiHostName << true << 0 << QList<int>{0} << "cddddddd" << true;
        QTest::newRow("editing the password")
            << GuiHostPassword << true << 3 << QList<int>{3} << "dddcdddd" << true;
        QTest::newRow("editing the port")
            << GuiHostPort << true << 5 << QList<int>{5} << "dddddcdd" << true;
    }
    void hostForm()
    {
        QFETCH(GuiState, top);
        QFETCH(bool, usePassword);
        QFETCH(int, current);
        QFETCH(QList<int>, registered);
        QFETCH(QString, pens);
        QFETCH(bool, titleDimmed);
        States states{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        if (top != GuiHostMenu)
            states << top;
        Screens s(states);
        s.frame.hostValues = {"Den", true, usePassword, "abc", 3, "27403"};
        s.frame.entry = current;
        const Painted p = paint(s.screens.hostForm);
        QCOMPARE(::registered(s.frame.rects), registered);

        const QStringList labels = HostForm::labels() << "Host"
                                                      << "Back";
        for (int i = 0; i < labels.size(); ++i) {
            const QColor expected = pens.at(i) == 'c'   ? Palette::entryCurrent
                                    : pens.at(i) == 'n' ? Palette::entryNormal
                                                        : Palette::disabled;
            QVERIFY2(p.texts.find(labels.at(i)).pen == expected, qPrintable(labels.at(i)));
        }
        const QString title = "Multiplayer (host)";
        QCOMPARE(p.texts.find(title).pen, titleDimmed ? Palette::dimmed : Palette::title);
        // The password as asterisks, never in the clear.
        QCOMPARE(p.texts.count("***"), 1);
        QCOMPARE(p.texts.count("abc"), 0);
    }

    // Rows span both columns; the splitscreen variant's title; a resize
    // registers the rectangles anew where the rows now are.
    void hostFormRows()
    {
        Screens s({GuiMainMenu, GuiSplitscreenMenu, GuiHostMenu});
        s.frame.hostValues = {"Den", false, false, "", 2, "27403"};
        const Painted small = paint(s.screens.hostForm);
        QVERIFY(!small.texts.find("Splitscreen (host)").text.isEmpty());
        const QList<QRect> rows = rectsOf(s.frame.rects, {0, 1, 2, 3, 4, 5});
        for (int k = 1; k < rows.size(); ++k) {
            QCOMPARE(rows.at(k).left(), rows.first().left());
            QCOMPARE(rows.at(k).width(), rows.first().width());
            QVERIFY(rows.at(k).top() > rows.at(k - 1).bottom());
        }
        // "Host" left of "Back" on the line below the rows.
        const QRect host = s.frame.rects.rectOf(6);
        const QRect back = s.frame.rects.rectOf(7);
        QVERIFY(host.top() > rows.last().bottom() && host.top() == back.top());
        QVERIFY(host.right() < back.left());

        s.frame.resize(QSize(1280, 960));
        paint(s.screens.hostForm, QSize(1280, 960));
        const QRect bigRow = s.frame.rects.rectOf(0);
        QVERIFY(bigRow.width() > rows.first().width());
        QVERIFY(bigRow.height() > rows.first().height());
    }

    // The cursor stands at the right edge at the end of the text, left of
    // the last character after one step left, and fades with the blink
    // counter; a selection is filled over the text. What the cursor and the
    // fill add is told by the difference to a picture without them.
    void cursorAndSelection()
    {
        Screens s({GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName});
        s.frame.hostValues = {"Den", false, false, "", 1, "27403"};
        auto picture = [&](int cursor, int anchor, int blink) {
            s.frame.cursor = cursor;
            s.frame.anchor = anchor;
            s.frame.blink = blink;
            return paint(s.screens.hostForm).image;
        };
        const QImage plain = picture(3, 3, 25); // the cursor invisible
        const QRect row = s.frame.rects.rectOf(0);
        const int right = row.right() + 1;
        const QFontMetrics metrics(s.frame.style.fontMenu);

        const QRect atEnd = differingPixels(plain, picture(3, 3, 0));
        QCOMPARE(atEnd.center().x(), right);
        // From the row's top to its bottom (the square cap reaches a pixel further).
        QVERIFY(atEnd.top() <= row.top() && atEnd.top() >= row.top() - 2);
        QVERIFY(atEnd.bottom() >= row.bottom());
        QCOMPARE(differingPixels(plain, picture(3, 3, 75)), QRect());
        const QRect oneLeft = differingPixels(plain, picture(2, 2, 50));
        QCOMPARE(oneLeft.center().x(), right - metrics.boundingRect("n").width());

        // Shift+Left twice from the end: the last two characters selected.
        const QRect fill = differingPixels(picture(1, 1, 25), picture(1, 3, 25));
        QCOMPARE(fill, QRect(right - metrics.boundingRect("en").width(), row.top(),
                             metrics.boundingRect("en").width(), row.height()));
    }

    // The join form's address row spans label and address; Connect and
    // Back are greyed out and take no mouse while the address is edited.
    void joinForm_data()
    {
        QTest::addColumn<GuiState>("top");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<QColor>("connectPen");
        QTest::newRow("choosing") << GuiJoinMenu << QList<int>{0, 1, 2} << Palette::entryNormal;
        QTest::newRow("editing") << GuiJoinAddress << QList<int>{0} << Palette::disabled;
    }
    void joinForm()
    {
        QFETCH(GuiState, top);
        QFETCH(QList<int>, registered);
        QFETCH(QColor, connectPen);
        States states{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu};
        if (top != GuiJoinMenu)
            states << top;
        Screens s(states);
        s.frame.address = "10.0.0.7:28000";
        const Painted p = paint(s.screens.joinForm);
        QCOMPARE(::registered(s.frame.rects), registered);
        QCOMPARE(p.texts.find("Connect").pen, connectPen);
        QCOMPARE(p.texts.find("IP-Address:").pen, Palette::entryCurrent);
        QCOMPARE(p.texts.find("10.0.0.7:28000").pen, Palette::entryCurrent);
        const QRect field = s.frame.rects.rectOf(0);
        QFont font = s.frame.style.fontMenu;
        const int w = QFontMetrics(font).boundingRect("IP-Address:123.123.123.123:12345").width();
        QCOMPARE(field, QRect((640 - w) / 2 - 50, field.top(), w + 100, field.height()));
        QCOMPARE(p.texts.find("Multiplayer (join)").pen,
                 top == GuiJoinMenu ? Palette::title : Palette::dimmed);
    }

    // The prompt: the explanation is never an entry, the password is shown
    // as one asterisk per character.
    void passwordPrompt_data()
    {
        QTest::addColumn<GuiState>("top");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<QColor>("explanationPen");
        QTest::newRow("choosing") << GuiPasswordMenu << 1 << QList<int>{0, 1, 2}
                                  << Palette::entryNormal;
        QTest::newRow("editing") << GuiPassword << 0 << QList<int>{0} << Palette::disabled;
    }
    void passwordPrompt()
    {
        QFETCH(GuiState, top);
        QFETCH(int, current);
        QFETCH(QList<int>, registered);
        QFETCH(QColor, explanationPen);
        States states{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist, GuiPasswordMenu};
        if (top != GuiPasswordMenu)
            states << top;
        Screens s(states);
        s.frame.password = "open sesame";
        s.frame.entry = current;
        const Painted p = paint(s.screens.passwordPrompt);
        QCOMPARE(::registered(s.frame.rects), registered);
        QCOMPARE(p.texts.find("You need a password to enter this server.").pen, explanationPen);
        QCOMPARE(p.texts.count("***********"), 1);
        QCOMPARE(p.texts.count("open sesame"), 0);
        QCOMPARE(p.texts.find("Connect").pen,
                 top == GuiPassword ? Palette::disabled : Palette::entryCurrent);
    }

    // One asterisk per character as typed, in both password fields: a
    // character beyond U+FFFF (a pair of UTF-16 units) is one, a combining
    // mark typed after its letter another, as the cursor steps over them.
    // The cursor (a unit index of the password) stands before the stars of
    // the characters after it.
    void passwordStars_data()
    {
        QTest::addColumn<GuiState>("field");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("stars");
        QTest::addColumn<int>("starsAfterCursor");
        const QString smile = QStringLiteral("\U0001F600");
        const QString eAcute = QStringLiteral("e\u0301");
        for (const GuiState field : {GuiHostPassword, GuiPassword}) {
            const char *name = field == GuiHostPassword ? "host form" : "prompt";
            QTest::addRow("%s: plain", name) << field << "abc" << 1 << "***" << 2;
            QTest::addRow("%s: a pair is one", name)
                << field << "a" + smile + "b" << 1 << "***" << 2;
            QTest::addRow("%s: pairs only", name)
                << field << smile + smile + smile << 2 << "***" << 2;
            QTest::addRow("%s: after a pair", name)
                << field << smile + "ab" + smile << 3 << "****" << 2;
            QTest::addRow("%s: a combining mark is its own", name)
                << field << eAcute + "x" << 2 << "***" << 1;
        }
    }
    void passwordStars()
    {
        QFETCH(GuiState, field);
        QFETCH(QString, password);
        QFETCH(int, cursor);
        QFETCH(QString, stars);
        QFETCH(int, starsAfterCursor);
        const bool host = field == GuiHostPassword;
        Screens s(
            host ? States{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, field}
                 : States{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist, GuiPasswordMenu, field});
        s.frame.hostValues = {"Den", false, true, password, 2, "27403"};
        s.frame.password = password;
        Screen &screen = host ? static_cast<Screen &>(s.screens.hostForm)
                              : static_cast<Screen &>(s.screens.passwordPrompt);
        auto picture = [&](int blink) {
            s.frame.cursor = s.frame.anchor = cursor;
            s.frame.blink = blink;
            return paint(screen);
        };
        const Painted plain = picture(25); // the cursor invisible
        QCOMPARE(plain.texts.count(stars), 1);
        QCOMPARE(plain.texts.count(password), 0);

        const QRect row = s.frame.rects.rectOf(host ? 3 : 0);
        const QFontMetrics metrics(s.frame.style.fontMenu);
        const int right = row.right() + 1;
        const QRect drawn = differingPixels(plain.image, picture(0).image);
        QCOMPARE(drawn.center().x(),
                 right - metrics.boundingRect(QString(starsAfterCursor, QLatin1Char('*'))).width());
    }

    // The options over the main menu, over the in-game menu, while a name
    // is edited and under the chat input.
    void options_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<QColor>("rankedPen");
        QTest::addColumn<QColor>("soundsPen");
        QTest::newRow("over the main menu") << States{GuiMainMenu, GuiOptions}
                                            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                            << Palette::entryNormal << Palette::entryNormal;
        QTest::newRow("in a game") << States{GuiLobby, GuiGameMenu, GuiOptions}
                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}
                                   << Palette::disabled << Palette::entryNormal;
        QTest::newRow("editing name 2") << States{GuiMainMenu, GuiOptions, GuiPlayerName2}
                                        << QList<int>{1} << Palette::disabled << Palette::disabled;
        QTest::newRow("under the chat input")
            << States{GuiLobby, GuiGameMenu, GuiOptions, GuiChat} << QList<int>{}
            << Palette::disabled << Palette::disabled;
    }
    void options()
    {
        QFETCH(States, states);
        QFETCH(QList<int>, registered);
        QFETCH(QColor, rankedPen);
        QFETCH(QColor, soundsPen);
        Screens s(states);
        s.frame.options.name1 = "Ann";
        s.frame.options.name2 = "Bea";
        s.frame.options.showPreview = 2;
        s.frame.options.quality = 1;
        s.frame.options.resolutionText = "1280x1024";
        s.frame.resolutionList = {{"1024x0768", QSizeF(1024, 768)}};
        s.frame.entry = 1;
        const Painted p = paint(s.screens.options);
        QCOMPARE(::registered(s.frame.rects), registered);
        const QStringList labels = OptionsScreen::labels();
        QCOMPARE(p.texts.find(labels.at(10)).pen, rankedPen);
        QCOMPARE(p.texts.find(labels.at(9)).pen, soundsPen);
        for (const char *value : {"Ann", "Bea", "Bottom", "Normal", "0x0"})
            QVERIFY2(p.texts.count(value) == 1, value);
        QCOMPARE(p.texts.find("Options").pen,
                 states.last() == GuiOptions ? Palette::title : Palette::dimmed);
    }

    // A name wider than its room is cut with an ellipsis before the label;
    // one being edited that fits is shown whole (the cursor moves in it).
    void optionsLongName()
    {
        Screens s({GuiMainMenu, GuiOptions});
        s.frame.options.name1 = QString(5000, QLatin1Char('W'));
        s.frame.options.name2 = "Bea";
        const Painted p = paint(s.screens.options);
        const QFontMetrics metrics(s.frame.style.fontMenu);
        const RecordedTexts::Item label = p.texts.find(OptionsScreen::labels().at(0));
        const auto name = std::find_if(p.texts.items.begin(), p.texts.items.end(),
                                       [](const auto &item) { return item.text.startsWith("WW"); });
        QVERIFY(name != p.texts.items.end());
        QVERIFY2(name->baseline.x() > label.baseline.x() + metrics.horizontalAdvance(label.text),
                 qPrintable(QString::number(name->baseline.x())));
        QVERIFY(name->text.endsWith(QChar(0x2026)));
        QCOMPARE(name->baseline.y(), label.baseline.y());
        QCOMPARE(p.texts.count("Bea"), 1);

        Screens editing({GuiMainMenu, GuiOptions, GuiPlayerName1});
        editing.frame.options.name1 = QString(12, QLatin1Char('W'));
        QCOMPARE(paint(editing.screens.options).texts.count(QString(12, QLatin1Char('W'))), 1);
    }

    // Whatever a value holds and however wide its glyphs, nothing of it
    // (its text, cursor or selection) is drawn left of its label's end,
    // right of its column (the cursor at the column's end at most) or
    // above or below its row: a value that does not fit is elided, one
    // being edited is cut at its column with its cursor kept inside. Told
    // by the pixels that a picture with the value adds to one with an empty
    // value.
    void valueStaysRightOfItsLabel_data()
    {
        QTest::addColumn<States>("states");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("cursor");
        const States host{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu};
        const States join{GuiMainMenu, GuiMultiplayerMenu, GuiJoinMenu};
        // As many characters as each field takes, of the per ten thousand
        // sign, a printable character nearly twice as wide as W.
        const QString name(18, QChar(0x2031));
        const QString player(16, QChar(0x2031));
        const QString typed = "mmmm.mmmmmmmmmmm.mmmm";
        QTest::newRow("server name") << host << "name"
                                     << "Name:" << name << 0;
        QTest::newRow("server name edited, cursor at the end")
            << States(host) + States{GuiHostName} << "name"
            << "Name:" << name << 18;
        QTest::newRow("server name edited, cursor at the start")
            << States(host) + States{GuiHostName} << "name"
            << "Name:" << name << 0;
        QTest::newRow("server name on lines of its own") << host << "name"
                                                         << "Name:"
                                                         << "Den\nDen\nDen\u2028Den" << 0;
        QTest::newRow("address") << join << "address"
                                 << "IP-Address:" << typed << 0;
        QTest::newRow("address typed, cursor at the end")
            << States(join) + States{GuiJoinAddress} << "address"
            << "IP-Address:" << typed << 21;
        QTest::newRow("address edited, cursor at the start")
            << States(join) + States{GuiJoinAddress} << "address"
            << "IP-Address:" << typed << 0;
        QTest::newRow("player name") << States{GuiMainMenu, GuiOptions} << "player"
                                     << "Playername 1:" << player << 0;
        QTest::newRow("player name edited")
            << States{GuiMainMenu, GuiOptions, GuiPlayerName1} << "player"
            << "Playername 1:" << player << 16;
    }
    void valueStaysRightOfItsLabel()
    {
        QFETCH(States, states);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(int, cursor);
        Screens s(states);
        s.frame.hostValues = {"", false, true, "", 4, "65535"};
        s.frame.cursor = s.frame.anchor = cursor;
        s.frame.blink = 0; // the cursor shown
        auto paintWith = [&](const QString &text) {
            if (field == "name")
                s.frame.hostValues.serverName = text;
            else if (field == "address")
                s.frame.address = text;
            else
                s.frame.options.name1 = text;
            Screen &screen = field == "address"  ? static_cast<Screen &>(s.screens.joinForm)
                             : field == "player" ? static_cast<Screen &>(s.screens.options)
                                                 : static_cast<Screen &>(s.screens.hostForm);
            return paint(screen);
        };
        const Painted empty = paintWith(QString());
        const Painted full = paintWith(value);
        const QRect labelRect = full.texts.find(label).rect;
        QVERIFY2(labelRect.isValid(), qPrintable(full.texts.texts().join('|')));
        const QRect added = differingPixels(empty.image, full.image);
        QVERIFY(added.isValid());
        QVERIFY2(added.left() > labelRect.right(),
                 qPrintable(QString("value from x %1, label to x %2")
                                .arg(added.left())
                                .arg(labelRect.right())));
        // The column ends with the row registered for the mouse; the cursor
        // at its end is centred there, its pen 3 px wide.
        const QRect row = s.frame.rects.rectOf(0);
        QVERIFY(row.isValid());
        QVERIFY2(added.right() <= row.right() + 2,
                 qPrintable(
                     QString("value to x %1, column to x %2").arg(added.right()).arg(row.right())));
        QVERIFY2(added.top() >= labelRect.top() - 2 && added.bottom() <= labelRect.bottom() + 2,
                 qPrintable(QString("value from y %1 to %2, row from %3 to %4")
                                .arg(added.top())
                                .arg(added.bottom())
                                .arg(labelRect.top())
                                .arg(labelRect.bottom())));
    }

    // The browser's status line for each answer of the master server.
    void browserStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("servers");
        QTest::addColumn<int>("filterPlayers");
        QTest::addColumn<QString>("line");
        QTest::newRow("asked") << 0 << 0 << -1 << "Retrieving severlist...";
        QTest::newRow("unreachable")
            << 4 << 0 << -1
            << "The masterserver could not be reached, so you can only connect to servers "
               "directly.";
        QTest::newRow("empty list") << 1 << 0 << -1 << "Could not find any active servers.";
        QTest::newRow("all filtered") << 2 << 2 << 0
                                      << "Could not find any active servers matching these "
                                         "filters.";
        QTest::newRow("rows") << 3 << 2 << -1 << "";
    }
    void browserStatus()
    {
        QFETCH(int, status);
        QFETCH(int, servers);
        QFETCH(int, filterPlayers);
        QFETCH(QString, line);
        Screens s({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        s.frame.list.filterPlayers = filterPlayers;
        for (int i = 0; i < servers; ++i)
            s.frame.list.addServer(server(QString::number(i), applicationVersion, 0));
        s.frame.browser.masterResult = status;
        s.frame.entry = 5;
        const Painted p = paint(s.screens.serverBrowser);
        const QString all = p.texts.texts().join(' ');
        if (line.isEmpty()) {
            QVERIFY(!all.contains("Could not") && !all.contains("Retrieving"));
        } else {
            QVERIFY2(all.contains(line), qPrintable(all));
        }
        // The filter panel is dim while no list has come.
        const QColor panel = status == 0 || status == 4 ? Palette::dimmed : Palette::tableText;
        QCOMPARE(p.texts.find("Ranked").pen, panel);
        QCOMPARE(p.texts.find("All").pen,
                 status == 0 || status == 4 ? Palette::dimmed : Palette::entryNormal);
        // The headers and filters take the mouse in every status.
        for (const int entry : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12})
            QVERIFY(s.frame.rects.rectOf(entry).isValid());
    }

    // Rows of another version are shown grey and are no entry: the row
    // entries count the joinable rows only; empty slots show "...".
    void browserRows()
    {
        Screens s({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        s.frame.list.addServer(server("first"));
        s.frame.list.addServer(server("older", "Beta 0.10"));
        s.frame.list.addServer(server("third"));
        s.frame.browser.masterResult = 2;
        s.frame.entry = 14;
        const Painted p = paint(s.screens.serverBrowser);
        QCOMPARE(p.texts.find("first").pen, Palette::entryCurrent);
        QCOMPARE(p.texts.find("older").pen, Palette::entryNormal);
        QCOMPARE(p.texts.count("..."), 7);
        const QRect first = s.frame.rects.rectOf(13);
        const QRect third = s.frame.rects.rectOf(14);
        QVERIFY(first.isValid() && third.isValid());
        QVERIFY(!s.frame.rects.rectOf(15).isValid());
        // Two row pitches apart: the grey row between them has no rectangle.
        QCOMPARE(third.top() - first.top(), 2 * int(15 * s.frame.style.scale));
        QCOMPARE(s.frame.rects.entryAt(QPoint(first.center().x(), (first.top() + third.top()) / 2 +
                                                                      first.height() / 2)),
                 -1);
        // The current row (entry 14, the third) is highlighted.
        QVERIFY(hasFill(p.image, third, Palette::panelFill));
        QVERIFY(!hasFill(p.image, first, Palette::panelFill));
    }

    // A server's name, version and counts stay in their cells: no line
    // break, no invisible controls, cut with an ellipsis at the column.
    void browserHostileEntry()
    {
        Screens s({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        const QString name = QString(300, QLatin1Char('W')) + "\n\u202eevil\u0007";
        s.frame.list.addServer(new ServerData(applicationVersion + " extra words here", "10.0.0.1",
                                              name, 27403, true, true, -2147483647, 2147483647,
                                              999999, QString(), nullptr));
        s.frame.list.addServer(server("next"));
        s.frame.browser.masterResult = 3;
        const Painted p = paint(s.screens.serverBrowser);
        const double scale = s.frame.style.scale;
        const int x0 = (640 - int(570 * scale)) / 2;
        QFont font = s.frame.style.fontTable;
        const QFontMetrics metrics(font);
        int cells = 0;
        for (const RecordedTexts::Item &item : p.texts.items) {
            if (!item.text.contains(QChar(0x2026)))
                continue;
            ++cells;
            QVERIFY(!item.text.contains('\n') && !item.text.contains(QChar(0x202e)) &&
                    !item.text.contains(QChar(7)));
            QVERIFY2(item.baseline.x() >= x0 + 35 * scale, qPrintable(item.text));
            QVERIFY(item.baseline.x() + metrics.horizontalAdvance(item.text) <=
                    x0 + (570 - 183) * scale + 1);
        }
        QCOMPARE(cells, 3); // the name, the version and the players
        // The next row is where it belongs.
        const RecordedTexts::Item next = p.texts.find("next");
        const int secondRowTop = int(60 * scale + (480 - int(195 * scale)) / 2);
        QVERIFY(next.baseline.y() > secondRowTop && next.baseline.y() < secondRowTop + 15 * scale);
        QCOMPARE(ServerBrowser::cellText("a\tb\u202ec", metrics, 500), QString("a\ufffdb\ufffdc"));
    }

    // The pager's links exist only where there is such a page; the busy
    // sign turns only while the list is awaited.
    void browserPagerAndBusySign()
    {
        Screens s({GuiMainMenu, GuiMultiplayerMenu, GuiServerlist});
        s.frame.browser.masterResult = 2;
        s.frame.browser.serverPage = 2;
        s.frame.browser.serverPageCount = 3;
        const double scale = s.frame.style.scale;
        const int w = int(570 * scale);
        const int h = int(195 * scale);
        const int x0 = (640 - w) / 2;
        const int y0 = (480 - h) / 2;
        const int right = int(x0 + w - 183 * scale);
        const QPoint centre(right + (x0 + w - right) / 2, int(y0 + h - 50 * scale));
        const QRect sign(centre - QPoint(22, 22), QSize(45, 45));

        s.frame.busy = true;
        const Painted busy = paint(s.screens.serverBrowser);
        QVERIFY(s.frame.rects.rectOf(6).isValid() && s.frame.rects.rectOf(7).isValid());
        QCOMPARE(busy.texts.count("< Page 1"), 1);
        QCOMPARE(busy.texts.count("Page 2/3"), 1);
        QCOMPARE(busy.texts.count("Page 3 >"), 1);
        QVERIFY(containsColour(busy.image, sign, Palette::entryNormal));

        s.frame.busy = false;
        s.frame.browser.serverPage = 1;
        s.frame.browser.serverPageCount = 1;
        s.frame.rects.clear();
        const Painted idle = paint(s.screens.serverBrowser);
        QVERIFY(!s.frame.rects.rectOf(6).isValid() && !s.frame.rects.rectOf(7).isValid());
        QVERIFY(!hasInk(idle.image, sign));
    }
};

QTEST_MAIN(TestFormPaint)
#include "tst_formpaint.moc"
