// The highscore screen over byte fixtures of highscore.dat: pages of ten by
// player count, dates in the locale's short format, every text inside its
// column, the screen's colours, entries and page turns.

#include "FakeFrame.h"
#include "HighscoreSupport.h"
#include "TextRecorder.h"

#include "client/GameResult.h"
#include "client/Highscore.h"
#include "menus/EntryRects.h"
#include "menus/HighscoreScreen.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Twelve two-player games, scores 100-1200 in no order.
const QByteArray twelveTwoPlayer =
    "2026-02-01T20:00:00 700 70 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "80dd28dfa70c25d70e73e84f2d8312c3a9eb79f9\r\n"
    "2026-02-02T20:00:00 1200 120 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "322fa1b59d2fb58e6f107ecc9c2ba19b41d8ad3f\r\n"
    "2026-02-03T20:00:00 100 10 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "1112d004fdfc77710061448458b09d50b62d4576\r\n"
    "2026-02-04T20:00:00 900 90 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "098ecc060514d1a135be1acb70fe8003d73c34fc\r\n"
    "2026-02-05T20:00:00 300 30 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "f85c0d643b32651aa04c110347af77e8444d71bb\r\n"
    "2026-02-06T20:00:00 1100 110 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "e5533b46043bda6828c4b8335e53f4efb553ec93\r\n"
    "2026-02-07T20:00:00 500 50 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "ac487adc05537f6f6d441587406e150fb2be3542\r\n"
    "2026-02-08T20:00:00 200 20 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "a5e8089b19680db5cb498bf46e1df64d8db93f4c\r\n"
    "2026-02-09T20:00:00 1000 100 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "32a2d91da78b7e1959997864f12a719a6519c599\r\n"
    "2026-02-10T20:00:00 600 60 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "9901bdd1575f8a01e378e825e841d9c3efb3ee6a\r\n"
    "2026-02-11T20:00:00 800 80 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "3f87e86fd5bc9d03d420756bacb740008ae8d95a\r\n"
    "2026-02-12T20:00:00 400 40 00:05:00 2 Ada Bram Brikwerk Beta 0.92 "
    "5340d7e9593315af4621a4aa80b98d62e5a42905\r\n";

QList<int> scores(const HighscoreTable &table, int n)
{
    QList<int> result;
    for (GameResult *entry : table.table(n))
        result << entry->getScore();
    return result;
}

} // namespace

using namespace highscore;

class TestHighscore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        QFile::remove(QStringLiteral("highscore.dat"));
    }

    void pagesByPlayerCount()
    {
        writeFile(twelveTwoPlayer);
        FakeFrame frame({GuiMainMenu, GuiHighscore});
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        // Only what the page shows is kept.
        QCOMPARE(scores(screen.table(), 2),
                 (QList<int>{1200, 1100, 1000, 900, 800, 700, 600, 500, 400, 300}));
        QCOMPARE(totalEntries(screen.table()), 10);

        // Page 2 shows the ten highest and leaves out the two lowest.
        screen.setPage(2);
        const RecordedTexts page2 = paint(screen, frame);
        for (int score = 300; score <= 1200; score += 100)
            QCOMPARE(page2.count(QString::number(score)), 1);
        QCOMPARE(page2.count(QStringLiteral("200")), 0);
        QCOMPARE(page2.count(QStringLiteral("100")), 1); // the lines column of 1000
        QCOMPARE(page2.count(QStringLiteral("...")), 0);
        QCOMPARE(page2.count(QStringLiteral("Ada and Bram")), 10);
        QCOMPARE(page2.count(QStringLiteral("00:05:00")), 10);
        // Rows from the top down, highest first.
        QVERIFY(page2.find(QStringLiteral("1200")).baseline.y() <
                page2.find(QStringLiteral("1100")).baseline.y());

        // Every other page: ten empty rows.
        for (const int p : {1, 3, 4}) {
            screen.setPage(p);
            frame.rects.clear();
            const RecordedTexts other = paint(screen, frame);
            QCOMPARE(other.count(QStringLiteral("...")), 10);
            QCOMPARE(other.find(QStringLiteral("...")).pen, Palette::emptyRow);
        }
    }

    // The process runs in a German locale (main below): day before month.
    void dates()
    {
        writeFile(ties);
        FakeFrame frame({GuiMainMenu, GuiHighscore});
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        const RecordedTexts recorder = paint(screen, frame);
        QCOMPARE(recorder.count(QStringLiteral("14.03.26 21:26")), 1);
        QCOMPARE(recorder.count(QStringLiteral("15.03.26 08:00")), 1);
    }

    // At the usual sizes no text of a row crosses a column line or the
    // panel's edge: long names are cut. A date wider than its column is
    // condensed, as the head-up display's values are, and drawn whole; only
    // one that does not fit even at the narrowest is cut (expected of the
    // locale by BRIKWERK_TEST_DATES_CUT). The dates of other locales are
    // checked in processes of their own (the system locale is read once).
    void columns_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size :
             {QSize(640, 480), QSize(800, 600), QSize(1024, 768), QSize(1280, 720),
              QSize(1280, 1024), QSize(1920, 1080), QSize(2560, 1440)})
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }
    void columns()
    {
        QFETCH(QSize, size);
        const QDateTime when(QDate(2026, 12, 17), QTime(0, 0, 0));
        const QString longest(16, QLatin1Char('W')); // the longest name a server keeps
        writeFile(Highscore::line(when, 1000, 100, QStringLiteral("00:01:09"),
                                  {longest, longest, longest, longest})
                      .toUtf8() +
                  Highscore::line(when, 90, 9, QStringLiteral("00:01:09"), {QStringLiteral("Ada")})
                      .toUtf8());
        const QLocale locale = QLocale::system();
        const QString date = locale.toString(when, locale.dateTimeFormat(QLocale::ShortFormat));
        const bool cut = qEnvironmentVariableIntValue("BRIKWERK_TEST_DATES_CUT") != 0;
        FakeFrame frame({GuiMainMenu, GuiHighscore}, size);
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        const double s = frame.style.scale;
        const int w = int(570 * s);
        const int x = (size.width() - w) / 2;
        const int y = (size.height() - int(195 * s)) / 2;
        QList<int> lines{x};
        for (const double column : {15.0, 50.0, 80.0, 132.0, 235.0})
            lines << int(x + column * s);
        lines << x + w;
        for (const int page : {1, 4}) {
            screen.setPage(page);
            frame.rects.clear();
            const RecordedTexts recorder = paint(screen, frame);
            const int top = int(s * 45 + y);
            int cells = 0;
            RecordedTexts::Item drawnDate;
            for (const RecordedTexts::Item &item : recorder.items) {
                if (item.baseline.y() < top || item.baseline.y() > top + 15 * s)
                    continue; // not in the first row
                ++cells;
                // As drawn: in its own font, condensed or not.
                const double left = item.rect.left();
                const double right = item.rect.left() + item.rect.width();
                bool inside = false;
                for (int k = 0; k + 1 < lines.size(); ++k)
                    inside = inside || (left > lines.at(k) && right <= lines.at(k + 1));
                QVERIFY2(inside, qPrintable(QStringLiteral("%1 from %2 to %3")
                                                .arg(item.text)
                                                .arg(left - x)
                                                .arg(right - x)));
                if (left > lines.at(4) && right <= lines.at(5))
                    drawnDate = item;
            }
            QVERIFY(cells >= 6);
            const QString shown = QStringLiteral("\"%1\" for \"%2\" at stretch %3")
                                      .arg(drawnDate.text, date)
                                      .arg(drawnDate.font.stretch());
            if (!cut) {
                QVERIFY2(drawnDate.text == date, qPrintable(shown));
                // No narrower than needed: what fits keeps the table's font.
                const int natural = QFontMetrics(frame.style.fontTable).horizontalAdvance(date);
                if (natural < int(97 * s) - 2)
                    QVERIFY2(drawnDate.font.stretch() == frame.style.fontTable.stretch(),
                             qPrintable(shown));
            } else {
                // Cut only at the narrowest, and only at its end.
                QVERIFY2(drawnDate.text.endsWith(QChar(0x2026)), qPrintable(shown));
                QVERIFY2(date.startsWith(drawnDate.text.chopped(1)), qPrintable(shown));
                QVERIFY2(drawnDate.font.stretch() == 50, qPrintable(shown));
            }
        }
    }

    void columnsInOtherLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("cut"); // the date too wide even condensed
        QTest::newRow("C") << "C.UTF-8" << false;
        QTest::newRow("English (United States)") << "en_US.UTF-8" << false;
        QTest::newRow("Tamil (India)") << "ta_IN.UTF-8" << true;
    }
    void columnsInOtherLocales()
    {
        QFETCH(QString, locale);
        QFETCH(bool, cut);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRIKWERK_TEST_LOCALE"), locale);
        environment.insert(QStringLiteral("BRIKWERK_TEST_DATES_CUT"), cut ? "1" : "0");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("columns")});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
    }

    // A number or play time wider than its column at the table's font is
    // drawn whole, narrower, between the column's lines: never over the rank
    // or the column beside it. The play time is the server's, with up to six
    // digits of hours.
    void wideNumbers_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("playtime");
        const QString usual = QStringLiteral("00:02:00");
        QTest::newRow("seven digits") << QSize(640, 480) << 1421988 << 7 << usual;
        QTest::newRow("the largest score") << QSize(640, 480) << 2147483647 << 7 << usual;
        QTest::newRow("the largest score, 1280x1024")
            << QSize(1280, 1024) << 2147483647 << 7 << usual;
        QTest::newRow("five-digit lines") << QSize(640, 480) << 700 << 99999 << usual;
        QTest::newRow("five digits") << QSize(640, 480) << 99999 << 7 << usual;
        QTest::newRow("a play time of 100 hours")
            << QSize(640, 480) << 700 << 7 << QStringLiteral("100:00:00");
        QTest::newRow("the longest play time")
            << QSize(640, 480) << 700 << 7 << QStringLiteral("999999:59:59");
        QTest::newRow("the longest play time, 1280x1024")
            << QSize(1280, 1024) << 700 << 7 << QStringLiteral("999999:59:59");
    }
    void wideNumbers()
    {
        QFETCH(QSize, size);
        QFETCH(int, score);
        QFETCH(int, lines);
        QFETCH(QString, playtime);
        writeFile(Highscore::line(QDateTime(QDate(2026, 3, 15), QTime(8, 0)), score, lines,
                                  playtime, {QStringLiteral("Bram")})
                      .toUtf8());
        FakeFrame frame({GuiMainMenu, GuiHighscore}, size);
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        const RecordedTexts recorder = paint(screen, frame);
        const double s = frame.style.scale;
        const int x = (size.width() - int(570 * s)) / 2;
        auto column = [&](double from, double to) {
            return QRect(QPoint(int(x + from * s) + 1, 0), QPoint(int(x + to * s) - 1, 1 << 20));
        };
        const int rankRow = recorder.find(QStringLiteral("1")).rect.center().y();
        for (const auto &[text, cell] : {std::pair{QStringLiteral("1"), column(0, 15)},
                                         std::pair{QString::number(score), column(15, 50)},
                                         std::pair{QString::number(lines), column(50, 80)},
                                         std::pair{playtime, column(80, 132)}}) {
            const RecordedTexts::Item item = recorder.find(text);
            QVERIFY2(!item.text.isEmpty(), qPrintable(text + " is not drawn whole"));
            QVERIFY2(cell.contains(QRect(item.rect.left(), 0, item.rect.width(), 1)),
                     qPrintable(QStringLiteral("%1 from %2 to %3, its column from %4 to %5")
                                    .arg(text)
                                    .arg(item.rect.left() - x)
                                    .arg(item.rect.right() - x)
                                    .arg(cell.left() - x)
                                    .arg(cell.right() - x)));
            QVERIFY(std::abs(item.rect.center().y() - rankRow) <= 2);
            // No narrower than needed: what fits keeps the table's font.
            const int natural = QFontMetrics(frame.style.fontTable).horizontalAdvance(text);
            if (natural < cell.width() - 6)
                QVERIFY(std::abs(item.rect.width() - natural) <= 1);
        }
    }

    // A cell drawn condensed leaves the table's font to what is drawn after
    // it in its row and below: the players, an empty row's mark and the
    // headings. Rank 10 is condensed at every size; a play time of 100
    // hours or more too.
    void fontAfterCondensedCells_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("playtime");
        QTest::addColumn<QStringList>("condensed");
        QTest::addColumn<QStringList>("plain");
        const QStringList headings{"Pts.", "Lns.", "Playtime", "Date", "Player(s)"};
        QTest::newRow("rank 10 of an empty row")
            << 9 << QStringLiteral("00:02:00") << QStringList{"10"}
            << headings + QStringList{"...", "Bram"};
        QTest::newRow("the rows' long play times")
            << 10 << QStringLiteral("999999:59:59") << QStringList{"10", "999999:59:59"}
            << headings + QStringList{"Bram"};
    }
    void fontAfterCondensedCells()
    {
        QFETCH(int, entries);
        QFETCH(QString, playtime);
        QFETCH(QStringList, condensed);
        QFETCH(QStringList, plain);
        QByteArray bytes;
        for (int k = 0; k < entries; ++k)
            bytes += Highscore::line(QDateTime(QDate(2026, 3, 15), QTime(8, 0)), 100 + k, 7,
                                     playtime, {QStringLiteral("Bram")})
                         .toUtf8();
        writeFile(bytes);
        FakeFrame frame({GuiMainMenu, GuiHighscore}, QSize(640, 480));
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        const RecordedTexts recorder = paint(screen, frame);
        const QFont &table = frame.style.fontTable;
        for (const QString &text : condensed)
            QVERIFY2(recorder.find(text).font.stretch() != table.stretch(),
                     qPrintable(text + " is not drawn condensed"));
        QStringList wrong;
        for (const RecordedTexts::Item &item : recorder.items) {
            if (plain.contains(item.text) && item.font != table)
                wrong << QStringLiteral("%1 at stretch %2").arg(item.text).arg(item.font.stretch());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        for (const QString &text : plain)
            QVERIFY2(recorder.count(text) > 0, qPrintable(text + " is not drawn"));
    }

    // The ranks lie between the panel's left line and the score column's
    // line at every size the options offer, "10" too (wider than the room
    // left of the rank's right edge at the table's font), with their right
    // edges in one line; over the main menu, over a lobby and dimmed.
    void ranksInsideTheFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<GuiState>>("states");
        const QList<GuiState> mainMenu{GuiMainMenu, GuiHighscore};
        QTest::newRow("640x480") << QSize(640, 480) << mainMenu;
        QTest::newRow("800x600") << QSize(800, 600) << mainMenu;
        QTest::newRow("1024x768") << QSize(1024, 768) << mainMenu;
        QTest::newRow("1280x1024") << QSize(1280, 1024) << mainMenu;
        QTest::newRow("1366x768") << QSize(1366, 768) << mainMenu;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << mainMenu;
        QTest::newRow("2560x1600") << QSize(2560, 1600) << mainMenu;
        QTest::newRow("3840x2160") << QSize(3840, 2160) << mainMenu;
        QTest::newRow("800x600, over a lobby")
            << QSize(800, 600) << QList<GuiState>{GuiLobby, GuiGameMenu, GuiHighscore};
        QTest::newRow("1280x1024, under the chat input")
            << QSize(1280, 1024) << QList<GuiState>{GuiMainMenu, GuiHighscore, GuiChat};
    }
    void ranksInsideTheFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QList<GuiState>, states);
        QByteArray bytes;
        for (int score = 1000; score <= 10000; score += 1000)
            bytes += validLine(score);
        writeFile(bytes);
        FakeFrame frame(states, size);
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        QCOMPARE(screen.table().table(1).size(), 10);
        const RecordedTexts recorder = paint(screen, frame);
        const double s = frame.style.scale;
        const int x = (size.width() - int(570 * s)) / 2;
        const int y = (size.height() - int(195 * s)) / 2;
        const int scoreLine = int(x + 15 * s);
        // The panel's outline and the column lines straddle their x: clear
        // of both by a pixel.
        const QRect room(QPoint(x + 1, y), QPoint(scoreLine - 1, y + int(195 * s)));
        QList<int> rights;
        for (int rank = 1; rank <= 10; ++rank) {
            const int top = int(s * (45 + 15 * (rank - 1)) + y);
            RecordedTexts::Item drawn;
            for (const RecordedTexts::Item &item : recorder.items)
                if (item.text == QString::number(rank) && item.rect.left() < scoreLine &&
                    std::abs(item.baseline.y() - top) < 15 * s)
                    drawn = item;
            QVERIFY2(!drawn.text.isEmpty(), qPrintable(QStringLiteral("rank %1").arg(rank)));
            QVERIFY2(room.contains(QRect(drawn.rect.left(), top, drawn.rect.width(), 1)),
                     qPrintable(QStringLiteral("rank %1 from %2 to %3, its room from %4 to %5")
                                    .arg(rank)
                                    .arg(drawn.rect.left() - x)
                                    .arg(drawn.rect.right() - x)
                                    .arg(room.left() - x)
                                    .arg(room.right() - x)));
            rights << drawn.rect.left() + drawn.rect.width();
            // No narrower than needed: a single digit keeps the table's font,
            // "10" fills the room left of the ranks' right edge.
            if (rank < 10)
                QCOMPARE(drawn.font.stretch(), frame.style.fontTable.stretch());
            else
                QVERIFY2(drawn.rect.width() >= int(x + 12 * s) - (x + 1) - 2,
                         qPrintable(QStringLiteral("%1 px wide").arg(drawn.rect.width())));
        }
        // Right-aligned at one x; the aligned rect may round up by a pixel.
        const auto [low, high] = std::minmax_element(rights.begin(), rights.end());
        QVERIFY2(
            *high - *low <= 1,
            qPrintable(QStringLiteral("right edges from %1 to %2").arg(*low - x).arg(*high - x)));
    }

    // Over a lobby or a game the head-up display lies beneath the menu
    // background; the table's panel hides it, so that nothing of the player
    // panel shows between its rows. Over the main menu (the room beneath)
    // the panel stays an outline.
    void readableOverTheHud_data()
    {
        QTest::addColumn<QList<GuiState>>("states");
        QTest::addColumn<bool>("backed");
        QTest::newRow("in-game menu over a lobby")
            << QList<GuiState>{GuiLobby, GuiGameMenu, GuiHighscore} << true;
        QTest::newRow("in-game menu over a game")
            << QList<GuiState>{GuiGame, GuiGameMenu, GuiHighscore} << true;
        QTest::newRow("under the chat input, over a lobby")
            << QList<GuiState>{GuiLobby, GuiGameMenu, GuiHighscore, GuiChat} << true;
        QTest::newRow("main menu") << QList<GuiState>{GuiMainMenu, GuiHighscore} << false;
    }
    void readableOverTheHud()
    {
        QFETCH(QList<GuiState>, states);
        QFETCH(bool, backed);
        writeFile(ties);
        FakeFrame frame(states);
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        // The frame's order: what lies beneath, the menu background, the table.
        auto over = [&](const QColor &beneath) {
            QImage image(frame.style.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(beneath);
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            Overlay::paintMenuBackground(painter, frame.style.size(), frame);
            screen.paint(painter, frame.style.size());
            return image;
        };
        const QImage dark = over(Qt::black);
        const QImage bright = over(Qt::white);
        // How much of what lies beneath shows: the most any pixel differs.
        auto showing = [&](const QRect &area) {
            int most = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    most = std::max(most, qGray(bright.pixel(x, y)) - qGray(dark.pixel(x, y)));
            return most;
        };
        const int w = 570;
        const int h = 195;
        const QRect panel((640 - w) / 2, (480 - h) / 2, w, h);
        const int outside = showing(QRect(0, panel.bottom() + 60, 640, 20));
        // The menu background alone lets a quarter through.
        QVERIFY2(outside > 40 && outside < 80, qPrintable(QString::number(outside)));
        const int inside = showing(panel.adjusted(5, 5, -5, -5));
        if (backed)
            QVERIFY2(inside <= 2, qPrintable(QString::number(inside)));
        else
            QCOMPARE(inside, outside);
    }

    void pageLabels_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::newRow("page 3") << 3 << "< 2 Player(s)"
                                << "3 Player(s)"
                                << "4 Player(s) >";
        QTest::newRow("page 4 wraps to 1") << 4 << "< 3 Player(s)"
                                           << "4 Player(s)"
                                           << "1 Player(s) >";
        QTest::newRow("page 1 wraps to 4") << 1 << "< 4 Player(s)"
                                           << "1 Player(s)"
                                           << "2 Player(s) >";
    }
    void pageLabels()
    {
        QFETCH(int, page);
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(QString, next);
        FakeFrame frame({GuiGame, GuiGameMenu, GuiHighscore});
        frame.entry = 2;
        HighscoreScreen screen(frame);
        screen.setPage(page);
        const RecordedTexts recorder = paint(screen, frame);
        QCOMPARE(recorder.find(previous).pen, Palette::entryNormal);
        QCOMPARE(recorder.find(current).pen, Palette::tableText);
        QCOMPARE(recorder.find(next).pen, Palette::entryCurrent);
        QCOMPARE(recorder.find(QStringLiteral("Back")).pen, Palette::entryNormal);
        QVERIFY(recorder.find(previous).baseline.x() < recorder.find(current).baseline.x());
        QVERIFY(recorder.find(current).baseline.x() < recorder.find(next).baseline.x());
        // Previous, next, Back: in that order, registered once.
        QList<int> entries;
        for (const EntryRects::Entry &e : frame.rects.all())
            entries << e.entry;
        QCOMPARE(entries, (QList<int>{1, 2, 0}));
        paint(screen, frame);
        QCOMPARE(frame.rects.size(), 3);
    }

    // Under the chat input the whole screen is grey; its entries stay registered.
    void dimmedUnderChat()
    {
        writeFile(ties);
        FakeFrame frame({GuiMainMenu, GuiHighscore, GuiChat});
        HighscoreScreen screen(frame);
        screen.loadHighscore();
        const RecordedTexts recorder = paint(screen, frame);
        QVERIFY(recorder.items.size() > 30);
        for (const RecordedTexts::Item &item : recorder.items)
            QCOMPARE(item.pen, Palette::dimmed);
        QCOMPARE(frame.rects.size(), 3);
    }

    void turning_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("to");
        QTest::newRow("Left from 1 to 4") << 1 << int(Qt::Key_Left) << -1 << 4;
        QTest::newRow("A from 3 to 2") << 3 << int(Qt::Key_A) << -1 << 2;
        QTest::newRow("Right from 4 to 1") << 4 << int(Qt::Key_Right) << -1 << 1;
        QTest::newRow("D from 2 to 3") << 2 << int(Qt::Key_D) << -1 << 3;
        QTest::newRow("entry 1 from 1 to 4") << 1 << 0 << 1 << 4;
        QTest::newRow("entry 2 from 4 to 1") << 4 << 0 << 2 << 1;
    }
    void turning()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, entry);
        QFETCH(int, to);
        FakeFrame frame({GuiMainMenu, GuiHighscore});
        HighscoreScreen screen(frame);
        screen.setPage(from);
        paint(screen, frame);
        QCOMPARE(frame.rects.size(), 3);
        if (key)
            QVERIFY(screen.keyPressed(key));
        else
            screen.activate(entry, false);
        QCOMPARE(screen.page(), to);
        // The labels change width: the screen registers its entries again.
        QVERIFY(frame.rects.isEmpty());
        QCOMPARE(frame.states, (QList<GuiState>{GuiMainMenu, GuiHighscore}));
    }

    void pageClamped_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("page");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("5") << 5 << 4;
        QTest::newRow("9") << 9 << 4;
    }
    void pageClamped()
    {
        QFETCH(int, requested);
        QFETCH(int, page);
        FakeFrame frame({GuiMainMenu, GuiHighscore});
        HighscoreScreen screen(frame);
        screen.setPage(requested);
        QCOMPARE(screen.page(), page);
        // The screen paints whatever page it was given.
        const RecordedTexts recorder = paint(screen, frame);
        QCOMPARE(recorder.count(QStringLiteral("...")), 10);
    }

private:
    static RecordedTexts paint(HighscoreScreen &screen, FakeFrame &frame)
    {
        TextRecorder recorder(frame.style.size());
        {
            QPainter painter(&recorder);
            screen.paint(painter, frame.style.size());
        }
        return recorder.recorded;
    }

    QTemporaryDir dir;
};

int main(int argc, char **argv)
{
    // Short dates as a German system shows them, unless another locale is asked for.
    const QByteArray locale = qgetenv("BRIKWERK_TEST_LOCALE");
    qputenv("LC_ALL", locale.isEmpty() ? QByteArray("de_DE.UTF-8") : locale);
    QGuiApplication app(argc, argv);
    TestHighscore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highscore.moc"
