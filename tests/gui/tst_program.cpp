// The brikwerk program itself, on an X server of the test's own and without
// a window manager: it opens its window with its title and paints it, fills
// the screen itself, shows the whole frame in a window of another size,
// takes keys at once, quits through the window's close request, gives a
// changed display mode back on exit and on a termination signal, is ended
// at once by any second one, says plainly when there is no display
// (looking for it where Qt will: -display, -platform), and runs on another
// platform without touching the X display that platform holds.

#include "PrivateXvfb.h"
#include "gui/TerminationSignals.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray title = "Brikwerk Beta 0.92";
// The debug build took up to 21 s to show its window on a busy machine (load
// 30 on 8 cores): only a program that never shows it fails the wait.
constexpr int showMs = 60000;

// How a test wants the program started beyond its display and arguments.
struct Launch
{
    // $QT_QPA_PLATFORM; empty: unset.
    QByteArray platform;
    // Its frames written down (the text tap) and its standard error kept for
    // the test.
    bool watched = false;
};

class Program
{
public:
    // display: $DISPLAY (empty: the private X server's).
    Program(const PrivateXvfb &xvfb, QSize resolution, const QByteArray &display = {},
            const QStringList &arguments = {}, const Launch &launch = {})
    {
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        settings.setValue("Client/General/ShowIntro", false);
        settings.setValue("Client/Video/ResWidth", resolution.width());
        settings.setValue("Client/Video/ResHeight", resolution.height());
        settings.sync();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.isEmpty() ? xvfb.displayName() : display);
        env.remove("QT_QPA_PLATFORM");
        if (!launch.platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", launch.platform);
        env.remove("WAYLAND_DISPLAY");
        if (launch.watched)
            env.insert("BRIKWERK_TEXT_TAP", dir.filePath("tap.txt"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(launch.watched ? QProcess::ForwardedOutputChannel
                                                     : QProcess::ForwardedChannels);
        // The game goes with the test, however the test ends.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(BRIKWERK_CLIENT_PATH, arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Ended by itself with exit code 0.
    bool endsCleanly()
    {
        return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // A frame has been drawn and written down whole (watched): the program
    // runs its event loop.
    bool drewAFrame() const
    {
        QFile tap(dir.filePath("tap.txt"));
        return tap.open(QIODevice::ReadOnly) && tap.readAll().contains("\nend\n");
    }

    // What it wrote to its standard error so far (watched).
    QByteArray errors()
    {
        said += process.readAllStandardError();
        return said;
    }

    // The game's own screenshot (F11), once it is written whole.
    QImage screenshot() const { return QImage(dir.filePath("screenshots/sc_00000.png")); }

    QTemporaryDir dir;
    QProcess process;
    QByteArray said;
};

// The same picture within a tolerance: the same size, and almost every pixel
// within a small difference in each channel.
bool samePicture(const QImage &shown, const QImage &expected)
{
    if (shown.isNull() || shown.size() != expected.size())
        return false;
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qRed(la[x]) - qRed(lb[x])) > 24 || qAbs(qGreen(la[x]) - qGreen(lb[x])) > 24 ||
                qAbs(qBlue(la[x]) - qBlue(lb[x])) > 24)
                ++differing;
        }
    }
    return differing * 200 < qint64(a.width()) * a.height();
}

// A display name that no X server serves here: no socket and no lock file.
QByteArray unservedDisplay()
{
    for (int n = 77; n < 1000; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return ":" + QByteArray::number(n);
    }
    return QByteArray();
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(xvfb.isRunning());
        QVERIFY(xvfb.addMode(QSize(800, 600)));
    }

    // A game killed by a failed test leaves its mode behind.
    void cleanup()
    {
        if (xvfb.screenSize() != QSize(1280, 1024))
            QVERIFY(xvfb.setScreenSize(QSize(1280, 1024)));
    }

    void opensPaintsAndClosesThroughTheWindow()
    {
        Program program(xvfb, QSize(0, 0));
        QVERIFY(program.process.waitForStarted());
        unsigned long window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0, showMs);
        // The main menu's version line, drawn over the cleared frame.
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.litPixels(window) > 20, 10000);
        // One native window from the start: it shows with its GL widget
        // inside, so Qt never has to replace it.
        QCOMPARE(xvfb.findWindow(title), window);
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
        xvfb.requestClose(window);
        QVERIFY(program.endsCleanly());
    }

    // The game takes the keyboard as soon as its window shows, without a
    // window manager to give it: keys typed then reach the game's menu (Up
    // twice from the first entry is "Exit program", Return chooses it).
    void takesKeysAtOnce()
    {
        Program program(xvfb, QSize(0, 0));
        unsigned long window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0, showMs);
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.litPixels(window) > 20, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.focusWindow(), window, 5000);
        for (const unsigned long key : {XK_Up, XK_Up, XK_Return})
            QVERIFY(xvfb.typeKey(key));
        QVERIFY(program.endsCleanly());
    }

    // No window manager sizes a fullscreen window here: the game fills the
    // screen itself, in the mode it switched to, or at the desktop's size
    // where the display has no mode of the resolution. Alt+Return gives a
    // window of the resolution's size and then the whole screen again.
    void fillsTheScreen_data()
    {
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("desktop size") << QSize(0, 0) << QSize(1280, 1024);
        QTest::newRow("mode switched") << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("no such mode") << QSize(1024, 768) << QSize(1280, 1024);
    }

    void fillsTheScreen()
    {
        QFETCH(QSize, resolution);
        QFETCH(QSize, screen);
        Program program(xvfb, resolution);
        unsigned long window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0, showMs);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), screen, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.windowGeometry(window), QRect(QPoint(0, 0), screen), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.focusWindow(), window, 5000);

        QVERIFY(xvfb.typeKey(XK_Return, PrivateXvfb::altMask));
        const QSize windowed = resolution.isEmpty() ? QSize(1280, 1024) : resolution;
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.windowGeometry(window).size(), windowed, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), QSize(1280, 1024), 5000);
        QVERIFY(xvfb.typeKey(XK_Return, PrivateXvfb::altMask));
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), screen, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.windowGeometry(window), QRect(QPoint(0, 0), screen), 5000);
        xvfb.requestClose(window);
        QVERIFY(program.endsCleanly());
    }

    // A window smaller than the screen shows the frame whole and in its
    // colours: what the X server holds for the window is the game's own
    // screenshot of the same (still) main menu.
    void windowShowsTheWholeFrame_data()
    {
        QTest::addColumn<QSize>("resolution");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("800x600") << QSize(800, 600);
    }

    void windowShowsTheWholeFrame()
    {
        QFETCH(QSize, resolution);
        Program program(xvfb, resolution);
        unsigned long window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0, showMs);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.focusWindow(), window, 5000);
        QVERIFY(xvfb.typeKey(XK_Return, PrivateXvfb::altMask));
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), QSize(1280, 1024), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.windowGeometry(window), QRect(QPoint(0, 0), resolution),
                                  5000);
        QVERIFY(xvfb.typeKey(XK_F11));
        QImage screenshot;
        QTRY_VERIFY_WITH_TIMEOUT(!(screenshot = program.screenshot()).isNull(), 10000);
        QCOMPARE(screenshot.size(), resolution);
        QTRY_VERIFY_WITH_TIMEOUT(samePicture(xvfb.grabWindow(window), screenshot), 5000);
        xvfb.requestClose(window);
        QVERIFY(program.endsCleanly());
    }

    void displayModeBackAfterClosing()
    {
        Program program(xvfb, QSize(800, 600));
        unsigned long window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0, showMs);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), QSize(800, 600), 5000);
        xvfb.requestClose(window);
        QVERIFY(program.endsCleanly());
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
    }

    void displayModeBackOnTerminate_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void displayModeBackOnTerminate()
    {
        QFETCH(int, signalNumber);
        Program program(xvfb, QSize(800, 600));
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.findWindow(title) != 0, showMs);
        QTRY_COMPARE_WITH_TIMEOUT(xvfb.screenSize(), QSize(800, 600), 5000);
        ::kill(pid_t(program.process.processId()), signalNumber);
        QVERIFY(program.endsCleanly());
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
    }

    // The first termination signal asks the program to end in order (which
    // may take a leave's time limit); a second one of any of the three ends
    // it at once. A child process holds the handlers, takes the first signal
    // and, still handling nothing of it, gets the second.
    void secondSignalEndsAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        const QList<QPair<int, const char *>> named{
            {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
        for (const auto &[first, firstName] : named) {
            for (const auto &[second, secondName] : named)
                QTest::addRow("%s, then %s", firstName, secondName) << first << second;
        }
    }

    void secondSignalEndsAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            TerminationSignals termination;
            ::raise(first);
            ::raise(second);
            ::_exit(0); // outlived the second signal
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status),
                 qPrintable(QStringLiteral("the child outlived both signals (exit code %1)")
                                .arg(WEXITSTATUS(status))));
        QCOMPARE(WTERMSIG(status), second);
    }

    // Without a display, or with one that cannot be opened, the program
    // says so and exits with 1 (no abort from Qt's platform plug-in).
    void saysSoWithoutADisplay_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QByteArray>("display");
        QTest::newRow("not set") << false << QByteArray();
        QTest::newRow("cannot be opened") << true << unservedDisplay();
    }

    void saysSoWithoutADisplay()
    {
        QFETCH(bool, named);
        QFETCH(QByteArray, display);
        QVERIFY(named != display.isEmpty());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(BRIKWERK_CLIENT_PATH, {});
        QVERIFY(process.waitForFinished(10000));
        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains("no display"), errors.constData());
    }

    // Qt opens the display that -display names before $DISPLAY's, and a
    // -platform other than xcb opens none: the check looks where Qt will.
    // "live" is the private X server, "dead" one that nobody serves.
    void checksTheDisplayQtOpens_data()
    {
        QTest::addColumn<QByteArray>("environment"); // $DISPLAY
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("says"); // empty: the game's window shows
        QTest::newRow("-display names the live one, $DISPLAY a dead one")
            << QByteArray("dead") << QStringList{"-display", "live"} << QByteArray();
        QTest::newRow("-display names a dead one, $DISPLAY the live one")
            << QByteArray("live") << QStringList{"-display", "dead"}
            << QByteArray("no display to open the game's window on (the display \"dead\" "
                          "cannot be opened)");
        QTest::newRow("-platform offscreen: no X display to check")
            << QByteArray("dead") << QStringList{"-platform", "offscreen"}
            << QByteArray("OpenGL is not available");
    }

    void checksTheDisplayQtOpens()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, says);
        const QByteArray dead = unservedDisplay();
        QVERIFY(!dead.isEmpty());
        auto named = [&](const QByteArray &which) {
            return which == "live" ? xvfb.displayName() : which == "dead" ? dead : which;
        };
        for (QString &argument : arguments)
            argument = QString::fromUtf8(named(argument.toUtf8()));

        if (says.isEmpty()) {
            Program program(xvfb, QSize(0, 0), named(environment), arguments);
            unsigned long window = 0;
            QTRY_VERIFY_WITH_TIMEOUT((window = xvfb.findWindow(title)) != 0 ||
                                         program.process.state() == QProcess::NotRunning,
                                     showMs);
            QVERIFY2(window != 0, "the program ended without showing its window");
            xvfb.requestClose(window);
            QVERIFY(program.endsCleanly());
            return;
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", named(environment));
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(BRIKWERK_CLIENT_PATH, arguments);
        QVERIFY(process.waitForFinished(10000));
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 1,
                 errors.constData());
        QVERIFY2(errors.contains(says.replace("\"dead\"", '"' + dead + '"')), errors.constData());
    }

    // A platform other than xcb has the display to itself. The offscreen one
    // opens $DISPLAY for its GL, but its windows are no X windows and the
    // display's modes are not the game's: the game runs there, leaves the
    // screen in its mode though the options name another that the display
    // has, and ends in order on SIGTERM.
    void otherPlatformHasTheDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("platform"); // $QT_QPA_PLATFORM
        QTest::newRow("-platform offscreen")
            << QStringList{"-platform", "offscreen"} << QByteArray();
        QTest::newRow("QT_QPA_PLATFORM=offscreen") << QStringList() << QByteArray("offscreen");
    }

    void otherPlatformHasTheDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, platform);
        Program program(xvfb, QSize(800, 600), {}, arguments, {platform, true});
        QTRY_VERIFY_WITH_TIMEOUT(
            program.drewAFrame() || program.process.state() == QProcess::NotRunning, showMs);
        QVERIFY2(program.process.state() == QProcess::Running,
                 ("the program ended before its first frame:\n" + program.errors()).constData());
        // The mode is chosen before the first frame is drawn.
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY2(program.endsCleanly(), program.errors().constData());
    }

private:
    PrivateXvfb xvfb;
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
