// Display modes through XRandR on an X server of the test's own: listing,
// switching to an added mode, and giving the desktop mode back, also when
// the layer goes away without being asked.

#include "PrivateXvfb.h"
#include "gui/XrandrDisplayModes.h"

#include <QTest>

class TestXrandr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(xvfb.isRunning());
        QVERIFY(xvfb.addMode(QSize(800, 600)));
        QVERIFY(xvfb.addMode(QSize(1024, 768)));
    }

    void listsTheScreensModes()
    {
        auto modes = XrandrDisplayModes::open(xvfb.displayName().constData());
        QVERIFY(modes);
        const DisplayMode current = modes->current();
        QCOMPARE(current.width, 1280);
        QCOMPARE(current.height, 1024);
        // Depth 24 is stored in 32-bit pixels.
        QCOMPARE(current.bitsPerPixel, 32);
        QList<QSize> sizes;
        for (const DisplayMode &mode : modes->modes()) {
            sizes.append(QSize(mode.width, mode.height));
            QCOMPARE(mode.bitsPerPixel, 32);
            QCOMPARE(mode.refreshRate, current.refreshRate);
        }
        QVERIFY(sizes.contains(QSize(1280, 1024)));
        QVERIFY(sizes.contains(QSize(800, 600)));
        QVERIFY(sizes.contains(QSize(1024, 768)));
    }

    void switchesAndRestores()
    {
        auto modes = XrandrDisplayModes::open(xvfb.displayName().constData());
        QVERIFY(modes);
        const DisplayMode desktop = modes->current();
        QVERIFY(modes->apply({800, 600, 32, desktop.refreshRate}));
        QCOMPARE(xvfb.screenSize(), QSize(800, 600));
        QVERIFY(modes->apply({1024, 768, 32, desktop.refreshRate}));
        QCOMPARE(xvfb.screenSize(), QSize(1024, 768));
        // Back to the mode before the first change, not the one before the last.
        modes->restore();
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
        modes->restore();
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
    }

    void unknownModeIsRefused()
    {
        auto modes = XrandrDisplayModes::open(xvfb.displayName().constData());
        QVERIFY(!modes->apply({1111, 555, 32, 0}));
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
    }

    void destroyingTheLayerRestores()
    {
        {
            auto modes = XrandrDisplayModes::open(xvfb.displayName().constData());
            QVERIFY(modes->apply({800, 600, 32, modes->current().refreshRate}));
            QCOMPARE(xvfb.screenSize(), QSize(800, 600));
        }
        QCOMPARE(xvfb.screenSize(), QSize(1280, 1024));
    }

    void noDisplay() { QVERIFY(!XrandrDisplayModes::open(":4711")); }

private:
    PrivateXvfb xvfb;
};

QTEST_GUILESS_MAIN(TestXrandr)
#include "tst_xrandr.moc"
