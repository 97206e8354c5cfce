// The head-up display's panels, painted into images and text recorders: the
// player panel with its kick marks, the score, time and frame-rate displays,
// the points popups and their ageing, the chat list and the chat input with
// its wrapping, selection and cursor, the banner, and the next-block preview.

#include "PaintSupport.h"
#include "TextRecorder.h"

#include "menus/Banner.h"
#include "menus/ChatOverlay.h"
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

using Item = RecordedTexts::Item;

OverlayStyle styleFor(QSize size)
{
    OverlayStyle style;
    style.resize(size.width(), size.height());
    return style;
}

// Width of a text as the overlay measures it.
int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, text)
        .width();
}

// How far below the top of its line the recorder reports a text's baseline.
qreal baselineOffset(const QFont &font)
{
    TextRecorder recorder(QSize(200, 200));
    QPainter painter(&recorder);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 200, 200), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Xg"));
    painter.end();
    return recorder.recorded.items.first().baseline.y();
}

// The top-left corner of a recorded one-line text.
QPoint topLeft(const Item &item, const QFont &font)
{
    return QPoint(int(item.baseline.x()), qRound(item.baseline.y() - baselineOffset(font)));
}

// The height the overlay measures for a text laid out in one line, or wrapped at width.
int lineHeight(const QFont &font, const QString &text, int width = 100000,
               int flags = Qt::AlignLeft)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), flags, text).height();
}

// A canvas that takes translucent text faithfully; read it as plain ARGB.
QImage translucentCanvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

int rightEdge(const Item &item, const QFont &font)
{
    return int(item.baseline.x()) + textWidth(font, item.text);
}

// The players of a panel, owned by the test.
struct Players
{
    const GamePlayer *add(int connId, const QString &name, int color, bool autoColor, int status)
    {
        records.push_back(std::make_unique<GamePlayer>(connId, name, color, autoColor, status));
        return records.back().get();
    }
    std::vector<std::unique_ptr<GamePlayer>> records;
};

RecordedTexts paintPanel(const OverlayStyle &style, const PlayerPanelView &view, bool full,
                         EntryRects &rects)
{
    TextRecorder recorder(style.size());
    QPainter painter(&recorder);
    PlayerPanel(style).paint(painter, style.size(), view, full, rects);
    painter.end();
    return recorder.recorded;
}

QImage paintInput(const OverlayStyle &style, const ChatInputView &view)
{
    QImage image = canvas(style.size());
    QPainter painter(&image);
    QList<int> starts;
    ChatInput(style).paint(painter, style.size(), view, starts);
    return image;
}

// Where the cursor's line stands in row y: the middle of the columns that
// change when it blinks out (-1 when it is not in that row).
int cursorX(const OverlayStyle &style, ChatInputView view, int y)
{
    view.blinkCounter = 0;
    const QImage shown = paintInput(style, view);
    view.blinkCounter = 25;
    const QImage hidden = paintInput(style, view);
    int first = -1;
    int last = -1;
    for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) != hidden.pixel(x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last + 1) / 2;
}

} // namespace

class TestHud : public QObject
{
    Q_OBJECT

private slots:
    // --- player panel ------------------------------------------------------

    void panelRect_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("compact") << QSize(640, 480) << 4 << false << false << QRect(5, 5, 230, 122);
        QTest::newRow("full, 640x480")
            << QSize(640, 480) << 4 << true << false << QRect(155, 179, 330, 122);
        QTest::newRow("full with kick column")
            << QSize(640, 480) << 4 << true << true << QRect(135, 179, 370, 122);
        QTest::newRow("one place")
            << QSize(640, 480) << 1 << true << false << QRect(155, 212, 330, 56);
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
        const_cast<GamePlayer *>(view.entries.at(1))->ping = 42;
        view.rows = 4;
        view.ownId = 0;
        view.host = true;
        view.currentEntry = 0;
        view.top = GuiLobby;
        EntryRects rects;
        const RecordedTexts texts = paintPanel(style, view, true, rects);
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
        QCOMPARE(topLeft(mark, font).y(), panel.top() + 57 + 11);
        QCOMPARE(rightEdge(mark, font), panel.right() + 1 - 5);
        QCOMPARE(mark.pen, Palette::entryCurrent);
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.all().first().entry, 0);
        QVERIFY(rects.all().first().rect.contains(topLeft(mark, font) + QPoint(2, 2)));

        // The own row is highlighted before its texts.
        QImage image = canvas();
        QPainter painter(&image);
        EntryRects more;
        PlayerPanel(style).paint(painter, image.size(), view, true, more);
        painter.end();
        const QColor dark = image.pixelColor(panel.right() - 20, panel.top() + 35 + 10);
        const QColor plain = image.pixelColor(panel.right() - 20, panel.top() + 57 + 4);
        QVERIFY2(dark.alpha() > plain.alpha(), qPrintable(dark.name(QColor::HexArgb)));
    }

    // Marks by connection in key order; registered only on a paint that
    // finds the table empty and the lobby or the game on top; grey under
    // another screen, and white only for the current mark.
    void kickMarks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("tableEmpty");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<int>("whiteMarks");
        QTest::newRow("lobby") << 4 << int(GuiLobby) << true << 1 << QList<int>{0, 1} << 1;
        QTest::newRow("game") << 4 << int(GuiGame) << true << 0 << QList<int>{0, 1} << 1;
        QTest::newRow("table already filled")
            << 4 << int(GuiLobby) << false << 0 << QList<int>{} << 1;
        QTest::newRow("in-game menu over the game")
            << 4 << int(GuiGameMenu) << true << 0 << QList<int>{} << 0;
        QTest::newRow("chat input over the lobby")
            << 4 << int(GuiChat) << true << 0 << QList<int>{} << 0;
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
            QVERIFY(item.pen == Palette::entryCurrent || item.pen == Palette::entryNormal);
            white += item.pen == Palette::entryCurrent;
        }
        QCOMPARE(white, whiteMarks);
        QCOMPARE(texts.count("[X]"), rows > 2 ? 2 : 1);
    }

    // The compact panel never shows colours or marks; status words by value.
    void compactPanel_data()
    {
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
        view.entries = {players.add(0, "Me", 0, false, status),
                        players.add(1, "Ann", -1, true, status)};
        view.rows = 2;
        view.ownId = 0;
        view.host = true;
        view.top = GuiGame;
        EntryRects rects;
        const RecordedTexts texts = paintPanel(style, view, false, rects);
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
        QCOMPARE(topLeft(texts.find("Status:"), style.fontHud), QPoint(5 + 125, 10));
        QCOMPARE(rightEdge(texts.find("Ping:"), style.fontHud), 5 + 230 - 5);
        if (!word.isEmpty()) {
            QCOMPARE(texts.find(word).pen, pen);
            QCOMPARE(topLeft(texts.find(word), style.fontHud).x(), 5 + 125);
        }
        // A name without a colour of the table is written in white.
        QCOMPARE(texts.find("Ann").pen, Palette::outline);
    }

    // --- score, time and frame rate -----------------------------------------

    void boxes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("y");
        QTest::addColumn<QRect>("box");
        QTest::newRow("score under no preview") << QSize(640, 480) << 5 << QRect(517, 5, 118, 22);
        QTest::newRow("time under no preview") << QSize(640, 480) << 32 << QRect(517, 32, 118, 22);
        QTest::newRow("score under the top preview")
            << QSize(640, 480) << 128 << QRect(517, 128, 118, 22);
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
        displays.paintTime(painter, size, y, QTime(1, 2, 3), QString());
        painter.end();
        const RecordedTexts &texts = recorder.recorded;
        QCOMPARE(texts.texts(), (QStringList{"Score:", "125", "Time:", "01:02:03"}));
        QCOMPARE(topLeft(texts.find("Score:"), style.fontHud),
                 QPoint(size.width() - box.width(), y + 3));
        QCOMPARE(rightEdge(texts.find("125"), style.fontHud), size.width() - 10);
        QCOMPARE(topLeft(texts.find("01:02:03"), style.fontHud).y(), y + 3);
        QCOMPARE(texts.find("125").pen, Palette::outline);

        QImage image = canvas(size);
        QPainter onImage(&image);
        displays.paintScore(onImage, size, y, 0);
        onImage.end();
        QCOMPARE(image.pixelColor(box.left() + 2, box.center().y()), Palette::backgroundFill);
        QCOMPARE(qAlpha(image.pixel(box.left() - 2, box.center().y())), 0);
    }

    void timeText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("running") << QTime(0, 2, 5, 900) << QString() << "00:02:05";
        QTest::newRow("before the first game") << QTime(0, 0) << QString() << "00:00:00";
        QTest::newRow("the server's final time") << QTime(0, 2, 7) << "00:02:09"
                                                 << "00:02:09";
    }
    void timeText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, finalText);
        QFETCH(QString, shown);
        QCOMPARE(HudDisplays::timeText(time, finalText), shown);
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
        QTest::newRow("row 0 at birth") << 480 << 1 << 0 << 0 << 389;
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
        QPointer<GamePoints> popup = popups.popups().first();
        QCOMPARE(popup->getPoints(), 30);
        TextRecorder recorder(size);
        QPainter painter(&recorder);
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
        popups.paint(painter, size, style, 24, true, 1200);
        painter.end();
        QCOMPARE(recorder.recorded.texts(), (QStringList{"+ 10", "+ 10", "+ 50", "+ 50"}));
        const int w = textWidth(style.fontTiny, "+ 50");
        QCOMPARE(int(recorder.recorded.items.at(2).baseline.x()), 160 - w / 2);
        QCOMPARE(int(recorder.recorded.items.at(3).baseline.x()), 480 - w / 2);

        QPointer<GamePoints> first = popups.popups().first();
        popups.add(20, 0, 1600);
        QVERIFY(first.isNull());
        QCOMPARE(popups.popups().size(), 2);
        popups.clear();
        QVERIFY(popups.popups().isEmpty());
    }

    // --- chat list ----------------------------------------------------------

    void chatLineText_data()
    {
        QTest::addColumn<int>("playerId");
        QTest::addColumn<bool>("hasSender");
        QTest::addColumn<QString>("line"); // empty: no line
        QTest::newRow("stats notice") << -1 << false << "Notice: hello";
        QTest::newRow("stats error") << -2 << false << "Error: hello";
        QTest::newRow("joined") << -3 << false << "Notice: hello";
        QTest::newRow("left") << -4 << false << "Notice: hello";
        QTest::newRow("-5") << -5 << true << QString();
        QTest::newRow("slot 2") << 2 << true << "[Bob] hello";
        QTest::newRow("an empty slot") << 3 << false << QString();
    }
    void chatLineText()
    {
        QFETCH(int, playerId);
        QFETCH(bool, hasSender);
        QFETCH(QString, line);
        const auto text = ChatList::lineText(
            playerId, "hello", hasSender ? std::optional<QString>("Bob") : std::nullopt);
        QCOMPARE(text.has_value(), !line.isEmpty());
        if (text)
            QCOMPARE(*text, line);
    }

    // Newest at the bottom, its bottom edge at three quarters of the
    // height, older ones above, 5 px apart; lines expire after 15 s.
    void chatStack_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("shown");
        QTest::newRow("within a second") << 900 << 3;
        QTest::newRow("the oldest at 15000 ms") << 15000 << 3;
        QTest::newRow("the oldest at 15001 ms") << 15001 << 2;
    }
    void chatStack()
    {
        QFETCH(int, age);
        QFETCH(int, shown);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        ChatList chat;
        chat.add("first", 0);
        chat.add("second", 100);
        chat.add("third", 200);
        QPointer<GameChatMessage> oldest = chat.lines().last();
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        chat.paint(painter, size, style, false, age);
        painter.end();
        const QStringList all{"third", "second", "first"};
        QCOMPARE(recorder.recorded.texts(), all.mid(0, shown));
        QCOMPARE(chat.lines().size(), shown);
        QCOMPARE(oldest.isNull(), shown < 3);
        const int h = lineHeight(style.fontChat, "second", 145, Qt::AlignLeft | Qt::TextWordWrap);
        for (int i = 0; i < shown; ++i) {
            const Item item = recorder.recorded.items.at(i);
            QCOMPARE(topLeft(item, style.fontChat), QPoint(5, 360 - h - i * (h + 5)));
            QCOMPARE(item.pen, Palette::chatText);
        }
    }

    // The newest line whose top passes 122 * scale + 30 is drawn and then
    // gone with every older line; the lines below stay.
    void chatTopLimit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
    }
    void chatTopLimit()
    {
        QFETCH(QSize, size);
        const OverlayStyle style = styleFor(size);
        ChatList chat;
        for (int i = 0; i < 60; ++i)
            chat.add(QStringLiteral("line %1").arg(i), i);
        const int h = lineHeight(style.fontChat, "line 10", 1000, Qt::AlignLeft | Qt::TextWordWrap);
        // Lines whose top stays at or below the limit, plus the one that crosses it.
        const float limit = 122.0f * style.scale + 30.0f;
        int kept = 0;
        while (float((3 * size.height()) / 4 - (kept + 1) * (h + 5) + 5) >= limit)
            ++kept;
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        chat.paint(painter, size, style, false, 100);
        painter.end();
        QCOMPARE(recorder.recorded.items.size(), kept + 1);
        QCOMPARE(chat.lines().size(), kept);
        QCOMPARE(chat.lines().last()->getMessage(), QStringLiteral("line %1").arg(60 - kept));
    }

    // The list ends 10 px left of the centred player panel: narrower for a
    // host whose panel has the kick column.
    void chatWrapWidth_data()
    {
        QTest::addColumn<bool>("widePanel");
        QTest::addColumn<int>("width");
        QTest::newRow("joined player") << false << 145;
        QTest::newRow("host of three places") << true << 125;
    }
    void chatWrapWidth()
    {
        QFETCH(bool, widePanel);
        QFETCH(int, width);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        ChatList chat;
        chat.add(QStringList(20, "word").join(' '), 0);
        QImage image = canvas(size);
        QPainter painter(&image);
        chat.paint(painter, size, style, widePanel, 0);
        painter.end();
        const QRect ink = inkBounds(image, image.rect());
        QVERIFY2(ink.left() >= 5 && ink.right() < 5 + width && ink.right() > 5 + width - 40,
                 qPrintable(QString::number(ink.right())));
        QCOMPARE(ink.bottom() < 360, true);
    }

    // A flood of lines while no frame is drawn keeps the list bounded, and
    // adding drops expired lines; the Client's reset frees every line.
    void chatMemory()
    {
        ChatList chat;
        QPointer<GameChatMessage> early;
        for (int i = 0; i < ChatList::maxLines + 50; ++i) {
            chat.add("spam", 1000);
            if (i == 0)
                early = chat.lines().first();
        }
        QCOMPARE(chat.lines().size(), ChatList::maxLines);
        QVERIFY(early.isNull());
        chat.add("later", 1000 + ChatList::lifetimeMs + 1);
        QCOMPARE(chat.lines().size(), 1);
        QPointer<GameChatMessage> last = chat.lines().first();
        chat.clear();
        QVERIFY(last.isNull());
        QVERIFY(chat.isEmpty());
    }

    // --- chat input ---------------------------------------------------------

    // As many characters on a line as fit, a long word broken in the middle,
    // trailing spaces counted.
    void inputLineStarts()
    {
        const OverlayStyle style = styleFor(QSize(640, 480));
        const QFontMetrics metrics(style.fontChat);
        const int wrap = 310;
        const QString text = "[Ann] " + QString(150, 'w');
        const QList<int> starts = ChatInput::measureLineStarts(text, metrics, wrap);
        QVERIFY(starts.size() >= 3);
        QCOMPARE(starts.first(), 1);
        QCOMPARE(starts.last(), text.size() + 1);
        for (int n = 1; n < starts.size(); ++n) {
            const QString line = text.mid(starts[n - 1] - 1, starts[n] - starts[n - 1]);
            QVERIFY(ChatInput::spacedWidth(metrics, line) <= wrap);
            // One more character would not have fitted.
            if (n + 1 < starts.size())
                QVERIFY(ChatInput::spacedWidth(metrics, line + text.at(starts[n] - 1)) > wrap);
        }
        const QString spaced = "[Ann] ab" + QString(200, ' ');
        const QList<int> spacedStarts = ChatInput::measureLineStarts(spaced, metrics, wrap);
        QVERIFY(spacedStarts.size() >= 3);
    }

    // The cursor moves right with each trailing space; at the first
    // character of the second line it stands at the end of the first.
    void inputCursor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("line");       // the line the cursor is drawn on
        QTest::addColumn<QString>("before"); // the part of its line before it
        QTest::newRow("end of a word") << "ab" << 2 << 0 << "[Ann] ab";
        QTest::newRow("after two spaces") << "ab  " << 4 << 0 << "[Ann] ab  ";
        QTest::newRow("at the start of the text") << "ab" << 0 << 0 << "[Ann] ";
    }
    void inputCursor()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, line);
        QFETCH(QString, before);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        ChatInputView view;
        view.name = "Ann";
        view.text = text;
        view.anchor = view.cursor = cursor;
        TextRecorder recorder(size);
        QList<int> starts;
        QPainter painter(&recorder);
        ChatInput(style).paint(painter, size, view, starts);
        painter.end();
        QCOMPARE(starts, (QList<int>{1, int(("[Ann] " + text).size()) + 1}));
        // One line, 5 px inside the box, whose bottom is 5 px above the widget's.
        const Item item = recorder.recorded.items.value(line);
        const QFontMetrics metrics(style.fontChat);
        const int h =
            lineHeight(style.fontChat, "[Ann] " + text, 310, Qt::AlignLeft | Qt::TextWrapAnywhere);
        QCOMPARE(topLeft(item, style.fontChat), QPoint(165, 480 - 10 - h));
        const int y = topLeft(item, style.fontChat).y() + 2;
        // Measured from the line's right end: within a pixel of the width before it.
        const int x = cursorX(style, view, y);
        QVERIFY2(qAbs(x - 165 - ChatInput::spacedWidth(metrics, before)) <= 1,
                 qPrintable(QString::number(x)));
    }

    // Wrapped text: a cursor at the first character of the second line and
    // a selection across the break, which covers the end of the first line
    // and the start of the second.
    void inputAcrossABreak()
    {
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        const QFontMetrics metrics(style.fontChat);
        ChatInputView view;
        view.name = "Ann";
        view.text = QString(100, 'm');
        const QList<int> starts = ChatInput::measureLineStarts("[Ann] " + view.text, metrics, 310);
        QVERIFY(starts.size() >= 3);
        const int secondStart = starts.at(1) - 1 - 6; // in the text, after the prefix
        view.anchor = view.cursor = secondStart;

        TextRecorder recorder(size);
        {
            QPainter painter(&recorder);
            QList<int> cache;
            ChatInput(style).paint(painter, size, view, cache);
            QCOMPARE(cache, starts);
        }
        const QList<Item> &lines = recorder.recorded.items;
        QCOMPARE(lines.size(), starts.size() - 1);
        // Lines one line height apart, the last 5 px above the box's bottom.
        const int h = lineHeight(style.fontChat, "[Ann] " + view.text);
        const int firstTop = topLeft(lines.at(0), style.fontChat).y();
        QCOMPARE(topLeft(lines.at(1), style.fontChat).y(), firstTop + h);
        QCOMPARE(topLeft(lines.last(), style.fontChat).y() + h, 480 - 10);
        const int firstEnd = 165 + ChatInput::spacedWidth(metrics, lines.at(0).text);
        QCOMPARE(cursorX(style, view, firstTop + 2), firstEnd);
        QCOMPARE(cursorX(style, view, firstTop + h + 2), -1);

        // Selection from three before the break to three after it.
        view.anchor = secondStart - 3;
        view.cursor = secondStart + 3;
        view.blinkCounter = 25; // the cursor invisible
        const QImage image = paintInput(style, view);
        const auto selected = [&](int x, int y) {
            // The selection's grey over the box; text glyphs are white.
            const QColor c = image.pixelColor(x, y);
            return c.red() > 30 && c.red() < 120 && c.red() == c.green();
        };
        const int mWidth = ChatInput::spacedWidth(metrics, "m");
        QVERIFY(selected(firstEnd - mWidth - 1, firstTop + h - 2));
        QVERIFY(!selected(firstEnd - 5 * mWidth, firstTop + h - 2));
        QVERIFY(selected(165 + mWidth, firstTop + 2 * h - 2));
        QVERIFY(!selected(165 + 5 * mWidth, firstTop + 2 * h - 2));
    }

    // A cache measured for another text (the player list renamed the
    // player meanwhile) is measured again instead of cutting the text.
    void inputStaleCache()
    {
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        ChatInputView view;
        view.name = "Annabelle";
        view.text = "hi";
        QList<int> starts{1, 9};
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        ChatInput(style).paint(painter, size, view, starts);
        painter.end();
        QCOMPARE(starts, (QList<int>{1, 15}));
        QCOMPARE(recorder.recorded.texts(), QStringList{"[Annabelle] hi"});
    }

    // --- banner -------------------------------------------------------------

    void bannerText_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("countdown");
        QTest::addColumn<QString>("text");
        QTest::newRow("the last entry") << QStringList{"hint", "A\n\nB"} << ""
                                        << "A\n\nB";
        QTest::newRow("countdown over the hint") << QStringList{"hint"} << "Starting in 3..."
                                                 << "Starting in 3...\n\nhint";
        QTest::newRow("countdown alone") << QStringList{""} << "Starting in 2..."
                                         << "Starting in 2...";
        QTest::newRow("no messages") << QStringList{} << "Starting in 1..."
                                     << "";
    }
    void bannerText()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, countdown);
        QFETCH(QString, text);
        QCOMPARE(Banner::text(messages, countdown), text);
    }

    void bannerPlace_data()
    {
        QTest::addColumn<bool>("inGame");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("top"); // -1: centred
        QTest::newRow("lobby of four places") << true << int(GuiLobby) << 4 << 326;
        QTest::newRow("lobby of two places") << true << int(GuiLobby) << 2 << 304;
        QTest::newRow("game") << true << int(GuiGame) << 4 << -1;
        QTest::newRow("message screen over the lobby") << false << int(GuiLobby) << 4 << -1;
    }
    void bannerPlace()
    {
        QFETCH(bool, inGame);
        QFETCH(int, base);
        QFETCH(int, rows);
        QFETCH(int, top);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        const Banner banner(style);
        const QString text = "Press 'r' when you are ready.";
        const QRect rect = banner.textRect(size, text, inGame, GuiState(base), rows);
        QCOMPARE(rect.left(), (640 - rect.width()) / 2);
        QCOMPARE(rect.top(), top >= 0 ? top : (480 - rect.height()) / 2);

        QImage image = translucentCanvas(size);
        QPainter painter(&image);
        banner.paint(painter, size, text, inGame, GuiState(base), rows);
        painter.end();
        image = image.convertToFormat(QImage::Format_ARGB32);
        QVERIFY(rect.contains(inkBounds(image, image.rect())));
        QCOMPARE(inkColour(image, rect), Palette::bannerText);
    }

    // Wider than the widget less 20 px: wrapped at words, centred line by line.
    void bannerWraps()
    {
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        const QString text = QStringList(30, "connection").join(' ');
        const QRect rect = Banner(style).textRect(size, text, true, GuiGame, 4);
        QVERIFY(rect.width() <= 620);
        QVERIFY(rect.height() >= 3 * QFontMetrics(style.fontBanner).height());
        QCOMPARE(rect.left(), (640 - rect.width()) / 2);
    }

    // --- next-block preview -------------------------------------------------

    void previewPanels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<QList<QRect>>("panels");
        QTest::newRow("top") << QSize(640, 480) << false << false
                             << QList<QRect>{QRect(517, 5, 118, 118)};
        QTest::newRow("top in splitscreen: one panel")
            << QSize(640, 480) << false << true << QList<QRect>{QRect(517, 5, 118, 118)};
        QTest::newRow("bottom") << QSize(640, 480) << true << false
                                << QList<QRect>{QRect(201, 417, 238, 58)};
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
        QVERIFY(!containsColour(image, image.rect(), Palette::sharedColor(4)));
        qDeleteAll(blocks);
    }
};

QTEST_MAIN(TestHud)
#include "tst_hud.moc"
