// When the game's widget draws: a still screen only after something
// happened, a running game always, never faster than the display refreshes
// for the former, and nothing while the window is off the screen. A plain
// shown window under Xvfb stands in for the game's, unmapped and mapped
// again through the X server as a window manager does on minimising.

#include "gui/FrameLoop.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <cmath>
#include <limits>

namespace {

struct Rig
{
    Rig()
    {
        window.resize(320, 240);
        loop = new FrameLoop(&window, timer, [this] { ++draws; }, [this] { return game; });
        window.show();
    }

    bool shown() { return QTest::qWaitForWindowExposed(&window); }

    // The X server unmaps (or maps) the window, as on minimising it.
    void setMapped(bool mapped)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ::Display *display = x11->display();
        if (mapped)
            XMapWindow(display, window.winId());
        else
            XUnmapWindow(display, window.winId());
        XFlush(display);
    }

    QWidget window;
    QTimer timer;
    FrameLoop *loop = nullptr;
    bool game = false;
    int draws = 0;
};

} // namespace

class TestFrameLoop : public QObject
{
    Q_OBJECT

private slots:
    void interval_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("pacedBySwap");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("interval");
        QTest::newRow("a running game") << true << false << 60.0 << 0;
        QTest::newRow("the swap waits for the display") << false << true << 60.0 << 0;
        QTest::newRow("60 Hz: no more than 60 frames") << false << false << 60.0 << 17;
        QTest::newRow("144 Hz") << false << false << 144.0 << 7;
        QTest::newRow("no rate known") << false << false << 0.0 << 17;
        QTest::newRow("not a number")
            << false << false << std::numeric_limits<double>::quiet_NaN() << 17;
        QTest::newRow("absurdly fast") << false << false << 1e9 << 1;
    }
    void interval()
    {
        QFETCH(bool, continuous);
        QFETCH(bool, pacedBySwap);
        QFETCH(double, rate);
        QFETCH(int, interval);
        QCOMPARE(FrameLoop::intervalFor(continuous, pacedBySwap, rate), interval);
    }

    // A still screen is drawn once, and again only after an event; a
    // running game all the time.
    void stillScreensWaitForAChange()
    {
        Rig rig;
        QVERIFY(rig.shown());
        QObject::connect(&rig.timer, &QTimer::timeout, rig.loop, &FrameLoop::tick);
        rig.loop->start();
        QTRY_VERIFY(rig.draws >= 1);
        QVERIFY(rig.loop->isTicking());
        QCOMPARE(rig.timer.interval(), FrameLoop::intervalFor(false, false,
                                                               rig.window.screen()->refreshRate()));
        // Still: a handful of frames at most (the shared X server may send the
        // window an event or two), where the display's rate would give 30.
        const int before = rig.draws;
        QTest::qWait(500);
        QVERIFY2(rig.draws - before <= 5, qPrintable(QString::number(rig.draws - before)));

        // A change (here a posted event of anyone) brings a frame.
        const int settled = rig.draws;
        QObject somebody;
        QCoreApplication::postEvent(&somebody, new QEvent(QEvent::User));
        QTRY_VERIFY(rig.draws > settled);

        // A running game is drawn continuously.
        rig.game = true;
        rig.loop->markDirty();
        QTRY_VERIFY(rig.draws > settled + 30);
        QCOMPARE(rig.timer.interval(), 0);
    }

    // Off the screen the loop rests, and comes back when the window does.
    void restsWhileTheWindowIsUnmapped()
    {
        Rig rig;
        QVERIFY(rig.shown());
        QObject::connect(&rig.timer, &QTimer::timeout, rig.loop, &FrameLoop::tick);
        rig.game = true;
        rig.loop->start();
        QTRY_VERIFY(rig.draws > 5);

        rig.setMapped(false);
        QTRY_VERIFY(!rig.window.windowHandle()->isExposed());
        QTRY_VERIFY(!rig.loop->isTicking());
        const int hidden = rig.draws;
        QTest::qWait(200);
        QCOMPARE(rig.draws, hidden);
        QVERIFY(rig.loop->isRunning());

        rig.setMapped(true);
        QTRY_VERIFY(rig.loop->isTicking());
        QTRY_VERIFY(rig.draws > hidden + 5);
    }
};

QTEST_MAIN(TestFrameLoop)
#include "tst_frameloop.moc"
