// Display modes through XRandR on an X server of the test's own: listing,
// switching to an added mode, and giving the desktop mode back, also when
// the layer goes away without being asked. The game's layer works on the
// display Qt opened (-display), not on another one $DISPLAY names.

#include "PrivateXvfb.h"
#include "gui/XrandrDisplayModes.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>

namespace {

// The display Qt opens (-display), and another of its own size and modes
// that $DISPLAY names.
PrivateXvfb *xvfb = nullptr;
PrivateXvfb *other = nullptr;
const QSize otherDesktop(1152, 864);

QList<QSize> sizesOf(const QList<DisplayMode> &modes)
{
    QList<QSize> list;
    for (const DisplayMode &mode : modes)
        list.append(QSize(mode.width, mode.height));
    return list;
}

} // namespace

class TestXrandr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(xvfb->addMode(QSize(800, 600)));
        QVERIFY(xvfb->addMode(QSize(1024, 768)));
        QVERIFY(other->addMode(QSize(800, 600)));
        QVERIFY(other->addMode(QSize(640, 480)));
    }

    void listsTheScreensModes()
    {
        auto modes = XrandrDisplayModes::open(xvfb->displayName().constData());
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
        auto modes = XrandrDisplayModes::open(xvfb->displayName().constData());
        QVERIFY(modes);
        const DisplayMode desktop = modes->current();
        QVERIFY(modes->apply({800, 600, 32, desktop.refreshRate}));
        QCOMPARE(xvfb->screenSize(), QSize(800, 600));
        QVERIFY(modes->apply({1024, 768, 32, desktop.refreshRate}));
        QCOMPARE(xvfb->screenSize(), QSize(1024, 768));
        // Back to the mode before the first change, not the one before the last.
        modes->restore();
        QCOMPARE(xvfb->screenSize(), QSize(1280, 1024));
        modes->restore();
        QCOMPARE(xvfb->screenSize(), QSize(1280, 1024));
    }

    void unknownModeIsRefused()
    {
        auto modes = XrandrDisplayModes::open(xvfb->displayName().constData());
        QVERIFY(!modes->apply({1111, 555, 32, 0}));
        QCOMPARE(xvfb->screenSize(), QSize(1280, 1024));
    }

    void destroyingTheLayerRestores()
    {
        {
            auto modes = XrandrDisplayModes::open(xvfb->displayName().constData());
            QVERIFY(modes->apply({800, 600, 32, modes->current().refreshRate}));
            QCOMPARE(xvfb->screenSize(), QSize(800, 600));
        }
        QCOMPARE(xvfb->screenSize(), QSize(1280, 1024));
    }

    void noDisplay() { QVERIFY(!XrandrDisplayModes::open(":4711")); }

    // The game's layer lists and switches the modes of the screen its
    // windows are on; $DISPLAY's screen is left as it is.
    void gameLayerOnTheApplicationsDisplay()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(qgetenv("DISPLAY"), other->displayName());
        {
            auto modes = DisplayModes::create();
            // A size both screens offer.
            QVERIFY(modes->apply({800, 600, 32, modes->current().refreshRate}));
            QCOMPARE(other->screenSize(), otherDesktop);
            QCOMPARE(xvfb->screenSize(), QSize(800, 600));
            modes->restore();
            const DisplayMode desktop = modes->current();
            QCOMPARE(QSize(desktop.width, desktop.height), QSize(1280, 1024));
            const QList<QSize> listed = sizesOf(modes->modes());
            QVERIFY(listed.contains(QSize(1024, 768)));
            QVERIFY(!listed.contains(QSize(640, 480)));
            QVERIFY(modes->apply({800, 600, 32, desktop.refreshRate}));
        }
        // Given back where it was changed when the layer goes.
        QCOMPARE(xvfb->screenSize(), QSize(1280, 1024));
        QCOMPARE(other->screenSize(), otherDesktop);
    }
};

// Both X servers are the test's own, started before the application
// connects to the one -display names.
int main(int argc, char **argv)
{
    PrivateXvfb server;
    PrivateXvfb elsewhere(otherDesktop);
    if (!server.isRunning() || !elsewhere.isRunning()) {
        std::fprintf(stderr, "No X server of the test's own (Xvfb)\n");
        return 1;
    }
    xvfb = &server;
    other = &elsewhere;
    qputenv("DISPLAY", elsewhere.displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's own arguments apart from the test's: it takes them out of its list.
    QByteArray program(argv[0]), option("-display"), display(server.displayName());
    char *qtArguments[] = {program.data(), option.data(), display.data(), nullptr};
    int qtCount = 3;
    QGuiApplication app(qtCount, qtArguments);
    TestXrandr test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xrandr.moc"
