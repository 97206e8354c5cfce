// The intro: its frame schedule (letters falling in 75 px steps, slides,
// sounds, the end), the flash, skipping, the letters' shapes and the picture.

#include "FakeFrame.h"
#include "PaintSupport.h"

#include "menus/IntroBlock.h"
#include "menus/IntroSequence.h"
#include "menus/Palette.h"

#include <QPainter>
#include <QSet>
#include <QTest>

namespace {

using Frames = QList<int>;
using Sounds = QList<MenuSound>;

// Runs ticks until the counter reaches frame (the intro at frame f has
// ticked f + 1 times).
void runTo(IntroSequence &intro, int frame)
{
    while (intro.introFrame() <= frame)
        intro.playVideo();
}

// Frames (0-based, the value at the tick's start) at which a letter's value changes.
Frames changes(int height, int key, int from, int to, int (*value)(const IntroBlock *))
{
    FakeFrame frame({GuiIntro}, QSize(640, height));
    IntroSequence intro(frame);
    intro.playVideo(); // creates the letters
    intro.playVideo(); // frame 0
    Frames result;
    int last = value(intro.introBlock(key));
    for (int f = 1; f <= to; ++f) {
        intro.playVideo();
        const int now = value(intro.introBlock(key));
        if (f > from && now != last)
            result << f;
        last = now;
    }
    return result;
}

} // namespace

class TestIntro : public QObject
{
    Q_OBJECT

private slots:
    void fall_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("startY");
        QTest::addColumn<Frames>("stepsA");
        QTest::addColumn<Frames>("stepsB");
        QTest::newRow("480 px: five steps")
            << 480 << -375 << Frames{4, 23, 42, 61, 80} << Frames{104, 123, 142, 161, 180};
        // Higher windows start higher, in the same frames.
        QTest::newRow("1024 px: eight steps")
            << 1024 << -600 << Frames{10, 21, 32, 43, 55, 66, 77, 88}
            << Frames{110, 121, 132, 143, 155, 166, 177, 188};
    }
    void fall()
    {
        QFETCH(int, height);
        QFETCH(int, startY);
        QFETCH(Frames, stepsA);
        QFETCH(Frames, stepsB);
        auto y = [](const IntroBlock *b) { return b->y; };
        QCOMPARE(changes(height, 0, 0, 99, y), stepsA);
        QCOMPARE(changes(height, 1, 100, 199, y), stepsB);

        FakeFrame frame({GuiIntro}, QSize(640, height));
        IntroSequence intro(frame);
        intro.playVideo();
        const IntroBlock *a = intro.introBlock(0);
        const IntroBlock *b = intro.introBlock(1);
        QCOMPARE(a->y, -150 - height / 2);
        runTo(intro, 0);
        QCOMPARE(a->y, startY);
        QCOMPARE(b->y, -150 - height / 2);
        runTo(intro, 99);
        QCOMPARE(a->y, 0);
        runTo(intro, 100);
        QCOMPARE(b->y, startY);
        runTo(intro, 199);
        QCOMPARE(b->y, 0);
    }

    void turnsAndSlides()
    {
        FakeFrame frame({GuiIntro});
        IntroSequence intro(frame);
        runTo(intro, 49);
        QCOMPARE(intro.introBlock(0)->rotation, 3);
        runTo(intro, 50);
        QCOMPARE(intro.introBlock(0)->rotation, 0);
        // The second letter: 150 px right at 100, 75 px at 101-149, in place from 150.
        const QList<QPair<int, int>> slide{{100, -150}, {101, -75}, {149, -75}, {150, 0}, {199, 0}};
        for (const auto &[f, x] : slide) {
            runTo(intro, f);
            QCOMPARE(intro.introBlock(1)->x, x);
        }
        QCOMPARE(intro.introBlock(0)->x, 0);
    }

    // Land at 99 and 199, point at 300, the main menu at 400; silent
    // without sounds.
    void schedule_data()
    {
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<Frames>("soundFrames");
        QTest::addColumn<Sounds>("played");
        QTest::newRow("with sounds")
            << true << Frames{99, 199, 300} << Sounds{SoundLand, SoundLand, SoundPoint};
        QTest::newRow("sounds off") << false << Frames{} << Sounds{};
    }
    void schedule()
    {
        QFETCH(bool, sounds);
        QFETCH(Frames, soundFrames);
        QFETCH(Sounds, played);
        FakeFrame frame({GuiIntro});
        frame.sounds = sounds;
        IntroSequence intro(frame);
        intro.start();
        QVERIFY(frame.video.isActive());
        QCOMPARE(frame.video.interval(), 20);
        Frames heard;
        int ticks = 0;
        while (frame.states.first() == GuiIntro && ticks < 1000) {
            const int f = intro.introFrame();
            const qsizetype before = frame.played.size();
            intro.playVideo();
            ++ticks;
            if (frame.played.size() != before)
                heard << f;
        }
        QCOMPARE(heard, soundFrames);
        QCOMPARE(frame.played, played);
        QCOMPARE(ticks, 402);
        QCOMPARE(frame.log, QStringList{"base 1"});
        QVERIFY(!frame.video.isActive());
        // Afterwards the counter only advances.
        intro.playVideo();
        QCOMPARE(intro.introFrame(), 402);
        QCOMPARE(frame.played, played);
    }

    // Escape, Return, Enter or a click: the timer stops and the main menu
    // comes at once; before the first tick no letter exists.
    void skip_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 0;
        QTest::newRow("left click") << 0 << int(Qt::LeftButton);
        QTest::newRow("right click") << 0 << int(Qt::RightButton);
    }
    void skip()
    {
        QFETCH(int, key);
        QFETCH(int, button);
        FakeFrame frame({GuiIntro});
        frame.sounds = true;
        IntroSequence intro(frame);
        intro.start();
        if (key)
            QVERIFY(intro.keyPressed(key));
        else
            QVERIFY(intro.mousePressed(QPoint(5, 5), Qt::MouseButton(button)));
        QVERIFY(!frame.video.isActive());
        QCOMPARE(frame.states, QList<GuiState>{GuiMainMenu});
        QVERIFY(!intro.introBlock(0));
        QVERIFY(!intro.introBlock(1));
        // A late tick plays nothing.
        runTo(intro, 300);
        QVERIFY(frame.played.isEmpty());
    }

    void otherKeysDoNotSkip()
    {
        FakeFrame frame({GuiIntro});
        IntroSequence intro(frame);
        intro.start();
        QVERIFY(!intro.keyPressed(Qt::Key_Space));
        QVERIFY(frame.video.isActive());
        QVERIFY(frame.log.isEmpty());
    }

    void flash_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("before") << 249 << QColor(0, 0, 0, 191);
        QTest::newRow("start, black") << 250 << QColor(0, 0, 0, 191);
        QTest::newRow("rising") << 275 << QColor(127, 127, 127, 191);
        QTest::newRow("peak, white") << 300 << QColor(255, 255, 255, 191);
        QTest::newRow("falling") << 325 << QColor(127, 127, 127, 191);
        QTest::newRow("last flash frame") << 349 << QColor(5, 5, 5, 191);
        QTest::newRow("after") << 350 << QColor(0, 0, 0, 191);
        QTest::newRow("first tick") << -1 << QColor(0, 0, 0, 191);
    }
    void flash()
    {
        QFETCH(int, frame);
        QFETCH(QColor, colour);
        QCOMPARE(IntroSequence::backdrop(frame), colour);
    }

    void letters()
    {
        // The first letter turns a quarter counterclockwise per rotation.
        const QList<QPoint> rest = IntroBlock::cells(0, 0);
        QCOMPARE(rest.size(), 5);
        for (int r = 0; r < 4; ++r) {
            const QList<QPoint> now = IntroBlock::cells(0, r);
            const QList<QPoint> next = IntroBlock::cells(0, r + 1);
            for (int i = 0; i < now.size(); ++i)
                QCOMPARE(next.at(i), QPoint(2 - now.at(i).y(), now.at(i).x()));
        }
        // Rotation 3 is the letter at rest turned clockwise.
        for (int i = 0; i < rest.size(); ++i)
            QCOMPARE(IntroBlock::cells(0, 3).at(i), QPoint(rest.at(i).y(), 2 - rest.at(i).x()));
        QCOMPARE(IntroBlock::cells(0, 4), rest);

        // The second letter is the same in every rotation.
        const QList<QPoint> second = IntroBlock::cells(1, 0);
        QCOMPARE(second.size(), 6);
        for (int r = 1; r < 4; ++r)
            QCOMPARE(IntroBlock::cells(1, r), second);
        QVERIFY(IntroBlock::cells(2, 0).isEmpty());

        // At rest they interlock in a 4x4 square without overlap.
        QSet<QPair<int, int>> used;
        for (const QPoint &c : rest) {
            QVERIFY(c.x() >= 0 && c.x() <= 1 && c.y() >= 0 && c.y() <= 2);
            used.insert({c.x(), c.y()});
        }
        for (const QPoint &c : second) {
            QVERIFY(c.x() >= 1 && c.x() <= 3 && c.y() >= 0 && c.y() <= 3);
            QVERIFY(!used.contains({c.x(), c.y()}));
            used.insert({c.x(), c.y()});
        }
        QCOMPARE(used.size(), 11);

        // Boxes in pixels, in the block's colour; other kinds have none.
        IntroBlock a(0, 0, 0, 0, 0, 1);
        QCOMPARE(a.introBoxes.size(), 5);
        QVERIFY(a.boxes.isEmpty());
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(a.introBoxes.at(i)->x[1], IntroBlock::cells(0, 1).at(i).x() * 75);
            QCOMPARE(a.introBoxes.at(i)->y[1], IntroBlock::cells(0, 1).at(i).y() * 75);
            QCOMPARE(a.introBoxes.at(i)->color, 0);
            QCOMPARE(a.introBoxes.at(i)->fieldsizeX, 48);
        }
        QVERIFY(IntroBlock(2, 1, 7, 0, 0, 0).introBoxes.isEmpty());
    }

    // The monogram stands on H/2 + 115 between W/2 - 150 and W/2 + 150; the
    // name comes from frame 300 on.
    void picture_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("title");
        QTest::newRow("letters at rest") << 210 << false;
        QTest::newRow("with the name") << 380 << true;
    }
    void picture()
    {
        QFETCH(int, frame);
        QFETCH(bool, title);
        FakeFrame fake({GuiIntro}, QSize(800, 600));
        IntroSequence intro(fake);
        runTo(intro, frame - 1);
        QCOMPARE(intro.introFrame(), frame);
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Palette::clearGrey);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            intro.paint(painter, image.size());
        }
        // Square from x 250 to 550, standing on y 415: cell (c, r) centred at
        // (250 + 75c + 37, 415 - 75r - 38).
        auto cell = [&](int c, int r) { return image.pixelColor(287 + 75 * c, 377 - 75 * r); };
        for (const QPoint &c : IntroBlock::cells(0, 0))
            QCOMPARE(cell(c.x(), c.y()), Palette::sharedColor(0));
        for (const QPoint &c : IntroBlock::cells(1, 0))
            QCOMPARE(cell(c.x(), c.y()), Palette::sharedColor(1));
        const QColor backdrop(32, 32, 32);
        QCOMPARE(cell(2, 0), backdrop);
        QCOMPARE(cell(0, 3), backdrop);
        // A black outline between neighbouring boxes.
        int darkest = 255;
        for (int x = 320; x <= 330; ++x)
            darkest = qMin(darkest, image.pixelColor(x, 377).red());
        QVERIFY(darkest < 100);
        // The name: white, its bottom 185 px below the middle.
        const QRect below(0, 416, 800, 184);
        QCOMPARE(containsColour(image, below, Qt::white), title);
    }
};

QTEST_MAIN(TestIntro)
#include "tst_intro.moc"
