// The head-up display's texts, painted into images and text recorders: the
// chat list, the chat input with its wrapping, selection and cursor, and the
// banner.

#include "HudSupport.h"
#include "PaintSupport.h"
#include "TextRecorder.h"

#include "menus/Banner.h"
#include "menus/ChatOverlay.h"
#include "menus/OverlayStyle.h"
#include "menus/Palette.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

namespace {

using namespace hud;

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

// How much is painted: the pixels' opacity, summed.
qint64 inkAmount(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

} // namespace

class TestHudText : public QObject
{
    Q_OBJECT

private slots:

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
    // height, older ones above, 5 px apart; a line older than 15 s is not
    // drawn. Drawing removes nothing for its age: lines expire on time, by
    // the expiry below.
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
        QCOMPARE(chat.lines().size(), 3);
        QVERIFY(!oldest.isNull());
        const int h = lineHeight(style.fontChat, "second", 145, Qt::AlignLeft | Qt::TextWordWrap);
        for (int i = 0; i < shown; ++i) {
            const Item item = recorder.recorded.items.at(i);
            QCOMPARE(topLeft(item, style.fontChat), QPoint(5, 360 - h - i * (h + 5)));
            QCOMPARE(item.pen, Palette::chatText);
        }
    }

    // A line goes when it is older than 15 s: the list says when the next
    // one is due, and expiring removes exactly the lines past it.
    void chatExpiry()
    {
        ChatList chat;
        QVERIFY(!chat.msUntilExpiry(0));
        chat.add("first", 0);
        chat.add("second", 100);
        QPointer<GameChatMessage> first = chat.lines().last();
        QCOMPARE(chat.msUntilExpiry(0).value_or(-1), 15001);
        QCOMPARE(chat.msUntilExpiry(14000).value_or(-1), 1001);
        chat.expire(15000);
        QCOMPARE(chat.lines().size(), 2);
        QCOMPARE(chat.msUntilExpiry(15000).value_or(-1), 1);
        chat.expire(15001);
        QCOMPARE(chat.lines().size(), 1);
        QVERIFY(first.isNull());
        QCOMPARE(chat.msUntilExpiry(15001).value_or(-1), 100);
        // Overdue: at once.
        QCOMPARE(chat.msUntilExpiry(40000).value_or(-1), 0);
        chat.expire(40000);
        QVERIFY(chat.isEmpty());
        QVERIFY(!chat.msUntilExpiry(40000));
    }

    // The newest line whose top passes 122 * scale + 30 is drawn, and gone
    // with every older line after the frame; the lines below stay. Painting
    // again before then draws the same lines (a frame may paint its overlay
    // twice).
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
        const auto paint = [&] {
            TextRecorder recorder(size);
            QPainter painter(&recorder);
            chat.paint(painter, size, style, false, 100);
            painter.end();
            return recorder.recorded.texts();
        };
        const QStringList drawn = paint();
        QCOMPARE(drawn.size(), kept + 1);
        QCOMPARE(drawn.last(), QStringLiteral("line %1").arg(59 - kept));
        QCOMPARE(paint(), drawn);
        QCOMPARE(chat.lines().size(), 60);
        chat.dropReachedTop();
        QCOMPARE(chat.lines().size(), kept);
        QCOMPARE(chat.lines().last()->getMessage(), QStringLiteral("line %1").arg(60 - kept));
        QCOMPARE(paint(), drawn.mid(0, kept));
        chat.dropReachedTop();
        QCOMPARE(chat.lines().size(), kept);
    }

    // The list ends 10 px left of the centred player panel: narrower for a
    // host whose panel has the kick column. A line breaks at its spaces, and
    // a word wider than the column wherever it must: the whole line's ink
    // shows, on as many lines as it takes, none of it cut off at the column.
    void chatWrapWidth_data()
    {
        QTest::addColumn<bool>("widePanel");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("line");
        const QString words = QStringList(20, "word").join(' ');
        const QString unbroken = "[Bob] " + QString(100, 'W');
        QTest::newRow("joined player") << false << 145 << words;
        QTest::newRow("host of three places") << true << 125 << words;
        QTest::newRow("joined player, a word wider than the column") << false << 145 << unbroken;
        QTest::newRow("host, a word wider than the column") << true << 125 << unbroken;
        QTest::newRow("a right-to-left word wider than the column")
            << false << 145 << "[Bob] " + QString(100, QChar(0x5e9));
        QTest::newRow("a long word among short ones")
            << false << 145 << "see " + QString(60, 'm') + " and " + QString(40, 'W') + " ok";
    }
    void chatWrapWidth()
    {
        QFETCH(bool, widePanel);
        QFETCH(int, width);
        QFETCH(QString, line);
        const QSize size(640, 480);
        const OverlayStyle style = styleFor(size);
        ChatList chat;
        chat.add(line, 0);
        QImage image = canvas(size);
        QPainter painter(&image);
        chat.paint(painter, size, style, widePanel, 0);
        painter.end();
        const QRect ink = inkBounds(image, image.rect());
        QVERIFY2(ink.left() >= 5 && ink.right() < 5 + width && ink.right() > 5 + width - 40,
                 qPrintable(QString::number(ink.right())));
        QCOMPARE(ink.bottom() < 360, true);

        // The same line in one line, unclipped, with the chat's font and pen.
        const QFontMetrics metrics(style.fontChat);
        QImage oneLine = canvas(QSize(metrics.horizontalAdvance(line) + 20, 100));
        {
            QPainter one(&oneLine);
            one.setFont(style.fontChat);
            one.setPen(Palette::chatText);
            one.drawText(QPointF(5, 50), line);
        }
        const qint64 whole = inkAmount(oneLine);
        const qint64 shown = inkAmount(image);
        QVERIFY2(shown * 100 >= whole * 99,
                 qPrintable(QStringLiteral("%1 of the line's ink of %2 shows, within %3 rows")
                                .arg(shown)
                                .arg(whole)
                                .arg(ink.height())));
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

    // A character beyond U+FFFF (a pair of UTF-16 units) is never split
    // at a break, whichever unit the line would end after.
    void inputLineStartsKeepPairs_data()
    {
        QTest::addColumn<QString>("text");
        for (const QString &lead : {QString("[Ann] "), QString("[Ann] x")}) {
            const char *odd = lead.size() % 2 ? ", after an odd unit" : "";
            QTest::addRow("emoji%s", odd) << lead + QStringLiteral("\U0001F600").repeated(100);
            QTest::addRow("a wide mathematical letter%s", odd)
                << lead + QStringLiteral("\U0001D416").repeated(100);
            QTest::addRow("a narrow mathematical letter%s", odd)
                << lead + QStringLiteral("\U0001D456").repeated(100);
        }
    }
    void inputLineStartsKeepPairs()
    {
        QFETCH(QString, text);
        const QFontMetrics metrics(styleFor(QSize(640, 480)).fontChat);
        const QList<int> starts = ChatInput::measureLineStarts(text, metrics, 310);
        QVERIFY(starts.size() >= 3);
        for (int n = 1; n + 1 < starts.size(); ++n)
            QVERIFY2(!text.at(starts[n] - 1).isLowSurrogate(),
                     qPrintable(QStringLiteral("line %1 starts at unit %2, the second of a pair")
                                    .arg(n + 1)
                                    .arg(starts[n] - 1)));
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
};

QTEST_MAIN(TestHudText)
#include "tst_hudtext.moc"
