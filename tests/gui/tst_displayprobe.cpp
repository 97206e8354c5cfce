// Which X display the program must be able to open before Qt's X plug-in
// does, read from the command line and the environment as Qt 6 reads them.

#include "gui/DisplayProbe.h"

#include <QTest>

class TestDisplayProbe : public QObject
{
    Q_OBJECT

private slots:
    void target_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("platform"); // $QT_QPA_PLATFORM
        QTest::addColumn<QByteArray>("wayland");  // $WAYLAND_DISPLAY
        QTest::addColumn<bool>("x11");
        QTest::addColumn<QByteArray>("display"); // $DISPLAY is ":3"

        // An empty value stands both for an unset variable and for "no X display" in the expected
        // column.
        const QByteArray none;
        QTest::newRow("$DISPLAY") << QByteArrayList{} << none << none << true << QByteArray(":3");
        QTest::newRow("-display before $DISPLAY")
            << QByteArrayList{"-display", ":5"} << none << none << true << QByteArray(":5");
        QTest::newRow("--display")
            << QByteArrayList{"--display", ":5"} << none << none << true << QByteArray(":5");
        // Only "-display" followed by a separate argument names a display, so this row keeps
        // $DISPLAY's ":3".
        QTest::newRow("-display=:5 is no option of Qt's")
            << QByteArrayList{"-display=:5"} << none << none << true << QByteArray(":3");
        // A later "-display" replaces an earlier one, and "game.ini" between them does not end the
        // scan.
        QTest::newRow("the last -display counts")
            << QByteArrayList{"-display", ":5", "game.ini", "-display", ":6"} << none << none
            << true << QByteArray(":6");
        QTest::newRow("-display at the end: ignored")
            << QByteArrayList{"-display"} << none << none << true << QByteArray(":3");
        QTest::newRow("-display with an empty name: $DISPLAY's")
            << QByteArrayList{"-display", ""} << none << none << true << QByteArray(":3");
        // "-title" consumes the next argument as its value, so "-display" is read as a title and
        // ":5" as a stray argument.
        QTest::newRow("-title takes -display for its value")
            << QByteArrayList{"-title", "-display", ":5"} << none << none << true
            << QByteArray(":3");
        QTest::newRow("so does the X plug-in's -name") << QByteArrayList{"-name", "-display", ":5"}
                                                       << none << none << true << QByteArray(":3");
        QTest::newRow("-reverse takes no value") << QByteArrayList{"-reverse", "-display", ":5"}
                                                 << none << none << true << QByteArray(":5");
        // Whether "-title" takes a value depends on the platform chosen when it is met: here
        // $QT_QPA_PLATFORM says offscreen, so "-display :5" is read; the later "-platform xcb"
        // then makes the target X11 on ":5".
        QTest::newRow("-title is an option only where xcb is chosen so far")
            << QByteArrayList{"-title", "-display", ":5", "-platform", "xcb"}
            << QByteArray("offscreen") << none << true << QByteArray(":5");

        // With offscreen chosen, no X display is expected even though "-display :5" is given.
        QTest::newRow("-platform offscreen")
            << QByteArrayList{"-platform", "offscreen", "-display", ":5"} << none << none << false
            << none;
        QTest::newRow("--platform offscreen")
            << QByteArrayList{"--platform", "offscreen"} << none << none << false << none;
        QTest::newRow("$QT_QPA_PLATFORM offscreen")
            << QByteArrayList{} << QByteArray("offscreen") << none << false << none;
        QTest::newRow("-platform xcb over $QT_QPA_PLATFORM")
            << QByteArrayList{"-platform", "xcb"} << QByteArray("offscreen") << none << true
            << QByteArray(":3");
        QTest::newRow("-platform offscreen over $QT_QPA_PLATFORM xcb")
            << QByteArrayList{"-platform", "offscreen"} << QByteArray("xcb") << none << false
            << none;
        // The platform name matches case-insensitively, and whatever follows ':' in it is ignored.
        QTest::newRow("xcb with parameters, in capitals")
            << QByteArrayList{"-platform", "XCB:nothing"} << none << none << true
            << QByteArray(":3");
        // A ';'-separated list starting with xcb expects no X display to be opened first, since
        // the row's list would fall back to offscreen.
        QTest::newRow("a list, which falls back to its next entry")
            << QByteArrayList{} << QByteArray("xcb;offscreen") << none << false << none;
        // Empty entries are skipped, leaving xcb as the only one.
        QTest::newRow("a list's empty entries do not count")
            << QByteArrayList{} << QByteArray(";xcb") << none << true << QByteArray(":3");
        // A set $WAYLAND_DISPLAY with no platform named means no X11.
        QTest::newRow("Wayland, nothing named")
            << QByteArrayList{} << none << QByteArray("wayland-0") << false << none;
        QTest::newRow("Wayland, xcb named") << QByteArrayList{"-platform", "xcb"} << none
                                            << QByteArray("wayland-0") << true << QByteArray(":3");
    }

    void target()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, wayland);
        QFETCH(bool, x11);
        QFETCH(QByteArray, display);
        // The environment is given as {$QT_QPA_PLATFORM, $DISPLAY, $WAYLAND_DISPLAY}, with
        // $DISPLAY always ":3" here.
        const DisplayTarget target = displayTarget(arguments, {platform, ":3", wayland});
        QCOMPARE(target.x11, x11);
        QCOMPARE(target.xDisplay, display);
    }

    void withoutDisplayNamed()
    {
        // With an empty environment and an empty "-display" value, X11 is still the target but no
        // display name is found anywhere.
        const DisplayTarget target = displayTarget({"-display", ""}, {});
        QVERIFY(target.x11);
        QVERIFY(target.xDisplay.isEmpty());
    }
};

// The test runs under a core application only, so it loads no platform plug-in itself.
QTEST_GUILESS_MAIN(TestDisplayProbe)
#include "tst_displayprobe.moc"
