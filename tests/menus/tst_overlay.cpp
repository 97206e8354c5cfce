// The overlay's primitives: anchored text, titles, the menu list with its
// hit rectangles, the background with the pause sign, divider, panels,
// colour names and the scaled fonts.

#include "FakeFrame.h"
#include "PaintSupport.h"

#include "menus/EntryRects.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QPainter>
#include <QTest>

namespace {

// A single word, so long text made of its copies can break only between them.
const QString sample = QStringLiteral("Multiplayer");

} // namespace

// Each private slot is one test; the _data slots supply its rows.
class TestOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Only plain AlignLeft, AlignRight and AlignCenter draw; any other value, even AlignHCenter
    // alone or a horizontal flag with a vertical one, returns a null rectangle and draws nothing;
    // topAnchored picks whether y is the top or the bottom of the text.
    void anchoredText_data()
    {
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<bool>("topAnchored");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("left, top-anchored") << Qt::Alignment(Qt::AlignLeft) << true << true;
        QTest::newRow("right, bottom at y") << Qt::Alignment(Qt::AlignRight) << false << true;
        QTest::newRow("centre") << Qt::Alignment(Qt::AlignCenter) << true << true;
        QTest::newRow("left with a vertical flag")
            << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop) << true << false;
        QTest::newRow("horizontal centre only") << Qt::Alignment(Qt::AlignHCenter) << true << false;
        QTest::newRow("right, vertically centred")
            << Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter) << false << false;
    }
    // The inner scope ends the painter before the image is read.
    void anchoredText()
    {
        QFETCH(Qt::Alignment, alignment);
        QFETCH(bool, topAnchored);
        QFETCH(bool, drawn);
        QImage image = canvas();
        OverlayStyle style;
        QRect rect;
        {
            QPainter painter(&image);
            OverlayPainter overlay(painter, image.size(), style);
            // The text is anchored at x = 300, y = 200, and a maximum width of 0 wraps at the
            // widget's width (see wrapWidth).
            rect = overlay.drawText(painter.fontMetrics(), Qt::white, sample, 300, 200, alignment,
                                    Qt::TextWordWrap, topAnchored, 0);
        }
        if (!drawn) {
            QVERIFY(rect.isNull());
            QVERIFY(!hasInk(image, image.rect()));
            return;
        }
        QVERIFY(rect.width() > 0 && rect.height() > 0);
        // Left puts x at the left edge, right puts it one past the right edge, and centre uses an
        // integer half: a width of 101 gives a left of 300 - 50 = 250.
        if (alignment == Qt::AlignLeft)
            QCOMPARE(rect.left(), 300);
        else if (alignment == Qt::AlignRight)
            QCOMPARE(rect.left() + rect.width(), 300);
        else
            QCOMPARE(rect.left(), 300 - rect.width() / 2);
        // Top-anchored text starts at y; otherwise its bottom edge, top plus height, lies at y.
        QCOMPARE(topAnchored ? rect.top() : rect.top() + rect.height(), 200);
        // The ink stays inside the rectangle returned.
        QVERIFY(rect.contains(inkBounds(image, image.rect())));
    }

    // A maximum width of 0 or -1 wraps at the widget's 640 px; any other value wraps at that
    // width.
    void wrapWidth_data()
    {
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("wrapsAt");
        QTest::newRow("0 means the widget's width") << 0 << 640;
        QTest::newRow("-1 means the widget's width") << -1 << 640;
        QTest::newRow("a width of its own") << 150 << 150;
    }
    void wrapWidth()
    {
        QFETCH(int, maxWidth);
        QFETCH(int, wrapsAt);
        // Thirty copies of the word are far wider than 640 px, so every row must wrap.
        const QString longText = QStringList(30, sample).join(QLatin1Char(' '));
        QImage image = canvas();
        OverlayStyle style;
        QPainter painter(&image);
        OverlayPainter overlay(painter, image.size(), style);
        const int oneLine = painter.fontMetrics().height();
        const QRect rect = overlay.drawText(painter.fontMetrics(), Qt::white, longText, 0, 0,
                                            Qt::AlignLeft, Qt::TextWordWrap, true, maxWidth);
        // The width is at most the wrap width and within one word plus 10 px of it, which shows
        // that this width was really used; the height of two lines or more shows that the text
        // wrapped.
        QVERIFY(rect.width() <= wrapsAt);
        QVERIFY(rect.width() > wrapsAt - painter.fontMetrics().horizontalAdvance(sample) - 10);
        QVERIFY(rect.height() >= 2 * oneLine);
    }

    // The rows fit a title top of 4% of the height rounded to the nearest pixel: 480 × 0.04 = 19.2
    // gives 19, and 490 × 0.04 = 19.6 gives 20.
    void titleTop_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        QTest::newRow("480: 19.2") << 480 << 19;
        QTest::newRow("490: 19.6 rounds up") << 490 << 20;
        QTest::newRow("1024: 40.96") << 1024 << 41;
    }
    void titleTop()
    {
        QFETCH(int, height);
        QFETCH(int, top);
        QImage image = canvas(QSize(800, height));
        OverlayStyle style;
        style.resize(800, height);
        QPainter painter(&image);
        OverlayPainter overlay(painter, image.size(), style);
        // With false, the title is drawn in Palette::title; with true, in Palette::dimmed.
        const QRect rect = overlay.drawTitle(sample, false);
        QCOMPARE(rect.top(), top);
        QCOMPARE(rect.left(), 400 - rect.width() / 2);
        // The painter is ended before pixels are read, and started again on the cleared image for
        // the dimmed title.
        painter.end();
        QCOMPARE(inkColour(image, rect), Palette::title);
        image.fill(Qt::transparent);
        painter.begin(&image);
        OverlayPainter(painter, image.size(), style).drawTitle(sample, true);
        painter.end();
        QCOMPARE(inkColour(image, rect), Palette::dimmed);
    }

    // Entries are 1.5 lines apart, or 2 when wide: with 20 px lines the step is 30, and 240 - 30 -
    // 10 = 200 starts the three entries so the middle one is centred on half of 480.
    void menuTops_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QList<int>>("tops");
        QTest::newRow("three entries, 20 px lines, 480 px")
            << 3 << 20 << false << QList<int>{200, 230, 260};
        QTest::newRow("wide spacing") << 3 << 20 << true << QList<int>{190, 230, 270};
        // 1.5 x 21 = 31.5: each top is truncated after the addition.
        QTest::newRow("odd line height") << 3 << 21 << false << QList<int>{198, 229, 260};
        // No entries give an empty list.
        QTest::newRow("no entries") << 0 << 20 << false << QList<int>{};
    }
    void menuTops()
    {
        QFETCH(int, count);
        QFETCH(int, lineHeight);
        QFETCH(bool, wide);
        QFETCH(QList<int>, tops);
        QCOMPARE(Overlay::menuTops(count, lineHeight, 480, wide), tops);
    }

    // A disabled entry is grey even when current and gets no rectangle; the
    // others are registered in order at the list's tops.
    void menuList()
    {
        const QStringList entries{QStringLiteral("Continue game"), QStringLiteral("Restart game"),
                                  QStringLiteral("Exit game")};
        QImage image = canvas();
        OverlayStyle style;
        EntryRects rects;
        QList<int> tops;
        {
            QPainter painter(&image);
            painter.setFont(style.fontMenuLarge);
            OverlayPainter overlay(painter, image.size(), style);
            // Entry 1 is both current and in the disabled set {1}, and the rectangles are
            // collected in rects.
            overlay.drawMenu(painter.fontMetrics(), entries, false, 1, &rects, {1});
            tops = Overlay::menuTops(3, painter.fontMetrics().boundingRect(entries[0]).height(),
                                     480, false);
        }
        // Only entries 0 and 2 are registered, at the tops of the list's positions 0 and 2; rectOf
        // on the skipped entry returns a null QRect.
        QCOMPARE(rects.size(), 2);
        QCOMPARE(rects.all().at(0).entry, 0);
        QCOMPARE(rects.all().at(1).entry, 2);
        QCOMPARE(rects.all().at(0).rect.top(), tops.at(0));
        QCOMPARE(rects.all().at(1).rect.top(), tops.at(2));
        QCOMPARE(rects.rectOf(1), QRect());
        QCOMPARE(inkColour(image, rects.all().at(0).rect), Palette::entryNormal);
        // The band from the second top to the third holds only the disabled entry's ink, so its
        // colour must be grey.
        QCOMPARE(inkColour(image, QRect(0, tops.at(1), 640, tops.at(2) - tops.at(1))),
                 Palette::disabled);

        // Current and enabled: white. Without a table nothing is registered.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setFont(style.fontMenuLarge);
            OverlayPainter(painter, image.size(), style)
                .drawMenu(painter.fontMetrics(), entries, false, 2, nullptr);
        }
        // The same layout is drawn again, so the rectangle from the first paint still locates
        // entry 2.
        QCOMPARE(inkColour(image, rects.rectOf(2)), Palette::entryCurrent);
    }

    // Where rectangles overlap, the one registered first wins: (75, 75) lies in both and gives 4,
    // a point in neither gives -1, and clear empties the table.
    void hitOrder()
    {
        EntryRects rects;
        rects.add(QRect(0, 0, 100, 100), 4);
        rects.add(QRect(50, 50, 100, 100), 7);
        QCOMPARE(rects.entryAt(QPoint(75, 75)), 4);
        QCOMPARE(rects.entryAt(QPoint(120, 120)), 7);
        QCOMPARE(rects.entryAt(QPoint(300, 300)), -1);
        rects.clear();
        QVERIFY(rects.isEmpty());
        QCOMPARE(rects.entryAt(QPoint(75, 75)), -1);
    }

    // The rows fit an alpha of |blink - 50| / 50: 25 gives 0.5, 50 gives 0, and 0 and 100 give 1.
    void pauseSignAlpha_data()
    {
        QTest::addColumn<int>("blink");
        QTest::addColumn<double>("alpha");
        QTest::newRow("0 opaque") << 0 << 1.0;
        QTest::newRow("25 half") << 25 << 0.5;
        QTest::newRow("50 invisible") << 50 << 0.0;
        QTest::newRow("75 half") << 75 << 0.5;
        QTest::newRow("100 opaque") << 100 << 1.0;
    }
    void pauseSignAlpha()
    {
        QFETCH(int, blink);
        QFETCH(double, alpha);
        QCOMPARE(Overlay::pauseSignAlpha(blink), alpha);
    }

    // Over a grey frame: the darkened backdrop everywhere, and the pause
    // sign's bar at the top right only over a lobby or game without error.
    void background_data()
    {
        QTest::addColumn<GuiState>("base");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("blink");
        QTest::addColumn<int>("barGrey");
        // 127 under (0,0,0,191) gives 32; white over that with alpha 0.5 about 143.
        QTest::newRow("game, opaque sign") << GuiGame << false << 0 << 255;
        QTest::newRow("lobby, half sign") << GuiLobby << false << 25 << 143;
        QTest::newRow("game, sign faded out") << GuiGame << false << 50 << 32;
        QTest::newRow("error shown") << GuiGame << true << 0 << 32;
        QTest::newRow("main menu underneath") << GuiMainMenu << false << 0 << 32;
    }
    void background()
    {
        QFETCH(GuiState, base);
        QFETCH(bool, error);
        QFETCH(int, blink);
        QFETCH(int, barGrey);
        // The stack puts the given base under the in-game menu, whose error flag and blink value
        // the background reads.
        FakeFrame frame({base, GuiGameMenu});
        frame.error = error;
        frame.blink = blink;
        // An opaque RGB32 grey lets the backdrop and the sign blend over a known colour rather
        // than over a transparent canvas.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Palette::clearGrey);
        {
            QPainter painter(&image);
            Overlay::paintMenuBackground(painter, image.size(), frame);
        }
        QCOMPARE(image.pixelColor(10, 400), QColor(32, 32, 32));
        // Bars at x = 611 and 598, from y = 25 to 45.
        QVERIFY(qAbs(image.pixelColor(611, 35).red() - barGrey) <= 2);
        QVERIFY(qAbs(image.pixelColor(598, 35).red() - barGrey) <= 2);
        // The ring's left edge at x = 585.
        QVERIFY(qAbs(image.pixelColor(585, 35).red() - barGrey) <= 40);
    }

    // The divider is a single column at x = 320, from top to bottom, in the background fill.
    void divider()
    {
        QImage image = canvas();
        OverlayStyle style;
        {
            QPainter painter(&image);
            OverlayPainter(painter, image.size(), style).drawDivider();
        }
        QCOMPARE(image.pixelColor(320, 240), Palette::backgroundFill);
        QCOMPARE(inkBounds(image, image.rect()), QRect(320, 0, 1, 480));
    }

    // Rows give the middle and edge colours of a box at (100, 100), 200 × 100: filled uses the
    // background fill, an outline leaves the middle transparent, and dark turns the outline
    // dimmed.
    void box_data()
    {
        QTest::addColumn<bool>("outline");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QColor>("edge");
        QTest::newRow("filled") << false << false << Palette::backgroundFill
                                << Palette::backgroundFill;
        QTest::newRow("outline") << true << false << QColor(0, 0, 0, 0) << Palette::outline;
        QTest::newRow("dark outline") << true << true << QColor(0, 0, 0, 0) << Palette::dimmed;
    }
    void box()
    {
        QFETCH(bool, outline);
        QFETCH(bool, dark);
        QFETCH(QColor, middle);
        QFETCH(QColor, edge);
        QImage image = canvas();
        OverlayStyle style;
        {
            QPainter painter(&image);
            OverlayPainter(painter, image.size(), style).drawBox(100, 100, 200, 100, outline, dark);
        }
        QCOMPARE(image.pixelColor(200, 150), middle);
        // The band from y = 98 to 102 straddles the top edge at y = 100.
        QCOMPARE(inkColour(image, QRect(150, 98, 100, 5)), edge);
        // The corners are rounded.
        QCOMPARE(image.pixelColor(100, 100).alpha(), 0);
    }

    // Indexes 0 to 5 have fixed names; -1, 6 and anything outside give Auto.
    void colourNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("automatic") << -1 << "Auto";
        QTest::newRow("0") << 0 << "Red";
        QTest::newRow("1") << 1 << "Blue";
        QTest::newRow("2") << 2 << "Green";
        QTest::newRow("3") << 3 << "Yellow";
        QTest::newRow("4") << 4 << "Magenta";
        QTest::newRow("5") << 5 << "Cyan";
        QTest::newRow("6, the colourless box") << 6 << "Auto";
        QTest::newRow("out of range") << 99 << "Auto";
    }
    void colourNames()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(Overlay::colorName(index), name);
    }

    void yesNo()
    {
        QCOMPARE(Overlay::yesNoText(true), QStringLiteral("Yes"));
        QCOMPARE(Overlay::yesNoText(false), QStringLiteral("No"));
    }

    // The rows fit the smaller of w / 640 and h / 480: 1920x1080 gives min(3, 2.25) = 2.25, and a
    // zero on either side gives 0.
    void scaleOfASize_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<float>("scale");
        QTest::newRow("640x480") << 640 << 480 << 1.0f;
        QTest::newRow("1280x1024") << 1280 << 1024 << 2.0f;
        QTest::newRow("1920x1080") << 1920 << 1080 << 2.25f;
        QTest::newRow("square") << 1000 << 1000 << 1.5625f;
        QTest::newRow("very wide") << 3840 << 1080 << 2.25f;
        QTest::newRow("narrow: width limits") << 320 << 1000 << 0.5f;
        QTest::newRow("zero width") << 0 << 600 << 0.0f;
        QTest::newRow("zero height") << 800 << 0 << 0.0f;
        QTest::newRow("empty widget") << 0 << 0 << 0.0f;
    }
    void scaleOfASize()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(float, scale);
        QCOMPARE(OverlayStyle::scaleFor(w, h), scale);
    }

    // The scaled size is truncated; a result of 0 marks an index that keeps a fixed size, and a
    // scale of 0 still gives 1 px.
    void fontSizes()
    {
        QCOMPARE(OverlayStyle::scaledPixelSize(1, 1.0f), 15);
        QCOMPARE(OverlayStyle::scaledPixelSize(4, 1.0f), 30);
        QCOMPARE(OverlayStyle::scaledPixelSize(6, 1.5f), 10); // 10.5 truncates
        QCOMPARE(OverlayStyle::scaledPixelSize(9, 2.25f), 33);
        QCOMPARE(OverlayStyle::scaledPixelSize(8, 2.0f), 0);  // the version line keeps its size
        QCOMPARE(OverlayStyle::scaledPixelSize(13, 2.0f), 0); // so does the intro's
        QCOMPARE(OverlayStyle::scaledPixelSize(2, 0.0f), 1);  // never below one pixel
        QCOMPARE(OverlayStyle::scaledPixelSize(14, 1.0f), 0);
    }

    // Sizes scale from 18, 30 and 7 at scale 1 and are truncated: at 1.5625, 18 gives 28.125, so
    // 28; 30 gives 46.875, so 46; 7 gives 10.9, so 10.
    void scaledFonts_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("tiny");
        QTest::newRow("reference size") << QSize(640, 480) << 1.0f << 18 << 30 << 7;
        QTest::newRow("1280x1024: the width decides")
            << QSize(1280, 1024) << 2.0f << 36 << 60 << 14;
        QTest::newRow("wide 800x480: the height decides")
            << QSize(800, 480) << 1.0f << 18 << 30 << 7;
        QTest::newRow("1000x750") << QSize(1000, 750) << 1.5625f << 28 << 46 << 10;
        // At a scale of 0.03125 every scaled font falls to the one-pixel floor.
        QTest::newRow("tiny window keeps 1 px") << QSize(20, 20) << 0.03125f << 1 << 1 << 1;
    }
    void scaledFonts()
    {
        QFETCH(QSize, size);
        QFETCH(float, scale);
        QFETCH(int, menu);
        QFETCH(int, title);
        QFETCH(int, tiny);
        OverlayStyle style;
        style.resize(size.width(), size.height());
        // The scale kept by resize is the one scaleFor computes for the same size.
        QCOMPARE(style.scale, scale);
        QCOMPARE(style.fontMenu.pixelSize(), menu);
        QCOMPARE(style.fontTitle.pixelSize(), title);
        QCOMPARE(style.fontTiny.pixelSize(), tiny);
        QVERIFY(style.fontMenu.bold());
        QVERIFY(!style.fontTitle.bold());
        // Fixed sizes.
        QCOMPARE(style.fontVersion.pixelSize(), 10);
        QCOMPARE(style.fontIntro.pixelSize(), 40);
        QVERIFY(style.fontTableUnderline.underline());
        QVERIFY(style.fontTableOverline.overline());
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
