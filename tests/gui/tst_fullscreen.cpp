// Fullscreen on an X server of the test's own, under a window manager
// (openbox, started by the test) and on the bare server: the window
// manager's fullscreen state whatever the window did before, the whole
// screen where no window manager gives it, the window back where the player
// left it, and what the screen shows once the window has its new size and
// before the game has drawn at it.

#include "GuiFakes.h"
#include "PrivateXvfb.h"
#include "WindowManagerRig.h"
#include "gui/MainWindow.h"
#include "gui/XrandrDisplayModes.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace {

PrivateXvfb *xvfb = nullptr;

const QSize desktop(1280, 1024);
const QSize chosen(1024, 768);
// Where and how large the player leaves the window ("move", "size").
const QPoint placedAt(200, 150);
const QSize placedSize(900, 700);

// The game's window on the test's X server, with its real display modes, in
// the 1280x1024 mode of the desktop.
struct Rig
{
    Rig()
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.resWidth = uint(desktop.width());
        settings.resHeight = uint(desktop.height());
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        window = std::make_unique<MainWindow>(
            settings, XrandrDisplayModes::open(xvfb->displayName().constData()), services);
    }

    std::unique_ptr<MainWindow> window;
};

QString describe(const QByteArrayList &list)
{
    return QString::fromLatin1(list.join(' '));
}

} // namespace

class TestFullscreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(xvfb->isRunning());
        QVERIFY(xvfb->addMode(chosen));
    }

    void cleanup()
    {
        // Every row starts from the desktop's mode on a black desktop.
        wm.paintDesktop(0);
        QCOMPARE(xvfb->screenSize(), desktop);
    }

    void cleanupTestCase() { wm.stop(); }

    // Steps from the start (fullscreen, 1280x1024): "window" and "full" as
    // Alt+Return, "move" the player moving the window to (200,150), "size"
    // sizing it 900x700, "choose" 1024x768 saved in the options. Ends
    // fullscreen, in the mode the steps leave.
    void fullscreenWhateverTheWindowDid_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QSize>("screen");
        const QList<std::tuple<const char *, QStringList, QSize>> rows = {
            {"at the start", {}, desktop},
            {"back from a window never moved", {"window", "full"}, desktop},
            {"after a move", {"window", "move", "full"}, desktop},
            {"after a move and a size", {"window", "move", "size", "full"}, desktop},
            {"after a size", {"window", "size", "full"}, desktop},
            {"a resolution chosen in a moved window", {"window", "move", "choose", "full"}, chosen},
            {"a new resolution after a move", {"window", "move", "full", "choose"}, chosen},
        };
        for (const bool managed : {true, false}) {
            for (const auto &[name, steps, screen] : rows) {
                QTest::addRow("%s: %s", managed ? "openbox" : "bare server", name)
                    << managed << steps << screen;
            }
        }
    }

    void fullscreenWhateverTheWindowDid()
    {
        QFETCH(bool, windowManager);
        QFETCH(QStringList, steps);
        QFETCH(QSize, screen);
        QVERIFY(haveWindowManager(windowManager));
        Rig rig;
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QString &step : steps)
            QVERIFY2(take(w, step), qPrintable(step));
        QVERIFY(w.isFullscreen());
        settle();

        const unsigned long id = w.winId();
        const QRect whole(QPoint(0, 0), screen);
        QCOMPARE(xvfb->screenSize(), screen);
        if (windowManager) {
            // The window manager's state, which stacks it over panels and
            // takes its frame away, not a decorated window of the screen's size.
            const QByteArrayList state = wm.netWmState(id);
            const QList<long> frame = wm.frameExtents(id);
            QVERIFY2(state.contains("_NET_WM_STATE_FULLSCREEN"),
                     qPrintable(QString("state [%1], frame %2,%3,%4,%5")
                                    .arg(describe(state))
                                    .arg(frame.value(0))
                                    .arg(frame.value(1))
                                    .arg(frame.value(2))
                                    .arg(frame.value(3))));
            QCOMPARE(frame, (QList<long>{0, 0, 0, 0}));
        }
        QCOMPARE(xvfb->windowGeometry(id), whole);
        QTRY_COMPARE(w.geometry(), whole);
    }

    // The window comes back where and as large as the player left it, also
    // after the window manager has held it fullscreen (its frame gone
    // meanwhile): by Alt+Return, again and again, and by the window
    // manager's own key, from what the window manager kept of it.
    void windowComesBackUnderAWindowManager_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("Alt+Return") << false;
        QTest::newRow("the window manager's key") << true;
    }

    void windowComesBackUnderAWindowManager()
    {
        QFETCH(bool, byWindowManager);
        QVERIFY(haveWindowManager(true));
        Rig rig;
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const char *step : {"window", "move", "size"})
            QVERIFY2(take(w, step), qPrintable(step));
        const QRect placed(placedAt, placedSize);
        for (int round = 0; round < (byWindowManager ? 1 : 3); ++round) {
            QVERIFY(take(w, "full"));
            if (byWindowManager)
                wm.requestFullscreen(w.winId(), false);
            else
                QVERIFY(take(w, "window"));
            settle();
            QCOMPARE(xvfb->windowGeometry(w.winId()), placed);
        }
    }

    // The moment the window has its fullscreen size and the game has not yet
    // drawn at it (the game is held from the switch until the screen is
    // read): the area it gained shows black, or the last picture, not what
    // was under it (a desktop, here in a colour the game never draws).
    // Switched by Alt+Return, and by the window manager's own fullscreen key.
    void newAreaShowsNoDesktop_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("Alt+Return") << false;
        QTest::newRow("the window manager's key") << true;
    }

    void newAreaShowsNoDesktop()
    {
        QFETCH(bool, byWindowManager);
        QVERIFY(haveWindowManager(true));
        Rig rig;
        MainWindow &w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const char *step : {"window", "move", "size"})
            QVERIFY2(take(w, step), qPrintable(step));
        const QRgb desktopColour = 0xff00ff;
        wm.paintDesktop(desktopColour);
        const unsigned long id = w.winId();

        if (byWindowManager)
            wm.requestFullscreen(id, true);
        else
            w.toggleFullscreen();
        // No event of the game's is handled from here to the reading.
        wm.syncApplication();
        QVERIFY(wm.settle());
        QCOMPARE(xvfb->windowGeometry(id), QRect(QPoint(0, 0), desktop));
        // A failed grab is no picture at all, and shows no desktop either.
        const QImage screen = wm.grabScreen();
        QCOMPARE(screen.size(), desktop);
        int shown = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                shown += (line[x] & 0xffffffu) == desktopColour;
        }
        QVERIFY2(shown == 0,
                 qPrintable(QString("%1 pixels of the desktop show in the window").arg(shown)));
    }

private:
    bool haveWindowManager(bool on)
    {
        if (!on) {
            wm.stop();
            return true;
        }
        if (wm.start())
            return true;
        qWarning("openbox did not start on the test's X server (is it installed?)");
        return false;
    }

    // What the X server, the window manager and Qt were asked so far is done.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            wm.syncApplication();
            wm.settle();
        }
        QCoreApplication::processEvents();
    }

    // One step of the player's, done once the window shows it.
    bool take(MainWindow &w, const QString &step)
    {
        if (step == "window" || step == "full") {
            w.toggleFullscreen();
            if (w.isFullscreen() != (step == "full"))
                return false;
        } else if (step == "move") {
            w.move(placedAt);
        } else if (step == "size") {
            w.resize(placedSize);
        } else if (step == "choose") {
            emit w.glWidget()->setResolution(uint(chosen.width()), uint(chosen.height()));
        } else {
            return false;
        }
        settle();
        if (step == "move")
            return QTest::qWaitFor([&] { return w.geometry().topLeft() == placedAt; });
        if (step == "size")
            return QTest::qWaitFor([&] { return w.size() == placedSize; });
        return true;
    }

    WindowManagerRig wm{xvfb->displayName()};
};

// The X server is the test's own, started before the application connects.
int main(int argc, char **argv)
{
    PrivateXvfb server(desktop);
    if (!server.isRunning()) {
        std::fprintf(stderr, "No X server of the test's own (Xvfb)\n");
        return 1;
    }
    xvfb = &server;
    qputenv("DISPLAY", server.displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestFullscreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fullscreen.moc"
