// The head-up display's panels, painted into images and text recorders: the
// player panel with its kick marks, the score, time and frame-rate displays,
// the points popups and their ageing, and the next-block preview.

#include "HudSupport.h"
#include "PaintSupport.h"
#include "TextRecorder.h"

#include "menus/EntryRects.h"
#include "menus/HudDisplays.h"
#include "menus/NextBlockPreview.h"
#include "menus/OverlayStyle.h"
#include "menus/Palette.h"
#include "menus/PlayerPanel.h"
#include "menus/PointsPopups.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GamePlayer.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

using namespace hud;

// Owns the GamePlayer records that a view only points to; each lives on the heap, so the pointers
// stay valid when the vector grows.
struct Players
{
    const GamePlayer *add(int connId, const QString &name, int color, bool autoColor, int status)
    {
        records.push_back(std::make_unique<GamePlayer>(connId, name, color, autoColor, status));
        return records.back().get();
    }
    std::vector<std::unique_ptr<GamePlayer>> records;
};

// Paints the panel onto a TextRecorder and returns what it recorded; painter.end() comes first so
// all drawing is finished before the recording is read.
RecordedTexts paintPanel(const OverlayStyle &style, const PlayerPanelView &view, bool full,
                         EntryRects &rects)
{
    TextRecorder recorder(style.size());
    QPainter painter(&recorder);
    PlayerPanel(style).paint(painter, style.size(), view, full, rects);
    painter.end();
    return recorder.recorded;
}

} // namespace

class TestHud : public QObject
{
    Q_OBJECT

private slots:
    // --- player panel ------------------------------------------------------

    void panelRect_data()
    {
        // The rows imply a row pitch of 22: four places give a height of 122, one place gives 56,
        // and 122 - 56 = 3 * 22.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<QRect>("rect");
        // The compact panel sits at (5, 5); the full panel is centred: (640 - 330) / 2 = 155 and
        // (480 - 122) / 2 = 179.
        QTest::newRow("compact") << QSize(640, 480) << 4 << false << false << QRect(5, 5, 230, 122);
        QTest::newRow("full, 640x480")
            << QSize(640, 480) << 4 << true << false << QRect(155, 179, 330, 122);
        // The kick column adds 40 px of width, and the panel stays centred: (640 - 370) / 2 = 135.
        QTest::newRow("full with kick column")
            << QSize(640, 480) << 4 << true << true << QRect(135, 179, 370, 122);
        QTest::newRow("one place")
            << QSize(640, 480) << 1 << true << false << QRect(155, 212, 330, 56);
        // Everything is scaled by 1.5: 230 * 1.5 = 345 wide, and three places give 122 - 22 = 100
        // high, times 1.5 = 150.
        QTest::newRow("scale 1.5")
            << QSize(960, 720) << 3 << false << false << QRect(5, 5, 345, 150);
    }
    void panelRect()
    {
        QFETCH(QSize, size);
        QFETCH(int, rows);
        QFETCH(bool, full);
        QFETCH(bool, kick);
        QFETCH(QRect, rect);
        const OverlayStyle style = styleFor(size);
        QCOMPARE(PlayerPanel(style).panelRect(size, rows, full, kick), rect);
    }

    void kickColumn_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<bool>("shown");
        // The rows show the column for the host's full panel when there is a place beyond the
        // host's own rows: more than one place, or more than two in splitscreen.
        QTest::newRow("host of four places") << true << true << 4 << false << true;
        QTest::newRow("host of two places") << true << true << 2 << false << true;
        QTest::newRow("host of two places in splitscreen") << true << true << 2 << true << false;
        QTest::newRow("host of one place") << true << true << 1 << false << false;
        QTest::newRow("host of three places in splitscreen") << true << true << 3 << true << true;
        QTest::newRow("a player who does not host") << true << false << 4 << false << false;
        QTest::newRow("compact panel of the host") << false << true << 4 << false << false;
    }
    void kickColumn()
    {
        QFETCH(bool, full);
        QFETCH(bool, host);
        QFETCH(int, rows);
        QFETCH(bool, splitscreen);
        QFETCH(bool, shown);
        QCOMPARE(PlayerPanel::hasKickColumn(full, host, rows, splitscreen), shown);
    }

    // The full panel of the host in the lobby: header, rows at a pitch of
    // 22, "..." for empty places, the own rows highlighted and framed while
    // waiting, "Auto" for a colour the server chose, pings, and one mark per
    // other connection (between a splitscreen client's two rows).
    void fullPanel()
    {
        const OverlayStyle style = styleFor(QSize(640, 480));
        const QFont &font = style.fontHud;
        Players players;
        PlayerPanelView view;
        view.entries = {players.add(0, "Me", 2, true, GamePlayer::Connected),
                        players.add(1, "Ann", 1, false, GamePlayer::Ready),
                        players.add(1, "Bob", 4, false, GamePlayer::Playing)};
        // Only the second entry's ping is set; the other rows show 999.
        const_cast<GamePlayer *>(view.entries.at(1))->ping = 42;
        view.rows = 4;
        view.ownId = 0;
        view.host = true;
        view.currentEntry = 0;
        view.top = GuiLobby;
        EntryRects rects;
        const RecordedTexts texts = paintPanel(style, view, true, rects);
        // The rect of "full with kick column" in panelRect_data, because the host of four places
        // gets the kick column.
        const QRect panel(135, 179, 370, 122);

        QCOMPARE(texts.texts(),
                 (QStringList{
                     "Name:", "Color:",  "Status:", "Ping:",   "Me",   "<",     "Auto",
                     ">",     "Waiting", "999",     "Ann",     "Blue", "Ready", "42",
                     "[X]",   "Bob",     "Magenta", "Playing", "999",  "...",
                 }));
        QCOMPARE(topLeft(texts.find("Name:"), font), panel.topLeft() + QPoint(5, 5));
        QCOMPARE(topLeft(texts.find("Color:"), font), panel.topLeft() + QPoint(125, 5));
        QCOMPARE(topLeft(texts.find("Status:"), font), panel.topLeft() + QPoint(220, 5));
        // The Ping header ends 5 px before the 40 px kick column, and the ping "42" is
        // right-aligned to the same line (right + 1 - 45).
        QCOMPARE(rightEdge(texts.find("Ping:"), font), panel.right() + 1 - 40 - 5);
        // Rows 35, 57, 79 and 101 below the panel's top.
        QCOMPARE(topLeft(texts.find("Me"), font).y(), panel.top() + 35);
        QCOMPARE(topLeft(texts.find("Ann"), font).y(), panel.top() + 57);
        QCOMPARE(topLeft(texts.find("Bob"), font).y(), panel.top() + 79);
        QCOMPARE(topLeft(texts.find("..."), font), panel.topLeft() + QPoint(5, 101));
        // Names in their colours, the server's choice of colour as "Auto" in white.
        QCOMPARE(texts.find("Me").pen, Palette::sharedColor(2));
        QCOMPARE(texts.find("Auto").pen, Palette::outline);
        QCOMPARE(texts.find("Blue").pen, Palette::sharedColor(1));
        QCOMPARE(texts.find("Waiting").pen, Palette::playerListYellow);
        QCOMPARE(texts.find("Ready").pen, Palette::playerListGreen);
        // "<" at the colour column, the word 5 px after it, ">" 5 px after the word.
        const int colourLeft = panel.left() + 125;
        QCOMPARE(topLeft(texts.find("<"), font).x(), colourLeft);
        const int autoLeft = colourLeft + 5 + textWidth(font, "<");
        QCOMPARE(topLeft(texts.find("Auto"), font).x(), autoLeft);
        QCOMPARE(topLeft(texts.find(">"), font).x(), autoLeft + 5 + textWidth(font, "Auto"));
        QCOMPARE(topLeft(texts.find("Waiting"), font).x(), panel.left() + 220);
        QCOMPARE(rightEdge(texts.find("42"), font), panel.right() + 1 - 45);
        // Ann and Bob are one connection: one mark, half a row lower, current and white.
        const Item mark = texts.find("[X]");
        // 11 is half the row pitch of 22, which puts the single mark for the connection of the
        // second and third rows between them.
        QCOMPARE(topLeft(mark, font).y(), panel.top() + 57 + 11);
        QCOMPARE(rightEdge(mark, font), panel.right() + 1 - 5);
        QCOMPARE(mark.pen, Palette::entryCurrent);
        // The only other connection is connection 1, so exactly one rect is registered, for mark
        // index 0.
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.all().first().entry, 0);
        // The registered rect has to cover the drawn mark so that clicking it picks the entry.
        QVERIFY(rects.all().first().rect.contains(topLeft(mark, font) + QPoint(2, 2)));

        // The own row is highlighted before its texts.
        QImage image = canvas();
        QPainter painter(&image);
        EntryRects more;
        PlayerPanel(style).paint(painter, image.size(), view, true, more);
        painter.end();
        // Sampled 20 px inside the right edge, away from the texts; the own row's pixel must be
        // more opaque than the plain row's.
        const QColor dark = image.pixelColor(panel.right() - 20, panel.top() + 35 + 10);
        const QColor plain = image.pixelColor(panel.right() - 20, panel.top() + 57 + 4);
        QVERIFY2(dark.alpha() > plain.alpha(), qPrintable(dark.name(QColor::HexArgb)));
    }

    // Marks by connection in key order; registered only on a paint that
    // finds the table empty and the lobby or the game on top; grey under
    // another screen, and white only for the current mark.
    void kickMarks_data()
    {
        // The view has connection 0 (own) and connections 2 and 3, so at most two marks, indexed 0
        // and 1 in key order.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("tableEmpty");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<int>("whiteMarks");
        QTest::newRow("lobby") << 4 << int(GuiLobby) << true << 1 << QList<int>{0, 1} << 1;
        QTest::newRow("game") << 4 << int(GuiGame) << true << 0 << QList<int>{0, 1} << 1;
        // A filled table means nothing is registered, yet the current mark is still drawn white.
        QTest::newRow("table already filled")
            << 4 << int(GuiLobby) << false << 0 << QList<int>{} << 1;
        // Under a menu or chat no mark is registered and none is white, though the marks are still
        // drawn.
        QTest::newRow("in-game menu over the game")
            << 4 << int(GuiGameMenu) << true << 0 << QList<int>{} << 0;
        QTest::newRow("chat input over the lobby")
            << 4 << int(GuiChat) << true << 0 << QList<int>{} << 0;
        // With two places the third entry gets no row, so its connection gets neither a mark nor a
        // rect.
        QTest::newRow("surplus entries are neither shown nor marked")
            << 2 << int(GuiLobby) << true << 0 << QList<int>{0} << 1;
        QTest::newRow("no mark is current")
            << 4 << int(GuiLobby) << true << -1 << QList<int>{0, 1} << 0;
    }
    void kickMarks()
    {
        QFETCH(int, rows);
        QFETCH(int, top);
        QFETCH(bool, tableEmpty);
        QFETCH(int, current);
        QFETCH(QList<int>, registered);
        QFETCH(int, whiteMarks);
        const OverlayStyle style = styleFor(QSize(640, 480));
        Players players;
        PlayerPanelView view;
        view.entries = {players.add(0, "Me", 0, false, GamePlayer::Ready),
                        players.add(2, "Ann", 1, false, GamePlayer::Ready),
                        players.add(3, "Bob", 2, false, GamePlayer::Ready)};
        view.rows = rows;
        view.ownId = 0;
        view.host = true;
        view.currentEntry = current;
        view.top = GuiState(top);
        EntryRects rects;
        if (!tableEmpty)
            rects.add(QRect(0, 0, 1, 1), 7);
        const RecordedTexts texts = paintPanel(style, view, true, rects);
        QList<int> entries;
        for (const EntryRects::Entry &e : rects.all())
            if (e.entry != 7)
                entries << e.entry;
        QCOMPARE(entries, registered);
        QCOMPARE(texts.count("Bob"), rows > 2 ? 1 : 0);
        int white = 0;
        for (const Item &item : texts.items) {
            if (item.text != "[X]")
                continue;
            // Every mark uses one of the two entry pens; only the current one uses entryCurrent.
            QVERIFY(item.pen == Palette::entryCurrent || item.pen == Palette::entryNormal);
            white += item.pen == Palette::entryCurrent;
        }
        QCOMPARE(white, whiteMarks);
        QCOMPARE(texts.count("[X]"), rows > 2 ? 2 : 1);
    }

    // The compact panel never shows colours or marks; status words by value.
    void compactPanel_data()
    {
        // Statuses 1 to 6 map to words and colours; 0, 7 and -3 show no word, so their colour
        // column is left as QColor().
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QColor>("pen");
        QTest::newRow("0") << 0 << QString() << QColor();
        QTest::newRow("connecting") << 1 << "Connecting" << QColor(Palette::outline);
        QTest::newRow("waiting") << 2 << "Waiting" << QColor(Palette::playerListYellow);
        QTest::newRow("ready") << 3 << "Ready" << QColor(Palette::playerListGreen);
        QTest::newRow("playing") << 4 << "Playing" << QColor(Palette::playerListGreen);
        QTest::newRow("spectating") << 5 << "Spectating" << QColor(Palette::playerListGreen);
        QTest::newRow("pausing") << 6 << "Pausing" << QColor(Palette::playerListGreen);
        QTest::newRow("7") << 7 << QString() << QColor();
        QTest::newRow("-3") << -3 << QString() << QColor();
    }
    void compactPanel()
    {
        QFETCH(int, status);
        QFETCH(QString, word);
        QFETCH(QColor, pen);
        const OverlayStyle style = styleFor(QSize(640, 480));
        Players players;
        PlayerPanelView view;
        // Colour -1 with the automatic flag: in the compact panel neither "Auto" nor a colour name
        // appears.
        view.entries = {players.add(0, "Me", 0, false, status),
                        players.add(1, "Ann", -1, true, status)};
        view.rows = 2;
        view.ownId = 0;
        view.host = true;
        view.top = GuiGame;
        EntryRects rects;
        const RecordedTexts texts = paintPanel(style, view, false, rects);
        // Headers, then per row the name, the status word if any, and the ping.
        QStringList expected{"Name:", "Status:", "Ping:", "Me"};
        if (!word.isEmpty())
            expected << word;
        expected << "999"
                 << "Ann";
        if (!word.isEmpty())
            expected << word;
        expected << "999";
        QCOMPARE(texts.texts(), expected);
        QVERIFY(rects.isEmpty());
        // The compact panel at (5, 5) puts the status column at 5 + 125 and the headers 5 px
        // lower, at y 10.
        QCOMPARE(topLeft(texts.find("Status:"), style.fontHud), QPoint(5 + 125, 10));
        // The compact panel is 230 wide with a 5 px margin and no kick column.
        QCOMPARE(rightEdge(texts.find("Ping:"), style.fontHud), 5 + 230 - 5);
        if (!word.isEmpty()) {
            QCOMPARE(texts.find(word).pen, pen);
            QCOMPARE(topLeft(texts.find(word), style.fontHud).x(), 5 + 125);
        }
        // A name without a colour of the table is written in white.
        QCOMPARE(texts.find("Ann").pen, Palette::outline);
    }

    // The longest name a server keeps is cut with an ellipsis before the
    // next column (the colour, or in the compact panel the status).
    void longName_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QSize>("size");
        QTest::newRow("lobby") << true << QSize(640, 480);
        QTest::newRow("lobby, 1280x1024") << true << QSize(1280, 1024);
        QTest::newRow("game") << false << QSize(640, 480);
    }
    void longName()
    {
        QFETCH(bool, full);
        QFETCH(QSize, size);
        const OverlayStyle style = styleFor(size);
        Players players;
        PlayerPanelView view;
        // Sixteen wide glyphs, so the name is too wide for the first column at any tested size.
        const QString longest(16, QLatin1Char('W'));
        view.entries = {players.add(0, longest, 1, false, GamePlayer::Ready),
                        players.add(1, "Ann", 2, false, GamePlayer::Ready)};
        view.rows = 2;
        view.ownId = 0;
        view.top = full ? GuiLobby : GuiGame;
        EntryRects rects;
        const RecordedTexts texts = paintPanel(style, view, full, rects);
        const QRect panel = PlayerPanel(style).panelRect(size, 2, full, false);
        const auto name = std::find_if(texts.items.begin(), texts.items.end(),
                                       [](const Item &item) { return item.text.startsWith("WW"); });
        QVERIFY(name != texts.items.end());
        // The cut name must end before the next column, which starts at the scaled offset of 125.
        QVERIFY2(rightEdge(*name, style.fontHud) < panel.left() + style.scaled(125.0),
                 qPrintable(name->text));
        QVERIFY(name->text.endsWith(QChar(0x2026)));
        // The second row is still drawn, so cutting the long name does not disturb the following
        // rows.
        QCOMPARE(texts.count("Ann"), 1);
    }

    // --- score, time and frame rate -----------------------------------------

    void boxes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("y");
        QTest::addColumn<QRect>("box");
        // The box is 118 wide and kept 5 px from the right edge: 640 - 5 - 118 = 517; y is passed
        // through unchanged.
        QTest::newRow("score under no preview") << QSize(640, 480) << 5 << QRect(517, 5, 118, 22);
        QTest::newRow("time under no preview") << QSize(640, 480) << 32 << QRect(517, 32, 118, 22);
        QTest::newRow("score under the top preview")
            << QSize(640, 480) << 128 << QRect(517, 128, 118, 22);
        // At scale 2 the height doubles to 44, and x is 1280 - 5 - 226 = 1049.
        QTest::newRow("scale 2") << QSize(1280, 960) << 5 << QRect(1049, 5, 226, 44);
    }
    void boxes()
    {
        QFETCH(QSize, size);
        QFETCH(int, y);
        QFETCH(QRect, box);
        const OverlayStyle style = styleFor(size);
        const HudDisplays displays(style);
        QCOMPARE(displays.boxRect(size, y), box);

        TextRecorder recorder(size);
        QPainter painter(&recorder);
        displays.paintScore(painter, size, y, 125);
        // 3723000 ms is 3723 s = 1 h 2 min 3 s, hence "01:02:03"; an empty final text makes the
        // time come from the milliseconds.
        displays.paintTime(painter, size, y, qint64(3723000), QString());
        painter.end();
        const RecordedTexts &texts = recorder.recorded;
        QCOMPARE(texts.texts(), (QStringList{"Score:", "125", "Time:", "01:02:03"}));
        // The label starts 5 px inside the box (640 - 118 = 522 = 517 + 5) and 3 px below its top.
        QCOMPARE(topLeft(texts.find("Score:"), style.fontHud),
                 QPoint(size.width() - box.width(), y + 3));
        // The value is right-aligned 5 px inside the box: 517 + 118 - 5 = 630 = 640 - 10.
        QCOMPARE(rightEdge(texts.find("125"), style.fontHud), size.width() - 10);
        QCOMPARE(topLeft(texts.find("01:02:03"), style.fontHud).y(), y + 3);
        QCOMPARE(texts.find("125").pen, Palette::outline);

        QImage image = canvas(size);
        QPainter onImage(&image);
        displays.paintScore(onImage, size, y, 0);
        onImage.end();
        // Inside the box the fill colour is painted; 2 px to its left the canvas stays fully
        // transparent, so the fill stops at the box.
        QCOMPARE(image.pixelColor(box.left() + 2, box.center().y()), Palette::backgroundFill);
        QCOMPARE(qAlpha(image.pixel(box.left() - 2, box.center().y())), 0);
    }

    void timeText_data()
    {
        QTest::addColumn<qint64>("playedMs");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QString>("shown");
        // Partial seconds are dropped: 125900 ms is 125 s, shown as 00:02:05.
        QTest::newRow("running") << qint64(125900) << QString() << "00:02:05";
        QTest::newRow("before the first game") << qint64(0) << QString() << "00:00:00";
        // A final text given by the server wins over the milliseconds, which would give 00:02:07.
        QTest::newRow("the server's final time") << qint64(127000) << "00:02:09"
                                                 << "00:02:09";
        // The hours count on past a day, as the server counts them.
        QTest::newRow("a day") << qint64(86400000) << QString() << "24:00:00";
        // 90190999 ms is 90190 s: 25 h (90000 s) plus 190 s, which is 3 min 10 s.
        QTest::newRow("25 hours") << qint64(90190999) << QString() << "25:03:10";
        QTest::newRow("99 hours") << qint64(359999000) << QString() << "99:59:59";
        QTest::newRow("100 hours") << qint64(360000000) << QString() << "100:00:00";
    }
    void timeText()
    {
        QFETCH(qint64, playedMs);
        QFETCH(QString, finalText);
        QFETCH(QString, shown);
        QCOMPARE(HudDisplays::timeText(playedMs, finalText), shown);
    }

    void frameRate()
    {
        const QSize size(800, 600);
        const OverlayStyle style = styleFor(size);
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        HudDisplays(style).paintFps(painter, size, 60);
        painter.end();
        const Item item = recorder.recorded.find("60 FPS");
        QCOMPARE(item.pen, Palette::fpsText);
        // Centred texts stand within a pixel of their rectangle's centre line.
        QVERIFY(qAbs(topLeft(item, style.fontFPS).y() - 5) <= 1);
        const int width = textWidth(style.fontFPS, "60 FPS");
        // Centred on the 800 px width: the baseline starts half the text width left of 400.
        QCOMPARE(int(item.baseline.x()), 400 - width / 2);
    }

    // --- points popups ------------------------------------------------------

    void popupBottom_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("bottom");
        // The values trace to 37ths of the height: 30 for one player, plus 0.75 per extra player,
        // less 21/25 = 0.84 per row and 0.84 over 1500 ms; for example 30 * 480 / 37 = 389.2 gives
        // 389.
        QTest::newRow("row 0 at birth") << 480 << 1 << 0 << 0 << 389;
        // Half the rise at 750 ms: (30 - 0.42) * 480 / 37 = 383.7, which truncates to 383.
        QTest::newRow("row 0, half way") << 480 << 1 << 0 << 750 << 383;
        QTest::newRow("a row higher at the end") << 480 << 1 << 0 << 1500 << int(29.16 * 480 / 37);
        QTest::newRow("row 3, two players")
            << 480 << 2 << 3 << 0 << int((30.75 - 21.0 * 3 / 25) * 480 / 37);
        QTest::newRow("four players") << 1024 << 4 << 0 << 0 << int(32.25 * 1024 / 37);
        QTest::newRow("three players") << 1024 << 3 << 0 << 0 << int(31.5 * 1024 / 37);
    }
    void popupBottom()
    {
        QFETCH(int, height);
        QFETCH(int, players);
        QFETCH(int, row);
        QFETCH(int, age);
        QFETCH(int, bottom);
        QCOMPARE(PointsPopups::bottomEdge(height, players, row, age), bottom);
    }

    // Drawn fading until 1500 ms, deleted by the first frame after. Ages
    // run on the game's clock, which does not start over at midnight (a
    // time of day would make a popup born at 23:59:59 younger than zero
    // after midnight, and keep it for a day).
    void popupAges_data()
    {
        QTest::addColumn<qint64>("born");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("alive");
        QTest::newRow("birth") << qint64(1000) << 0 << 255 << true;
        // The alpha falls linearly from 255: at half the life 255 / 2 = 127.5, and the check
        // allows a difference of 1.
        QTest::newRow("half way") << qint64(1000) << 750 << 128 << true;
        QTest::newRow("1500: drawn transparent") << qint64(1000) << 1500 << 0 << true;
        QTest::newRow("1501: gone") << qint64(1000) << 1501 << -1 << false;
        QTest::newRow("born a second before midnight, gone after it")
            << qint64(86399000) << 1501 << -1 << false;
    }
    void popupAges()
    {
        QFETCH(qint64, born);
        QFETCH(int, age);
        QFETCH(int, alpha);
        QFETCH(bool, alive);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        PointsPopups popups;
        popups.add(30, 0, born);
        // A QPointer turns null when the popup is deleted, which shows whether paint freed it.
        QPointer<GamePoints> popup = popups.popups().first();
        QCOMPARE(popup->getPoints(), 30);
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        // The clock passed in is born + age, so the popup is exactly age ms old during this paint.
        popups.paint(painter, size, style, 12, false, born + age);
        painter.end();
        QCOMPARE(popup.isNull(), !alive);
        QCOMPARE(popups.popups().size(), alive ? 1 : 0);
        if (!alive) {
            QVERIFY(recorder.recorded.items.isEmpty());
            return;
        }
        const Item item = recorder.recorded.find("+ 30");
        QVERIFY(qAbs(item.pen.alpha() - alpha) <= 1);
        // Centred on the 640 px width: the baseline starts half the text width left of 320.
        QCOMPARE(int(item.baseline.x()), 320 - textWidth(style.fontTiny, "+ 30") / 2);
        // Its bottom edge on the computed line.
        const int bottom =
            topLeft(item, style.fontTiny).y() +
            lineHeight(style.fontTiny, "+ 30", 640, Qt::AlignCenter | Qt::TextWordWrap);
        QVERIFY(qAbs(bottom - PointsPopups::bottomEdge(480, 1, 0, age)) <= 1);
    }

    // Over each view in splitscreen; each merge its own popup, row and age;
    // adding drops what expired, so no frame is needed to free them.
    void popupList()
    {
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        PointsPopups popups;
        popups.add(10, 2, 0);
        popups.add(50, 5, 1000);
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        // At 1200 ms both popups are alive (ages 1200 and 200); in splitscreen each is drawn once
        // per view, so four texts come out.
        popups.paint(painter, size, style, 24, true, 1200);
        painter.end();
        QCOMPARE(recorder.recorded.texts(), (QStringList{"+ 10", "+ 10", "+ 50", "+ 50"}));
        const int w = textWidth(style.fontTiny, "+ 50");
        // The view centres are 160 and 480, the middles of the two 320 px halves.
        QCOMPARE(int(recorder.recorded.items.at(2).baseline.x()), 160 - w / 2);
        QCOMPARE(int(recorder.recorded.items.at(3).baseline.x()), 480 - w / 2);

        QPointer<GamePoints> first = popups.popups().first();
        // At 1600 the first popup is 1600 ms old, past 1500, so add deletes it; the second is only
        // 600 ms old and stays beside the new one, which makes 2.
        popups.add(20, 0, 1600);
        QVERIFY(first.isNull());
        QCOMPARE(popups.popups().size(), 2);
        popups.clear();
        QVERIFY(popups.popups().isEmpty());
    }



    void previewPanels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<QList<QRect>>("panels");
        // The top panel is square and shares the score box's column: x 517, 118 by 118.
        QTest::newRow("top") << QSize(640, 480) << false << false
                             << QList<QRect>{QRect(517, 5, 118, 118)};
        QTest::newRow("top in splitscreen: one panel")
            << QSize(640, 480) << false << true << QList<QRect>{QRect(517, 5, 118, 118)};
        // The bottom panel is centred and kept 5 px from the bottom: (640 - 238) / 2 = 201 and 480
        // - 5 - 58 = 417.
        QTest::newRow("bottom") << QSize(640, 480) << true << false
                                << QList<QRect>{QRect(201, 417, 238, 58)};
        // In splitscreen each 320 px half centres its own panel: (320 - 238) / 2 = 41 and 320 + 41
        // = 361.
        QTest::newRow("bottom in splitscreen")
            << QSize(640, 480) << true << true
            << QList<QRect>{QRect(41, 417, 238, 58), QRect(361, 417, 238, 58)};
        QTest::newRow("scale 2, top")
            << QSize(1280, 960) << false << false << QList<QRect>{QRect(1049, 5, 226, 226)};
    }
    void previewPanels()
    {
        QFETCH(QSize, size);
        QFETCH(bool, bottom);
        QFETCH(bool, splitscreen);
        QFETCH(QList<QRect>, panels);
        const OverlayStyle style = styleFor(size);
        QCOMPARE(NextBlockPreview(style).panels(size, 5, bottom, splitscreen), panels);
    }

    // Only parked blocks show, each in its player's slot, the same blocks
    // under both views in splitscreen.
    void previewBlocks_data()
    {
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<QList<QPoint>>("cells"); // top-left corners of slot 1's first cell
        // Slot 1 is parked at -1000: the second slot, 60 px right of the first.
        QTest::newRow("top") << false << false << QList<QPoint>{QPoint(640 - 118 + 60, 58 - 12)};
        QTest::newRow("bottom") << true << false << QList<QPoint>{QPoint(206 + 60, 470 - 12)};
        QTest::newRow("bottom in splitscreen")
            << true << true
            << QList<QPoint>{QPoint(206 + 60 - 160, 458), QPoint(206 + 60 + 160, 458)};
    }
    void previewBlocks()
    {
        QFETCH(bool, bottom);
        QFETCH(bool, splitscreen);
        QFETCH(QList<QPoint>, cells);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        const int offsets[4] = {0, 0, 0, 0};
        // Only this block, parked at -1000, is expected to show; the one at 300 is in play and
        // must not appear.
        auto *parked = new GameBlock(5, -1000, -1000, 12);
        parked->boxes.append(new GameBox(3, offsets, offsets, 12));
        auto *falling = new GameBlock(6, 300, 300, 12);
        falling->boxes.append(new GameBox(4, offsets, offsets, 12));
        QHash<int, GameBlock *> blocks{{5, parked}, {6, falling}};
        QImage image = canvas(size);
        QPainter painter(&image);
        NextBlockPreview(style).paint(painter, size, blocks, 5, bottom, splitscreen);
        painter.end();
        for (const QPoint &cell : cells)
            QCOMPARE(image.pixelColor(cell + QPoint(6, 6)), Palette::sharedColor(3));
        // Nothing on the whole image has the falling block's colour 4.
        QVERIFY(!containsColour(image, image.rect(), Palette::sharedColor(4)));
        qDeleteAll(blocks);
    }
};

// QTEST_MAIN builds a full application object, which the painting and font metrics here use.
QTEST_MAIN(TestHud)
#include "tst_hud.moc"
