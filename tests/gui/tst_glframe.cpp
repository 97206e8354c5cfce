// The GL widget on a real display: it initialises, paints a frame that is
// not blank, and frees its GL names with its context current.

#include "GuiFakes.h"
#include "gui/GLWidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

namespace {

std::unique_ptr<GLWidget> shownWidget(bool showIntro = false)
{
    GuiSettings settings;
    settings.showIntro = showIntro;
    GLWidget::Services services;
    services.soundSinks = fakeSoundSinks();
    services.animate = false;
    auto widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
    widget->resize(640, 480);
    widget->show();
    return widget;
}

int litPixels(const QImage &image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128)
                ++lit;
    return lit;
}

} // namespace

class TestGLFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        if (!probe.create())
            QFAIL("no OpenGL on this display");
    }

    void grabbedFrameIsNotBlank()
    {
        auto widget = shownWidget();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QTRY_VERIFY(widget->glInitialized);
        const QImage frame = widget->grabFramebuffer();
        QCOMPARE(frame.size(), QSize(640, 480));
        // The version line, bottom left, and the main menu above it.
        QVERIFY(litPixels(frame.copy(0, 440, 200, 40)) > 20);
        QVERIFY(litPixels(frame.copy(0, 0, 640, 400)) > 0);
        QVERIFY(widget->frames > 0);
    }

    // The frame loop's draw paints before it returns: a frame left to the
    // next turn's posted events would be drawn before the sockets are read,
    // and a move that arrived meanwhile would wait a frame more.
    void frameIsDrawnInTheCall()
    {
        auto widget = shownWidget();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QTRY_VERIFY(widget->glInitialized);
        for (int i = 0; i < 3; ++i) {
            const int before = widget->frames;
            widget->drawFrameNow();
            QCOMPARE(widget->frames, before + 1);
        }
    }

    void teardownFreesGlNamesWithTheContextCurrent()
    {
        auto widget = shownWidget();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QTRY_VERIFY(widget->glInitialized);
        widget->makeCurrent();
        QOpenGLFunctions *gl = widget->context()->functions();
        GLuint names[2] = {0, 0};
        gl->glGenTextures(2, names);
        gl->glBindTexture(GL_TEXTURE_2D, names[0]);
        gl->glBindTexture(GL_TEXTURE_2D, names[1]);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        QVERIFY(gl->glIsTexture(names[0]) && gl->glIsTexture(names[1]));
        widget->scene.wallTexture = names[0];
        widget->scene.boxTexture = names[1];
        widget->doneCurrent();

        widget->releaseGlNames();
        QVERIFY(!widget->glInitialized);
        QCOMPARE(widget->scene.wallTexture, 0u);
        widget->makeCurrent();
        QVERIFY(!gl->glIsTexture(names[0]));
        QVERIFY(!gl->glIsTexture(names[1]));
        widget->doneCurrent();
        // Once only: a second call (the destructor's) does nothing.
        widget->releaseGlNames();
        widget.reset();
    }

    void introShowsNoVersionLine()
    {
        auto widget = shownWidget(true);
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QTRY_VERIFY(widget->glInitialized);
        QCOMPARE(litPixels(widget->grabFramebuffer()), 0);
    }
};

QTEST_MAIN(TestGLFrame)
#include "tst_glframe.moc"
