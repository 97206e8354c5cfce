// The game client's window on a real display, played by keys: key events go
// through the window system's event path into the shown window, which
// hosts a single-player game on loopback, readies, and moves its falling
// block; F11 writes numbered screenshots of the real frame.

#include "GameWindow.h"
#include "OwnDisplay.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TestPlayWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Screenshots go to the working directory.
        QDir::setCurrent(dir.path());
    }

    void hostedGamePlayedByKeys()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        writeWindowSettings(dir.path(), {{"Client/General/EnableStatsSP", false},
                                         {"Server/General/Port", port}});
        GameWindow game(dir.path(), {{1280, 1024, 32, 60}, {800, 600, 32, 60}});
        QVERIFY(game.show());
        // The window takes the keyboard for its GL widget itself: no window
        // manager gives it here.
        QTRY_VERIFY(game.widget().hasFocus());
        QWindow *handle = game.handle();
        GLWidget &w = game.widget();
        QSignalSpy input(&w, &GLWidget::changedInput);

        // Main menu, "Singleplayer": a game of our own on loopback.
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});
        QTest::keyClick(handle, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.base(), GuiLobby, 20000);
        QVERIFY(w.host);

        // Ready: the countdown, then the game.
        QTRY_VERIFY_WITH_TIMEOUT(!w.keysLocked, 5000);
        QTest::keyClick(handle, Qt::Key_R);
        QTRY_VERIFY_WITH_TIMEOUT(w.stack.base() == GuiGame && w.playTime.playTimeRunning, 20000);

        // The own block falls; the keys move it sideways (falling alone
        // never changes its column).
        QTRY_VERIFY_WITH_TIMEOUT(w.blockView.trackedPosition(0) != QPoint(), 10000);
        const int spawnColumnX = w.blockView.trackedPosition(0).x();
        QTest::keyClick(handle, Qt::Key_Right);
        QTest::keyClick(handle, Qt::Key_D);
        QTRY_VERIFY_WITH_TIMEOUT(w.blockView.trackedPosition(0).x() != spawnColumnX, 10000);
        QCOMPARE(w.keyCounters[2], 2);
        QVERIFY(!input.isEmpty());

        // A held key repeats until it is released.
        QTest::keyPress(handle, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(w.keyCounters[3] >= 3, 5000);
        QTest::keyRelease(handle, Qt::Key_Left);
        QVERIFY(!w.keyHeld[3]);

        // F11: the frame as it is shown, under the next free number.
        QTest::keyClick(handle, Qt::Key_F11);
        QTest::keyClick(handle, Qt::Key_F11);
        const QImage first(dir.filePath("screenshots/sc_00000.png"));
        const QImage second(dir.filePath("screenshots/sc_00001.png"));
        QCOMPARE(first.size(), w.size() * w.devicePixelRatio());
        QCOMPARE(second.size(), first.size());
        QVERIFY(!first.hasAlphaChannel());
        QVERIFY(!QFile::exists(dir.filePath("screenshots/sc_00002.png")));

        // Escape opens the in-game menu over the paused game; "Exit program".
        QTest::keyClick(handle, Qt::Key_Escape);
        QCOMPARE(w.stack.guiStates, (QList<GuiState>{GuiGame, GuiGameMenu}));
        QTest::keyClick(handle, Qt::Key_Up);
        QTest::keyClick(handle, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(game.quits, QList<int>{0}, 20000);
    }

private:
    QTemporaryDir dir;
};

BRIKWERK_OWN_DISPLAY_MAIN(TestPlayWindow, 1280, 1024)
#include "tst_playwindow.moc"
