// Which display mode a fullscreen window gets, and the resolution list the
// options offer, from lists of modes.

#include "gui/DisplayModes.h"

#include <QTest>

using Modes = QList<DisplayMode>;
// Registers DisplayMode with Qt's meta-type system, which the data columns of type Modes below
// rely on to carry their values.
Q_DECLARE_METATYPE(DisplayMode)

class TestDisplayModes : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<int>("chosen"); // index into modes, -1 none
        // Each row lists this mode first, and choose() passes modes.first() as the current mode,
        // so its 32 bits per pixel and 60 Hz are what a wanted size must be matched at.
        const DisplayMode desktop{1920, 1080, 32, 60};
        // Index 2 is expected, not 1: the 75 Hz mode comes first but only the 60 Hz one has the
        // desktop's rate.
        QTest::newRow("the listed size at the current rate")
            << Modes{desktop, {1024, 768, 32, 75}, {1024, 768, 32, 60}} << QSize(1024, 768) << 2;
        QTest::newRow("only at another rate: no change")
            << Modes{desktop, {1024, 768, 32, 75}} << QSize(1024, 768) << -1;
        QTest::newRow("only at 16 bits per pixel: no change")
            << Modes{desktop, {1024, 768, 16, 60}} << QSize(1024, 768) << -1;
        QTest::newRow("not listed: no change") << Modes{desktop} << QSize(800, 600) << -1;
        QTest::newRow("the desktop's own size") << Modes{desktop} << QSize(1920, 1080) << 0;
        QTest::newRow("the first of equal modes")
            << Modes{desktop, {800, 600, 32, 60}, {800, 600, 32, 60}} << QSize(800, 600) << 1;
    }

    void choose()
    {
        QFETCH(Modes, modes);
        QFETCH(QSize, wanted);
        QFETCH(int, chosen);
        // Every row has at least the desktop's mode, so modes.first() never meets an empty list.
        const auto mode = chooseDisplayMode(modes, modes.first(), wanted.width(), wanted.height());
        // Rows with -1 expect no mode at all, which leaves the screen as it is.
        QCOMPARE(mode.has_value(), chosen >= 0);
        if (mode)
            QVERIFY(*mode == modes[chosen]);
    }

    void resolutions()
    {
        // Reported out of order, at two rates, at other depths and too small.
        const Modes modes{{1920, 1080, 32, 60}, {1280, 1024, 32, 60}, {800, 600, 32, 60},
                          {1024, 768, 32, 60},  {1024, 768, 32, 75},  {1280, 720, 32, 60},
                          {640, 480, 32, 60},   {640, 400, 32, 60},   {1152, 864, 16, 60}};
        QMap<QString, QSizeF> list;
        addResolutions(list, modes);
        // Sizes are zero-padded to four digits so that the map's string order is the numeric one
        // ("0640x0480" before "1024x0768"). 640x400 and the 16-bit 1152x864 are not listed, and
        // 1024x768 at two rates gives one entry.
        QCOMPARE(list.keys(), (QStringList{"0640x0480", "0800x0600", "1024x0768", "1280x0720",
                                           "1280x1024", "1920x1080"}));
        QCOMPARE(list.value("0800x0600"), QSizeF(800, 600));
        // A second pass over the same modes only rewrites the same keys, so the count stays at
        // six.
        addResolutions(list, modes);
        QCOMPARE(list.size(), 6);
        // A 144 Hz mode is still added and, as the widest, sorts last.
        addResolutions(list, Modes{{2560, 1440, 32, 144}});
        QCOMPARE(list.lastKey(), QString("2560x1440"));
    }
};

// No application object is created; these functions are tested without one.
QTEST_APPLESS_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
