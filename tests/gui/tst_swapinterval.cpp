// The player's vertical sync choice reaches the window the game draws on,
// through the real GLX calls, as on a desktop whose driver offers swap
// control (Xvfb offers none: the test runs with a preload, GlxStandIn, that
// offers either extension and records the interval set for each drawable):
// at the GL set-up, from the options screen, and again on each native window
// the game's window is given anew.

#include "GuiFakes.h"
#include "support/GlxStandIn.h"

#include "gui/MainWindow.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTest>

#include <memory>

namespace {

// What Qt sets on a new native window by itself in this test.
constexpr int qtsOwnInterval = 2;

struct Rig
{
    explicit Rig(bool vsync)
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.resWidth = 800;
        settings.resHeight = 600;
        settings.enableVSync = vsync;
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        window = std::make_unique<MainWindow>(settings,
                                              std::make_unique<FakeDisplayModes>(QList<DisplayMode>{
                                                  {1280, 1024, 32, 60}, {800, 600, 32, 60}}),
                                              services);
        widget = window->glWidget();
    }

    // Shown, with a frame drawn on the game's window.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) && settles();
    }

    // A frame drawn on the game's window: it has its native window, and the
    // context has been current on it.
    bool settles()
    {
        return QTest::qWaitFor(
            [this] { return widget->surface->isExposed() && widget->surface->render(); });
    }

    // "Activate VSync" chosen on the options screen, opened from the main
    // menu.
    void toggleInOptions()
    {
        widget->saveOptions();
        widget->pushGuiState(GuiOptions, true);
        widget->currentEntry = 8;
        QTest::keyClick(widget, Qt::Key_Return);
    }

    // The interval set on the X window the game draws on.
    int interval(const GlxStandIn &standIn) const
    {
        return standIn.interval(widget->surface->winId());
    }

    std::unique_ptr<MainWindow> window;
    GLWidget *widget = nullptr;
};

} // namespace

class TestSwapInterval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(standIn.isLoaded(), "run with the GLX stand-in preloaded (LD_PRELOAD)");
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here");
        // Qt sets the format's interval on each new native window by itself
        // (the game leaves Qt's default, 1). Here it is one that neither
        // choice gives: where the game does not set its choice, on the first
        // window or a new one, the window shows it whatever the choice.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setSwapInterval(qtsOwnInterval);
        QSurfaceFormat::setDefaultFormat(format);
    }

    void cleanup() { standIn.offer(GlxStandIn::NoSwapControl); }

    void choiceReachesTheGameWindow_data()
    {
        QTest::addColumn<int>("swapControl");
        QTest::addColumn<bool>("vsync");
        QTest::newRow("EXT, on") << int(GlxStandIn::ExtSwapControl) << true;
        QTest::newRow("EXT, off") << int(GlxStandIn::ExtSwapControl) << false;
        QTest::newRow("MESA, on") << int(GlxStandIn::MesaSwapControl) << true;
        QTest::newRow("MESA, off") << int(GlxStandIn::MesaSwapControl) << false;
    }

    void choiceReachesTheGameWindow()
    {
        QFETCH(int, swapControl);
        QFETCH(bool, vsync);
        standIn.offer(GlxStandIn::SwapControl(swapControl));
        Rig rig(vsync);
        QVERIFY(rig.show());
        GLWidget &w = *rig.widget;
        QVERIFY(w.scene.swapControlSupported);
        // The setting at the start.
        QCOMPARE(rig.interval(standIn), int(vsync));

        // Alt+Return to a window and back (Qt keeps the native window).
        emit w.toggleFullscreen();
        QVERIFY(rig.settles());
        QCOMPARE(rig.interval(standIn), int(vsync));
        emit w.toggleFullscreen();
        QVERIFY(rig.settles());
        QCOMPARE(rig.interval(standIn), int(vsync));

        // The other choice on the options screen, then Escape: back to the
        // one saved.
        rig.toggleInOptions();
        QCOMPARE(w.enableVSync, !vsync);
        QCOMPARE(rig.interval(standIn), int(!vsync));
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.stack.top(), GuiMainMenu);
        QCOMPARE(w.enableVSync, vsync);
        QCOMPARE(rig.interval(standIn), int(vsync));

        // The other choice again, and a native window made anew for the
        // game's window (nothing in the game asks Qt for one; Qt may make
        // one): it starts with Qt's own interval and must get the choice too.
        rig.toggleInOptions();
        const WId old = w.surface->winId();
        w.surface->destroy();
        w.surface->setVisible(true);
        QVERIFY(rig.settles());
        QVERIFY(w.surface->winId() != old);
        QCOMPARE(rig.interval(standIn), int(!vsync));
    }

private:
    GlxStandIn standIn;
};

QTEST_MAIN(TestSwapInterval)
#include "tst_swapinterval.moc"
