// When the game's widget draws: falling blocks all the time; everything else
// only after something it shows has changed, never faster than the display
// refreshes, whether the swap waits for the display or not; nothing while the
// window is off the screen. First with a plain window standing in for the
// game's, unmapped and mapped again through the X server as a window manager
// does on minimising; then the game's own widget on its screens.
//
// The test runs on an X server of its own: on a shared one, other tests'
// windows appearing over this one are events that count as changes.

#include "GuiFakes.h"
#include "OwnDisplay.h"

#include "gui/FrameLoop.h"
#include "gui/GLWidget.h"
#include "gui/WidgetHud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Runs the event loop for ms, serving each timer when it falls due
// (QTest::qWait serves them in 10 ms slices, which would space the frames by
// the slices and hide a loop that draws too often).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The start times (ns) of the frames drawn while the event loop runs for
// ms.
template <typename Rig> QList<qint64> frameStarts(Rig &rig, int ms)
{
    const qsizetype before = rig.starts.size();
    runFor(ms);
    return rig.starts.mid(before);
}

// Whether frames came faster than one per paceMs. Frames drawn on the
// pace's schedule, however late each (load only delays them), leave any k
// gaps in a row at least k - 1 paces long. A single gap can be shorter than
// the pace without a fault: a repeating timer that fired late fires next on
// its schedule (gaps of 13 ms at a 20 ms pace on a busy machine), but no
// frame comes before its time. Empty when that holds; otherwise the stretch
// that breaks it most.
QString fasterThan(const QList<qint64> &starts, int paceMs)
{
    // The clock is read to the nanosecond, the timers run to the
    // millisecond.
    constexpr qint64 slackNs = 1000000;
    const qint64 pace = qint64(paceMs) * 1000000;
    QString worst;
    qint64 worstShortBy = 0;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        for (qsizetype j = i + 1; j < starts.size(); ++j) {
            const qint64 gaps = j - i;
            const qint64 shortBy = (gaps - 1) * pace - slackNs - (starts[j] - starts[i]);
            if (shortBy <= worstShortBy)
                continue;
            worstShortBy = shortBy;
            worst = QStringLiteral("%1 gaps between frames in %2 ms, %3 paces of %4 ms at the "
                                   "least")
                        .arg(gaps)
                        .arg(double(starts[j] - starts[i]) / 1e6, 0, 'f', 1)
                        .arg(gaps - 1)
                        .arg(paceMs);
        }
    }
    return worst;
}

struct Rig
{
    Rig()
    {
        clock.start();
        window.resize(320, 240);
        loop = new FrameLoop(
            &window, timer,
            [this] {
                ++draws;
                starts.append(clock.nsecsElapsed());
            },
            [this] { return game; });
        QObject::connect(&timer, &QTimer::timeout, [this] { ++wakeups; });
        QObject::connect(&timer, &QTimer::timeout, loop, &FrameLoop::tick);
        window.show();
    }

    bool shown() { return QTest::qWaitForWindowExposed(&window); }

    // The X server unmaps (or maps) the window, as on minimising it.
    void setMapped(bool mapped)
    {
        xdrive::Display x(qgetenv("DISPLAY"));
        if (mapped)
            x.map(window.winId());
        else
            x.unmap(window.winId());
        x.sync();
    }

    QElapsedTimer clock;
    QWidget window;
    QTimer timer;
    FrameLoop *loop = nullptr;
    bool game = false;
    int draws = 0;
    int wakeups = 0;
    QList<qint64> starts;
};

int displayPeriodMs()
{
    return FrameLoop::intervalFor(false, QGuiApplication::primaryScreen()->refreshRate());
}

// The game's widget in a window of its own, on the main menu, its loop
// running as in the game; its frames and the loop's wakeups counted, and the
// start of each frame: the moment its timer's tick began.
struct WidgetRig : QObject
{
    WidgetRig()
    {
        clock.start();
        GuiSettings settings;
        settings.showIntro = false;
        settings.playSounds = false;
        settings.quality = 0;
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
        widget->resize(640, 480);
        QObject::connect(widget->surface, &GLSurface::frameShown, [this] { ++frames; });
        // After the widget's own slot: the tick drew a frame or did not.
        QObject::connect(&widget->frameTimer, &QTimer::timeout, [this] {
            ++wakeups;
            if (frames != framesAtTick)
                starts.append(tickStart);
        });
        widget->frameTimer.installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            tickStart = clock.nsecsElapsed();
            framesAtTick = frames;
        }
        return false;
    }

    // Shown, as on a desktop whose driver waits for the display at each swap
    // (vertical sync on, the default): Xvfb offers no swap control, so the
    // widget is told it has it.
    bool showPaced()
    {
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget.get()) || !widget->glInitialized)
            return false;
        widget->scene.swapControlSupported = true;
        widget->setVSync(true);
        return QTest::qWaitFor([this] { return frames > 0; });
    }

    // A lobby or game of one player, its keys unlocked.
    void enter(GuiState base)
    {
        widget->resetGui(true, 1, false, true, false, 1);
        widget->setBaseState(base, QString());
        widget->unlockKeys();
    }

    void press(int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &up);
    }

    // The loop rests: what came before has been drawn.
    bool rests()
    {
        return QTest::qWaitFor([this] { return !widget->frameLoop->isTicking(); });
    }

    // Frames and wakeups within ms from now (a wait that is no event of the
    // program's: it serves them without a timer of its own).
    struct Counts
    {
        int frames = 0;
        int wakeups = 0;
    };
    Counts over(int ms)
    {
        const Counts before{frames, wakeups};
        QTest::qWait(ms);
        return {frames - before.frames, wakeups - before.wakeups};
    }

    QElapsedTimer clock;
    std::unique_ptr<GLWidget> widget;
    int frames = 0;
    int wakeups = 0;
    qint64 tickStart = 0;
    int framesAtTick = 0;
    QList<qint64> starts;
};

QString describe(const WidgetRig::Counts &counts)
{
    return QStringLiteral("%1 frames, %2 wakeups").arg(counts.frames).arg(counts.wakeups);
}

} // namespace

class TestFrameLoop : public QObject
{
    Q_OBJECT

private slots:
    void interval_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("interval");
        QTest::newRow("falling blocks") << true << 60.0 << 0;
        QTest::newRow("60 Hz: no more than 60 frames") << false << 60.0 << 17;
        QTest::newRow("144 Hz") << false << 144.0 << 7;
        QTest::newRow("no rate known") << false << 0.0 << 17;
        QTest::newRow("not a number") << false << std::numeric_limits<double>::quiet_NaN() << 17;
        QTest::newRow("absurdly fast") << false << 1e9 << 1;
        QTest::newRow("a broken mode's 1 Hz: 24 Hz at least") << false << 1.0 << 42;
        QTest::newRow("24 Hz") << false << 24.0 << 42;
    }
    void interval()
    {
        QFETCH(bool, continuous);
        QFETCH(double, rate);
        QFETCH(int, interval);
        QCOMPARE(FrameLoop::intervalFor(continuous, rate), interval);
    }

    // A still screen is drawn once, then the loop rests until an event; a
    // stream of changes is drawn at the display's rate at most; falling
    // blocks all the time.
    void stillScreensWaitForAChange()
    {
        Rig rig;
        QVERIFY(rig.shown());
        rig.loop->start();
        QTRY_VERIFY(rig.draws >= 1);
        QTRY_VERIFY(!rig.loop->isTicking());

        const int before = rig.draws;
        const int wakeups = rig.wakeups;
        QTest::qWait(500);
        QCOMPARE(rig.draws, before);
        QVERIFY2(rig.wakeups - wakeups <= 1, qPrintable(QString::number(rig.wakeups - wakeups)));

        // A change (here a posted event of anyone) brings a frame.
        QObject somebody;
        QCoreApplication::postEvent(&somebody, new QEvent(QEvent::User));
        QTRY_VERIFY(rig.draws > before);

        // Changes every millisecond: frames at the display's rate at most.
        QTimer busy;
        busy.setTimerType(Qt::PreciseTimer);
        busy.start(1);
        const QList<qint64> flooded = frameStarts(rig, 500);
        busy.stop();
        const QString fast = fasterThan(flooded, displayPeriodMs());
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
        QVERIFY(flooded.size() >= 2);

        // Falling blocks are drawn continuously.
        rig.game = true;
        rig.loop->markDirty();
        const int settled = rig.draws;
        QTRY_VERIFY(rig.draws > settled + 30);
        QCOMPARE(rig.timer.interval(), 0);
    }

    // The events of an ignored object change nothing; markDirty() does.
    void ignoredEventsAndMarkDirty()
    {
        Rig rig;
        QVERIFY(rig.shown());
        rig.loop->start();
        QTRY_VERIFY(!rig.loop->isTicking());
        QTimer animation;
        int steps = 0;
        QObject::connect(&animation, &QTimer::timeout, [&] {
            if (++steps == 10)
                rig.loop->markDirty();
        });
        rig.loop->ignoreEventsOf(&animation);
        const int before = rig.draws;
        animation.start(5);
        QTRY_VERIFY(steps >= 10);
        QTRY_COMPARE(rig.draws, before + 1);
        QTest::qWait(100);
        QCOMPARE(rig.draws, before + 1);
    }

    // With an animation on the screen, other changes wait for its next step:
    // no more frames than it makes.
    void changesWaitForTheAnimationsStep()
    {
        Rig rig;
        QVERIFY(rig.shown());
        rig.loop->setAnimationPace([] { return 40; });
        rig.loop->start();
        QTRY_VERIFY(!rig.loop->isTicking());
        QTimer busy;
        busy.setTimerType(Qt::PreciseTimer);
        busy.start(1);
        const QList<qint64> starts = frameStarts(rig, 500);
        busy.stop();
        const QString fast = fasterThan(starts, 40);
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
        QVERIFY(starts.size() >= 2);
    }

    // Off the screen the loop rests, and comes back when the window does.
    void restsWhileTheWindowIsUnmapped()
    {
        Rig rig;
        QVERIFY(rig.shown());
        rig.game = true;
        rig.loop->start();
        QTRY_VERIFY(rig.draws > 5);

        rig.setMapped(false);
        QTRY_VERIFY(!rig.window.windowHandle()->isExposed());
        QTRY_VERIFY(!rig.loop->isTicking());
        const int hidden = rig.draws;
        QObject somebody;
        QCoreApplication::postEvent(&somebody, new QEvent(QEvent::User));
        QTest::qWait(200);
        QCOMPARE(rig.draws, hidden);
        QVERIFY(rig.loop->isRunning());

        rig.setMapped(true);
        QTRY_VERIFY(rig.loop->isTicking());
        QTRY_VERIFY(rig.draws > hidden + 5);
    }

    // The timer the loop drives goes first (the widget's member before the
    // widget's children): the loop stops with it and events no longer reach
    // it.
    void stopsWithItsTimer()
    {
        QWidget window;
        auto timer = std::make_unique<QTimer>();
        int draws = 0;
        auto *loop = new FrameLoop(
            &window, *timer, [&] { ++draws; }, [] { return false; });
        loop->start();
        timer.reset();
        QVERIFY(!loop->isRunning());
        QVERIFY(!loop->isTicking());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        loop->markDirty();
        QTest::qWait(50);
        QCOMPARE(draws, 0);
    }

    // The game's screens that nothing changes rest, also where the swap
    // waits for the display: the main menu, and the main menu after leaving
    // a lobby through its menu and a game that ended (whose blink and orbit
    // timers stop with their screens).
    void stillScreensRestWhereTheSwapIsPaced()
    {
        WidgetRig rig;
        QVERIFY(rig.showPaced());
        GLWidget &w = *rig.widget;
        QVERIFY(rig.rests());
        WidgetRig::Counts still = rig.over(500);
        QVERIFY2(still.frames <= 2 && still.wakeups <= 3, qPrintable(describe(still)));

        // The lobby's menu (its pause sign blinks), then "Exit game".
        rig.enter(GuiLobby);
        rig.press(Qt::Key_Escape);
        QCOMPARE(w.stack.top(), GuiGameMenu);
        QVERIFY(w.blinkTimer.isActive());
        w.setNextGuiState(true);
        w.setBaseState(GuiMessage, "Disconnecting...");
        w.setBaseState(GuiMainMenu, QString());
        QVERIFY(rig.rests());
        still = rig.over(500);
        QVERIFY2(still.frames <= 2 && still.wakeups <= 3, qPrintable(describe(still)));

        // A game that ended (the camera orbits), left for the main menu.
        rig.enter(GuiGame);
        w.startPlayTime();
        w.stopPlayTime();
        w.setRotation(true);
        w.setBaseState(GuiMainMenu, QString());
        QVERIFY(rig.rests());
        still = rig.over(500);
        QVERIFY2(still.frames <= 2 && still.wakeups <= 3, qPrintable(describe(still)));
    }

    // What moves is drawn at its own rate: a paused game not at all, its
    // menu's pause sign at the blink's pace, the orbit of a game that is over
    // at the camera's; other changes meanwhile (a stream of events here, the
    // ping lists in a game) wait for their step. Each pace is measured from
    // the first frame of its screen on.
    void animationsAtTheirOwnRate()
    {
        WidgetRig rig;
        QVERIFY(rig.showPaced());
        GLWidget &w = *rig.widget;
        rig.enter(GuiGame);
        w.startPlayTime();
        const int running = rig.frames;
        QTRY_VERIFY(rig.frames > running + 10);

        w.pausePlayTime(true);
        QVERIFY(rig.rests());
        WidgetRig::Counts counts = rig.over(500);
        QVERIFY2(counts.frames <= 2, qPrintable(describe(counts)));

        const int blinkPace = w.blinkTimer.interval();
        const int orbitPace = w.cameraTimer.interval();
        QTimer changes;
        changes.setTimerType(Qt::PreciseTimer);
        changes.start(5);
        rig.press(Qt::Key_Escape);
        QCOMPARE(w.stack.top(), GuiGameMenu);
        QList<qint64> starts = frameStarts(rig, 500).mid(1);
        QString fast = fasterThan(starts, blinkPace);
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
        const int pulsing = rig.frames;
        QTRY_VERIFY(rig.frames > pulsing + 3);

        rig.press(Qt::Key_Escape);
        w.stopPlayTime();
        w.setRotation(true);
        starts = frameStarts(rig, 500).mid(1);
        fast = fasterThan(starts, orbitPace);
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
        const int orbiting = rig.frames;
        QTRY_VERIFY(rig.frames > orbiting + 3);

        // The menu over it: the quicker pulse sets the pace.
        rig.press(Qt::Key_Escape);
        QCOMPARE(w.stack.top(), GuiGameMenu);
        starts = frameStarts(rig, 500).mid(1);
        fast = fasterThan(starts, std::min(blinkPace, orbitPace));
        QVERIFY2(fast.isEmpty(), qPrintable(fast));
    }

    // A points popup rises and fades for 1.5 s: on a game that another
    // player paused (no menu, no orbit), the popup asks for its frames
    // itself, at the display's rate at most, and the screen rests again once
    // it has gone.
    void popupsMoveUntilTheyHaveGone()
    {
        WidgetRig rig;
        QVERIFY(rig.showPaced());
        GLWidget &w = *rig.widget;
        rig.enter(GuiGame);
        w.startPlayTime();
        w.pausePlayTime(true);
        QVERIFY(rig.rests());

        const qsizetype before = rig.starts.size();
        // The merge that made it came with a message: a change.
        w.hud->addPoints(30, 0);
        w.frameLoop->markDirty();
        QTRY_VERIFY_WITH_TIMEOUT(w.hud->popups.popups().isEmpty(), 10000);
        const QList<qint64> starts = rig.starts.mid(before);
        QVERIFY2(starts.size() >= 3, qPrintable(QString::number(starts.size())));
        const QString fast = fasterThan(starts, displayPeriodMs());
        QVERIFY2(fast.isEmpty(), qPrintable(fast));

        QVERIFY(rig.rests());
        const WidgetRig::Counts still = rig.over(500);
        QVERIFY2(still.frames <= 2 && still.wakeups <= 3, qPrintable(describe(still)));
    }
};

BRIKWERK_OWN_DISPLAY_MAIN(TestFrameLoop, 1280, 1024)

#include "tst_frameloop.moc"
