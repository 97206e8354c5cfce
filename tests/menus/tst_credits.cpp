// The credits: their text, the scroll by the video counter, the end once
// the text has left the screen, and ending them by key or click.

#include "FakeFrame.h"
#include "PaintSupport.h"
#include "TextRecorder.h"

#include "menus/CreditsScreen.h"
#include "menus/IntroSequence.h"
#include "menus/Palette.h"

#include <QPainter>
#include <QTest>

namespace {

// The credits as "About" starts them: credits as the base, counter 0.
struct Credits
{
    explicit Credits(QSize size = QSize(640, 480)) : frame({GuiCredits}, size)
    {
        video.startCredits();
    }

    QImage paint()
    {
        QImage image = canvas(frame.style.size());
        QPainter painter(&image);
        credits.paint(painter, image.size());
        return image;
    }

    RecordedTexts record()
    {
        TextRecorder recorder(frame.style.size());
        {
            QPainter painter(&recorder);
            credits.paint(painter, frame.style.size());
        }
        return recorder.recorded;
    }

    bool ended() const { return frame.log.contains(QStringLiteral("base 1")); }

    FakeFrame frame;
    IntroSequence video{frame};
    CreditsScreen credits{frame, video};
};

bool onlyBackdrop(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Palette::backgroundFill)
                return false;
    return true;
}

} // namespace

class TestCredits : public QObject
{
    Q_OBJECT

private slots:
    void text()
    {
        const QList<QStringList> credits = CreditsScreen::buildCredits();
        QCOMPARE(credits.size(), 5);
        QCOMPARE(credits.at(0).first(), QStringLiteral("Design & Programming"));
        QCOMPARE(credits.at(0).size(), 2);
        QCOMPARE(credits.at(1).first(), QStringLiteral("Beta-Tests"));
        QCOMPARE(credits.at(1).size(), 10);
        QCOMPARE(credits.at(2).first(), QStringLiteral("Special Thanks"));
        QCOMPARE(credits.at(2).size(), 3);
        QVERIFY(credits.at(2).at(1).endsWith(QStringLiteral(" (for the hosting)")));
        QVERIFY(credits.at(2).at(2).endsWith(QStringLiteral(" (for the good advice)")));
        QCOMPARE(credits.at(3).first(), QStringLiteral("Used Libraries"));
        QVERIFY(credits.at(3).at(1).contains(QStringLiteral("LGPL")));
        QCOMPARE(credits.at(4).size(), 1);
        QVERIFY(credits.at(4).first().startsWith(QStringLiteral("\n\n\n")));
    }

    // The first heading's top lies at the bottom edge: nothing shows yet.
    // 50 ticks later it has risen 100 px, white, with grey lines below it.
    void scroll()
    {
        Credits c;
        QVERIFY(onlyBackdrop(c.paint()));
        for (int i = 0; i < 50; ++i)
            c.video.playVideo();
        QCOMPARE(c.video.introFrame(), 50);
        const QImage image = c.paint();
        QVERIFY(!containsColour(image, QRect(0, 0, 640, 380), Palette::creditsHeading));
        QVERIFY(containsColour(image, QRect(0, 380, 640, 20), Palette::creditsHeading));
        QVERIFY(containsColour(image, QRect(0, 400, 640, 80), Palette::creditsLine));
        QVERIFY(!c.ended());
    }

    // The screen ends on the first frame on which the last block is more
    // than three lines above the top, also when the window changed size
    // meanwhile; the timer stops and the main menu is the base again.
    void endsByItself_data()
    {
        QTest::addColumn<QSize>("resizeTo");
        QTest::newRow("same size") << QSize(640, 480);
        QTest::newRow("resized while running") << QSize(1280, 1024);
    }
    void endsByItself()
    {
        QFETCH(QSize, resizeTo);
        Credits c;
        int frames = 0;
        RecordedTexts last;
        while (!c.ended() && frames < 5000) {
            if (frames == 100)
                c.frame.resize(resizeTo);
            last = c.record();
            c.video.playVideo();
            ++frames;
        }
        QVERIFY(c.ended());
        QVERIFY(!c.frame.video.isActive());
        QCOMPARE(c.frame.states, QList<GuiState>{GuiMainMenu});
        // On the last frame every line, the closing one last, had left the top.
        QVERIFY(last.items.size() >= 18);
        for (const RecordedTexts::Item &item : last.items)
            QVERIFY(item.baseline.y() < 0);
        QCOMPARE(last.items.last().text, QStringLiteral("2026 Brikwerk Team"));
        // Some twenty lines had to pass the whole screen first.
        QVERIFY(frames > (resizeTo.height() + 20 * 20) / 2);
    }

    void interrupted_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 0;
        QTest::newRow("left button") << 0 << int(Qt::LeftButton);
        QTest::newRow("right button") << 0 << int(Qt::RightButton);
        QTest::newRow("middle button") << 0 << int(Qt::MiddleButton);
    }
    void interrupted()
    {
        QFETCH(int, key);
        QFETCH(int, button);
        Credits c;
        QVERIFY(c.frame.video.isActive());
        if (key)
            QVERIFY(c.credits.keyPressed(key));
        else
            QVERIFY(c.credits.mousePressed(QPoint(300, 300), Qt::MouseButton(button)));
        QVERIFY(c.ended());
        QVERIFY(!c.frame.video.isActive());
        QCOMPARE(c.frame.states, QList<GuiState>{GuiMainMenu});
    }

    void otherKeysKeepScrolling()
    {
        Credits c;
        QVERIFY(!c.credits.keyPressed(Qt::Key_Space));
        QVERIFY(!c.credits.keyPressed(Qt::Key_Down));
        QVERIFY(!c.ended());
        QVERIFY(c.frame.video.isActive());
    }
};

QTEST_MAIN(TestCredits)
#include "tst_credits.moc"
