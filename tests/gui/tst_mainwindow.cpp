// The main window on a real display with display modes in memory: the mode
// and fullscreen at start, switching to a window and back, a new resolution
// while windowed or fullscreen, closing, termination, and the desktop mode
// back when the window goes.

#include "GuiFakes.h"
#include "client/Client.h"
#include "gui/MainWindow.h"
#include "model/GameBlock.h"
#include "model/GameConstants.h"
#include "model/GameMovement.h"
#include "network/ServerData.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fake's first mode. The tests expect it on the display again after leaving fullscreen, after
// terminate, and once the window is destroyed.
const DisplayMode desktop{1280, 1024, 32, 60};

// Builds a MainWindow from resolution settings and fake display modes. The raw `modes` pointer
// lets the tests inspect and steer the fake after the unique_ptr has moved into the window.
struct Rig
{
    explicit Rig(uint width, uint height, QList<DisplayMode> list = defaultModes())
    {
        auto owned = std::make_unique<FakeDisplayModes>(std::move(list));
        // Taken before the move. It is only used while `window` exists.
        modes = owned.get();
        // The fake sets this flag when it restores the desktop mode at the end. `window` is
        // declared last, so it is destroyed before this member and can still write the flag.
        modes->restoredAtEnd = &restoredAtEnd;
        GuiSettings settings;
        // No intro and no animation, so the widget starts straight on its menu and values change
        // at once.
        settings.showIntro = false;
        settings.resWidth = width;
        settings.resHeight = height;
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        window = std::make_unique<MainWindow>(settings, std::move(owned), services);
    }

    static QList<DisplayMode> defaultModes()
    {
        // Two modes at 1024x768 that differ only in refresh rate. startsFullscreenInTheChosenMode
        // expects the 60 Hz one applied.
        return {desktop, {1024, 768, 32, 75}, {1024, 768, 32, 60}, {800, 600, 32, 60}};
    }

    FakeDisplayModes *modes;
    bool restoredAtEnd = false;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Exactly one mode is expected applied at start: 1024x768 at 60 Hz, not the 75 Hz entry listed
    // before it.
    void startsFullscreenInTheChosenMode()
    {
        Rig rig(1024, 768);
        MainWindow &w = *rig.window;
        QCOMPARE(w.windowTitle(), QString("Brikwerk Beta 0.92"));
        QVERIFY(w.isFullscreen());
        QCOMPARE(rig.modes->applied, (QList<DisplayMode>{{1024, 768, 32, 60}}));
        // The whole screen in that mode, whether a window manager would see
        // to it or not.
        QCOMPARE(w.geometry(), QRect(0, 0, 1024, 768));
        GLWidget *widget = w.glWidget();
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget(), w.centralWidget());
        QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(widget->resWidth, 1024u);
        QVERIFY(!widget->windowed);
        // The height is zero-padded to four digits in the shown text, so 768 becomes "0768".
        QCOMPARE(widget->resolutionText, QString("1024x0768"));
        QCOMPARE(w.centralWidget()->layout()->contentsMargins(), QMargins());
    }

    void desktopSizeWhenTheSettingsSayZero()
    {
        // A zero width and height in the settings fall back to the primary screen's size.
        Rig rig(0, 0);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(rig.window->glWidget()->resWidth, uint(screen.width()));
        QCOMPARE(rig.window->glWidget()->resHeight, uint(screen.height()));
        // The desktop mode is kept, not set again.
        QVERIFY(rig.modes->applied.isEmpty());
    }

    void otherRefreshRateOnly()
    {
        // With 1024x768 offered only at 75 Hz, no mode is applied at all, yet the window still
        // starts fullscreen.
        Rig rig(1024, 768, {desktop, {1024, 768, 32, 75}});
        QVERIFY(rig.modes->applied.isEmpty());
        QVERIFY(rig.window->isFullscreen());
    }

    // Switches through the widget's signal as well as directly. Leaving fullscreen puts the
    // desktop mode back and opens an 800x600 window at the origin; returning applies 800x600 at 60
    // Hz.
    void toggleToAWindowAndBack()
    {
        Rig rig(800, 600);
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        emit w.glWidget()->toggleFullscreen();
        QVERIFY(!w.isFullscreen());
        QCOMPARE(rig.modes->now, desktop);
        QVERIFY(w.glWidget()->windowed);
        // QTRY_COMPARE polls, because the window system applies the new size after the call
        // returns.
        QTRY_COMPARE(w.size(), QSize(800, 600));
        QCOMPARE(w.pos(), QPoint(0, 0));

        emit w.glWidget()->toggleFullscreen();
        QVERIFY(w.isFullscreen());
        QCOMPARE(rig.modes->now, (DisplayMode{800, 600, 32, 60}));
        QVERIFY(!w.glWidget()->windowed);

        // A window the player sized comes back with that size.
        w.toggleFullscreen();
        w.resize(700, 500);
        QTRY_COMPARE(w.size(), QSize(700, 500));
        // Two toggles, to fullscreen and back, and the window is expected again at the size the
        // player gave it.
        w.toggleFullscreen();
        w.toggleFullscreen();
        QTRY_COMPARE(w.size(), QSize(700, 500));
    }

    void newResolutionWhileWindowed()
    {
        Rig rig(800, 600);
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.toggleFullscreen();
        QTRY_COMPARE(w.size(), QSize(800, 600));
        const int changes = rig.modes->applied.size();
        // Emitting a new resolution while windowed applies no mode and leaves the window size
        // unchanged.
        emit w.glWidget()->setResolution(1024, 768);
        // Nothing now: the window keeps its size.
        QCOMPARE(rig.modes->applied.size(), changes);
        // Gives any pending resize the time to arrive before the size is checked.
        QTest::qWait(50);
        QCOMPARE(w.size(), QSize(800, 600));
        // The next fullscreen uses the new mode, the next window the new size.
        w.toggleFullscreen();
        QCOMPARE(rig.modes->now, (DisplayMode{1024, 768, 32, 60}));
        w.toggleFullscreen();
        QTRY_COMPARE(w.size(), QSize(1024, 768));
    }

    // The window comes back where and as large as the player left it, from
    // the first return to a window on; a resolution chosen while windowed is
    // the next windowed size instead, that once. Steps from the start
    // (fullscreen, 800x600): "window" and "full" as Alt+Return, "place" the
    // player moving the window to (200,150) and sizing it 900x700, "choose"
    // 1024x768 saved in the options.
    void windowComesBackAsLeft_data()
    {
        // The steps to run and the window geometry expected after the last one.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QRect>("windowed");
        const QRect placed(200, 150, 900, 700);
        QTest::newRow("placed in the first window")
            << QStringList{"window", "place", "full", "window"} << placed;
        QTest::newRow("placed in a later window")
            << QStringList{"window", "full", "window", "place", "full", "window"} << placed;
        // A size chosen while windowed replaces only the size at the next return to a window. The
        // position the player gave is kept, which gives (200,150) with 1024x768.
        QTest::newRow("chosen while windowed")
            << QStringList{"window", "place", "choose", "full", "window"}
            << QRect(200, 150, 1024, 768);
        QTest::newRow("placed after the chosen size came")
            << QStringList{"window", "choose", "full", "window", "place", "full", "window"}
            << placed;
        // Chosen while fullscreen and never placed, the first window is 1024x768 at the origin.
        QTest::newRow("chosen while fullscreen")
            << QStringList{"choose", "window"} << QRect(0, 0, 1024, 768);
        QTest::newRow("placed after a size chosen while fullscreen")
            << QStringList{"choose", "window", "place", "full", "window"} << placed;
    }

    // Replays the steps from an 800x600 fullscreen start, then checks the final windowed geometry.
    void windowComesBackAsLeft()
    {
        QFETCH(QStringList, steps);
        QFETCH(QRect, windowed);
        Rig rig(800, 600);
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QString &step : steps) {
            if (step == "window" || step == "full") {
                emit w.glWidget()->toggleFullscreen();
                QCOMPARE(w.isFullscreen(), step == "full");
            } else if (step == "place") {
                w.move(200, 150);
                w.resize(900, 700);
            } else if (step == "choose") {
                emit w.glWidget()->setResolution(1024, 768);
            }
            // Each step has reached the X server before the next reads the
            // window's geometry.
            if (step == "full" || (step == "choose" && w.isFullscreen())) {
                const DisplayMode mode = rig.modes->now;
                QTRY_COMPARE(w.geometry(), QRect(0, 0, mode.width, mode.height));
            } else if (step == "place") {
                QTRY_COMPARE(w.geometry(), QRect(200, 150, 900, 700));
            }
        }
        QVERIFY(!w.isFullscreen());
        QTRY_COMPARE(w.geometry(), windowed);
    }

    void newResolutionWhileFullscreen()
    {
        Rig rig(800, 600);
        // While fullscreen, the new resolution is applied at once and the window stays fullscreen.
        emit rig.window->glWidget()->setResolution(1024, 768);
        QVERIFY(rig.window->isFullscreen());
        QCOMPARE(rig.modes->now, (DisplayMode{1024, 768, 32, 60}));
    }

    // Closing is refused: close() returns false, the window stays visible, and windowGameClose is
    // emitted once for the client to decide.
    void closeGoesToTheClient()
    {
        Rig rig(800, 600);
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy closing(&w, &MainWindow::windowGameClose);
        QVERIFY(!w.close());
        QCOMPARE(closing.size(), 1);
        QVERIFY(w.isVisible());
    }

    void terminationRestoresAtOnce()
    {
        Rig rig(800, 600);
        QSignalSpy closing(rig.window.get(), &MainWindow::windowGameClose);
        // terminate puts the desktop mode back without waiting for the window to be destroyed, and
        // still emits windowGameClose once.
        rig.window->terminate();
        QCOMPARE(rig.modes->now, desktop);
        QCOMPARE(closing.size(), 1);
    }

    // Builds a real Client from an INI file in a temporary directory, then checks the signals in
    // both directions between the Client, the widget and the window.
    void connectedToTheClient()
    {
        QTemporaryDir dir;
        {
            // Scoped, so the QSettings object is destroyed and writes the file before the Client
            // reads it.
            QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
            settings.setValue("Client/General/ShowIntro", false);
            settings.setValue("Client/Player1/Name", "Ann");
            settings.setValue("Client/Video/ResWidth", 800);
            settings.setValue("Client/Video/ResHeight", 600);
            settings.setValue("Cache/General/Filter", 16);
        }
        QList<int> quits;
        ClientEnvironment environment;
        environment.directory = dir.path();
        // Records exit codes instead of ending the process, so the quit requests can be counted.
        environment.quit = [&quits](int code) { quits.append(code); };
        Client client(environment);
        auto modes = std::make_unique<FakeDisplayModes>(Rig::defaultModes());
        FakeDisplayModes *fake = modes.get();
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        // This constructor takes its settings from the Client. The Rig's constructor takes
        // settings directly.
        MainWindow window(&client, std::move(modes), services);
        GLWidget &w = *window.glWidget();

        // The settings as the Client read them.
        QCOMPARE(fake->now, (DisplayMode{800, 600, 32, 60}));
        QCOMPARE(w.name1, QString("Ann"));
        QCOMPARE(w.serverList.filterVersion, 1);
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});

        // Client to widget.
        emit client.setGuiBaseState(GuiLobby, "hint");
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiLobby});
        emit client.setGuiTopState(GuiPasswordMenu, "pw");
        QCOMPARE(w.stack.top(), GuiPasswordMenu);
        emit client.setGuiLastState();
        emit client.resetGui(true, 3, false, true, false, 2);
        QCOMPARE(w.mPlayers, 3);
        QVERIFY(w.host);
        emit client.setRotation(true);
        QVERIFY(w.rotating);
        emit client.changeFieldsizeX(24);
        QCOMPARE(w.blockView.fieldsizeX(), 24);
        emit client.createdNewBlock(new GameBlock(1, 2, 0, 100, 500, 0, 24));
        QCOMPARE(w.blockView.blocks().size(), 1);
        emit client.moveBlocks({new GameMovement(1, 150, 450, 1)}, {1});
        QCOMPARE(w.blockView.blocks().value(1)->x, 150);
        emit client.startPlayTime();
        QVERIFY(w.playTime.playTimeRunning);
        emit client.pausePlayTime(true);
        QVERIFY(!w.playTime.playTimeRunning);
        // A shown time of "00:00:07" is expected to read back as 7000 ms once the clock is
        // stopped.
        emit client.setPlaytime("00:00:07", true);
        emit client.stopPlayTime();
        QCOMPARE(w.playTime.shownMs(), 7000);
        emit client.setScore(55, false);
        QCOMPARE(w.score, 55);
        emit client.displayCountdown("Starting in 3...");
        QCOMPARE(w.countdownText, QString("Starting in 3..."));
        emit client.resultMasterserver(MasterserverResult::ServersFound);
        QVERIFY(w.waitingForMaster);
        auto *server = new ServerData(applicationVersion, "10.0.0.3", "Den", 27403, false, false,
                                      1, 4, 20, QString(), nullptr);
        emit client.newServer(server);
        QCOMPARE(w.serverList.servers, QList<ServerData *>{server});
        emit client.displayMessage("note");
        QCOMPARE(w.stack.messages.last(), QString("note"));
        // An error with true is expected to put a message screen on top.
        emit client.displayError("lost", true);
        QCOMPARE(w.stack.top(), GuiMessage);

        // Widget and window to the Client.
        emit w.setColors(2, 4);
        QCOMPARE(client.getColor1(), 2);
        QCOMPARE(client.getColor2(), 4);
        emit w.setLastFilter(5);
        QCOMPARE(client.getLastFilter(), 5);
        // The Client's values are expected to follow the options signal, here the first name, the
        // width and the quality.
        emit w.setOptions("Bea", "Cid", true, 0, false, true, true, 1024, 768, 1, false, false,
                          false, true);
        QCOMPARE(client.getName1(), QString("Bea"));
        QCOMPARE(client.getResWidth(), 1024u);
        QCOMPARE(client.getQuality(), 1);
        // Each route to quitting adds one exit code of 0: the main menu's close, the in-game
        // close, and the refused window close, which gives three in all.
        emit w.menuMainClose();
        QCOMPARE(quits, QList<int>{0});
        emit w.menuGameClose();
        QVERIFY(!window.close());
        QCOMPARE(quits, (QList<int>{0, 0, 0}));
    }

    // The flag is moved to a local that outlives the rig, so the fake's write on destruction can
    // still be checked after the scope ends.
    void desktopModeBackWhenTheWindowGoes()
    {
        bool restored = false;
        {
            Rig rig(800, 600);
            QCOMPARE(rig.modes->now, (DisplayMode{800, 600, 32, 60}));
            rig.modes->restoredAtEnd = &restored;
        }
        QVERIFY(restored);
    }
};

// Builds the application object and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
