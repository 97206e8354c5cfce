// The game's GL window on a driver whose back buffer is undefined after a
// swap, as GLX allows (Mesa's software path under Xvfb keeps it; the test
// runs with a preload, GlxStandIn, that fills it with a loud colour after
// each swap): on a change of size, the swap that has the driver size the
// back buffer anew shows the last picture again, where it was, until the
// first frame at the new size is shown. On an X server of the test's own:
// what it shows of the window is read back, and no other test's window may
// lie over it.

#include "XDrive.h"
#include "support/GlxStandIn.h"

#include "scene/GLSurface.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// A picture whose place shows: one colour, and a square of another in the
// top-left corner.
struct Picture
{
    QColor ground;
    QColor corner;

    static constexpr int cornerSize = 40;

    QColor at(QPoint p) const { return p.x() < cornerSize && p.y() < cornerSize ? corner : ground; }
};

// The window in a widget of its own, drawing the picture of the test's
// choice; `beforeFrame` runs as a frame starts, before anything is drawn.
struct Rig
{
    Rig()
    {
        GLSurface::Hooks hooks;
        hooks.paint = [this] {
            if (beforeFrame)
                beforeFrame();
            draw();
            return FrameChange{QRect(QPoint(0, 0), surface->deviceSize()), keepable};
        };
        surface = new GLSurface(host, std::move(hooks));
        container = QWidget::createWindowContainer(surface, &host);
    }

    bool show(QSize size)
    {
        resize(size);
        host.show();
        return QTest::qWaitForWindowExposed(&host) &&
               QTest::qWaitFor([this] { return surface->isExposed(); }) && surface->render();
    }

    // As the game's widget takes a new size: its window, then a frame at it.
    void resize(QSize size)
    {
        host.resize(size);
        container->setGeometry(QRect(QPoint(0, 0), size));
        surface->setFrameSize(size);
    }

    void draw()
    {
        QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
        const QSize size = surface->deviceSize();
        f->glDisable(GL_SCISSOR_TEST);
        f->glClearColor(picture.ground.redF(), picture.ground.greenF(), picture.ground.blueF(), 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glEnable(GL_SCISSOR_TEST);
        f->glScissor(0, size.height() - Picture::cornerSize, Picture::cornerSize,
                     Picture::cornerSize);
        f->glClearColor(picture.corner.redF(), picture.corner.greenF(), picture.corner.blueF(), 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glDisable(GL_SCISSOR_TEST);
    }

    QImage onScreen() const
    {
        return surface->screen()
            ->grabWindow(surface->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QWidget host;
    GLSurface *surface = nullptr;
    QWidget *container = nullptr;
    Picture picture{Qt::green, Qt::blue};
    bool keepable = false;
    std::function<void()> beforeFrame;
};

// Where, within the area, the image is not the picture: empty when it is.
QString notThePicture(const QImage &image, const Picture &picture, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor shown = image.pixelColor(x, y);
            if (shown.rgb() != picture.at(QPoint(x, y)).rgb())
                return QStringLiteral("(%1,%2) shows %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(shown.name(), picture.at(QPoint(x, y)).name());
        }
    }
    return QString();
}

} // namespace

class TestGLSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(standIn.isLoaded(), "run with the GLX stand-in preloaded (LD_PRELOAD)");
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here");
    }

    void cleanup() { standIn.spoilAfterSwap(false); }

    // What the window shows between the swap for a new size and the first
    // frame at it (read as that frame starts): the last picture, where it
    // was, in the area both sizes share. Before that the last frame was
    // swapped to the screen (its back buffer left spoilt) or shown in part
    // by a copy to the screen (the back buffer kept).
    void newSizeShowsTheLastPicture_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<bool>("keepable");
        QTest::newRow("grown, the last frame swapped")
            << QSize(400, 300) << QSize(520, 390) << false;
        QTest::newRow("shrunk, the last frame swapped")
            << QSize(400, 300) << QSize(300, 220) << false;
        QTest::newRow("grown, the last frame copied") << QSize(400, 300) << QSize(520, 390) << true;
    }

    void newSizeShowsTheLastPicture()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(bool, keepable);
        Rig rig;
        rig.keepable = keepable;
        QVERIFY(rig.show(from));
        standIn.spoilAfterSwap(true);
        // The last picture before the new size; the swap, if any, spoils
        // the back buffer.
        QVERIFY(rig.surface->render());
        const Picture last = rig.picture;
        QTRY_COMPARE(notThePicture(rig.onScreen(), last, QRect(QPoint(0, 0), from)), QString());

        QImage between;
        rig.beforeFrame = [&] {
            if (between.isNull())
                between = rig.onScreen();
        };
        rig.picture = Picture{Qt::yellow, Qt::red};
        rig.resize(to);
        QVERIFY(!between.isNull());
        QCOMPARE(between.size(), to);
        QCOMPARE(notThePicture(between, last, QRect(QPoint(0, 0), from.boundedTo(to))), QString());

        // And then the new picture, whole.
        QTRY_COMPARE(notThePicture(rig.onScreen(), rig.picture, QRect(QPoint(0, 0), to)),
                     QString());
    }

private:
    GlxStandIn standIn;
};

int main(int argc, char **argv)
{
    const xdrive::Xvfb xvfb(QSize(1280, 1024));
    if (!xvfb.becomeDisplay())
        return 1;
    QApplication app(argc, argv);
    TestGLSurface test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_glsurface.moc"
