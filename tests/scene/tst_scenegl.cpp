// The GL set-up and the frame under Xvfb: extension flags on both paths,
// rebuilds from outside painting, changes made before the first show, the
// split-screen viewports and the overlay painted after the scene.

#include "SceneTestWidget.h"

#include "scene/CubeMapTexels.h"
#include "scene/GlExtensions.h"
#include "scene/GlSetup.h"
#include "scene/SurfaceSamples.h"

#include <QApplication>
#include <QOpenGLContext>

namespace {

constexpr QRgb clearGrey = qRgb(127, 127, 127);

bool isGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - 127) <= 1 && std::abs(qGreen(pixel) - 127) <= 1 &&
           std::abs(qBlue(pixel) - 127) <= 1;
}

} // namespace

class TestSceneGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here: run the GUI tests under Xvfb (xcb platform)");
    }

    // The probe that runs before the game's first window finds the software
    // renderer, which gets a frame without multisampling unless
    // BRIKWERK_SAMPLES asks for it; the widget's framebuffer has what was
    // chosen.
    void multisamplingByRenderer_data()
    {
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<int>("samples");
        QTest::newRow("chosen for llvmpipe") << QByteArray() << 0;
        QTest::newRow("forced on") << QByteArray("4") << 4;
        QTest::newRow("forced off") << QByteArray("0") << 0;
    }
    void multisamplingByRenderer()
    {
        QFETCH(QByteArray, override);
        QFETCH(int, samples);
        const GlProbe probe = probeOpenGL();
        QVERIFY(probe.available);
        QVERIFY2(isSoftwareRenderer(probe.renderer), probe.renderer.constData());
        if (override.isNull())
            qunsetenv("BRIKWERK_SAMPLES");
        else
            qputenv("BRIKWERK_SAMPLES", override);
        const QSurfaceFormat gameFormat = QSurfaceFormat::defaultFormat();
        QSurfaceFormat format = gameFormat;
        format.setSamples(samplesForRenderer(probe));
        QSurfaceFormat::setDefaultFormat(format);
        qunsetenv("BRIKWERK_SAMPLES");

        SceneTestWidget widget;
        QSurfaceFormat::setDefaultFormat(gameFormat);
        GLint framebufferSamples = -1;
        widget.mainMenu = [&framebufferSamples](QPainter &) {
            glGetIntegerv(GL_SAMPLES, &framebufferSamples);
        };
        widget.inputs.overlay.states = {GuiMainMenu};
        QVERIFY(widget.showAt(320, 240));
        QTRY_VERIFY(framebufferSamples >= 0);
        QCOMPARE(int(framebufferSamples), samples);
    }

    void setUpFlags_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("llvmpipe") << false;
        QTest::newRow("plain GL switch") << true;
    }
    void setUpFlags()
    {
        QFETCH(bool, plain);
        SceneTestWidget widget(plain);
        QVERIFY(widget.showAt(320, 240));
        SceneRenderer &r = widget.renderer;
        // Mesa's llvmpipe lists the four DOT3 extensions and buffer objects.
        QCOMPARE(r.bumpSupported, !plain);
        QCOMPARE(r.vboSupported, !plain);
        QVERIFY(r.wallTexture != 0);
        QCOMPARE(r.normalisationCubeMap != 0, !plain);
        QCOMPARE(r.boxTexture != 0, !plain);
        QCOMPARE(r.bumpTexture != 0, !plain);
        QCOMPARE(r.meshes.meshBuffers[FieldMeshes::BoxVertices] != 0, !plain);
        QCOMPARE(r.meshes.boxList != 0, plain);
        // Xvfb offers no swap control: vertical sync quietly does nothing.
        QVERIFY(!r.swapControlSupported);
        r.setVSync(true);
        widget.makeCurrent();
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        widget.doneCurrent();
    }

    // Slots rebuild outside painting: the context is made current for them,
    // and what was set before the first show is built when GL comes up.
    void rebuildsOutsidePainting_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("buffers") << false;
        QTest::newRow("display lists") << true;
    }
    void rebuildsOutsidePainting()
    {
        QFETCH(bool, plain);
        SceneTestWidget widget(plain);
        SceneRenderer &r = widget.renderer;
        r.setQuality(0);
        QVERIFY(r.setFieldsizeX(48));
        QVERIFY(!r.isInitialized());
        QVERIFY(widget.showAt(320, 240));
        QCOMPARE(r.meshes.wallVertexCount(), 98);
        QCOMPARE(r.getQuality(), 0);

        widget.doneCurrent();
        QVERIFY(QOpenGLContext::currentContext() == nullptr);
        QVERIFY(r.setFieldsizeX(24));
        r.setQuality(2);
        QCOMPARE(r.meshes.wallVertexCount(), 50);
        // Built in the widget's context, not into nowhere: real names.
        if (plain)
            QVERIFY(r.meshes.boxList != 0 && r.meshes.roomList != 0);
        else
            QVERIFY(r.meshes.meshBuffers[FieldMeshes::BoxVertices] != 0 &&
                    r.meshes.meshBuffers[FieldMeshes::RoomTexCoords] != 0);
        QVERIFY(QOpenGLContext::currentContext() == nullptr);
        widget.makeCurrent();
        if (plain)
            QVERIFY(glIsList(r.meshes.boxList));
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        widget.doneCurrent();

        // Widths a game cannot have are refused and change nothing.
        for (int refused : {0, 13, 60, -24}) {
            QVERIFY(!r.setFieldsizeX(refused));
            QCOMPARE(r.getFieldsizeX(), 24);
        }
        QCOMPARE(r.meshes.wallVertexCount(), 50);
    }

    // The cube map in GL holds the texels as computed: the centre of +Z
    // reads back as the packed direction through it.
    void cubeMapUpload()
    {
        SceneTestWidget widget;
        QVERIFY(widget.showAt(320, 240));
        widget.makeCurrent();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        QVERIFY(!createNormalisationCubeMap(0));
        QVERIFY(!createNormalisationCubeMap(-32));
        QVERIFY(createNormalisationCubeMap(32));
        QVector<unsigned char> face(32 * 32 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
        unsigned char expected[3];
        float v[3] = {-0.5f, 0.5f, 16.0f};
        packNormal(expected, 0, v);
        const int texel = (15 * 32 + 15) * 4;
        QCOMPARE(face[texel], expected[0]);
        QCOMPARE(face[texel + 1], expected[1]);
        QCOMPARE(face[texel + 2], expected[2]);
        GLint unpack = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        QCOMPARE(unpack, 4); // left as the painter needs it
        glDeleteTextures(1, &name);
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        widget.doneCurrent();
    }

    void releaseWithoutShowTouchesNothing()
    {
        SceneTestWidget widget;
        widget.renderer.setQuality(2);
        widget.renderer.releaseGL();
        QVERIFY(!widget.renderer.isInitialized());
    }

    // Only the lobby and the game show the scene; the odd column of a
    // split-screen frame stays clear.
    void splitViewportsOfOddWidth()
    {
        SceneTestWidget widget;
        widget.inputs.overlay.splitscreen = true;
        widget.markScore = false;
        widget.view.setFieldsizeX(24);
        widget.renderer.setFieldsizeX(24);
        widget.view.addBlock(groundBlock(24, {}));
        QVERIFY(widget.showAt(1025, 400));
        const QImage picture = widget.picture();
        QCOMPARE(picture.width(), 1025);
        // The core of the field stands in the middle of each half.
        QVERIFY(!isGrey(picture.pixel(256, 300)));
        QVERIFY(!isGrey(picture.pixel(512 + 256, 300)));
        for (int y = 0; y < picture.height(); y += 7)
            QCOMPARE(picture.pixel(1024, y), clearGrey);
    }

    void overlayIsPaintedOverTheScene_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<int>("quality");
        QTest::newRow("buffers, high") << false << 2;
        QTest::newRow("lists, low") << true << 0;
    }
    void overlayIsPaintedOverTheScene()
    {
        QFETCH(bool, plain);
        QFETCH(int, quality);
        SceneTestWidget widget(plain);
        widget.renderer.setQuality(quality);
        widget.view.addBlock(groundBlock(12, {{0, 0}, {1, 0}, {2, 0}}, 1));
        widget.view.addBlock(fieldBlock(1, 0, 0, 0, 600, 0, 12));
        widget.inputs.scene.showPointers = true; // the marker's wireframe and blending
        QVERIFY(widget.showAt(640, 480));
        const QImage game = widget.picture();
        // The HUD's score mark (a white square at 20, 5) lies over the scene.
        QCOMPARE(game.pixel(30, 15), qRgb(255, 255, 255));

        // A menu screen: the scene is not drawn, the screen and the version
        // line are.
        widget.inputs.overlay.states = {GuiMainMenu};
        widget.mainMenu = [](QPainter &p) { p.fillRect(QRect(300, 200, 40, 40), Qt::yellow); };
        const QImage menu = widget.picture();
        QCOMPARE(menu.pixel(320, 220), qRgb(255, 255, 0));
        QCOMPARE(menu.pixel(320, 400), clearGrey);
        int whiteText = 0;
        for (int y = 455; y < 475; ++y)
            for (int x = 5; x < 120; ++x)
                whiteText += qRed(menu.pixel(x, y)) > 230 ? 1 : 0;
        QVERIFY2(whiteText > 20, "the version line is missing");
    }

    // Whatever the scene leaves behind, the reset lets the painter fill,
    // texture and write text as it should.
    void painterWorksAfterStateReset()
    {
        class TrapWidget : public SceneTestWidget
        {
        protected:
            void paintGL() override
            {
                const GlExtensions &gl = glExtensions();
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                gl.bindBuffer(GL_ARRAY_BUFFER_ARB,
                              renderer.meshes.meshBuffers[FieldMeshes::BoxVertices]);
                gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB,
                              renderer.meshes.meshBuffers[FieldMeshes::BoxIndices]);
                gl.activeTexture(GL_TEXTURE1_ARB);
                glEnable(GL_TEXTURE_CUBE_MAP);
                gl.clientActiveTexture(GL_TEXTURE1_ARB);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glEnableClientState(GL_VERTEX_ARRAY);
                glEnableClientState(GL_NORMAL_ARRAY);
                glEnable(GL_BLEND);
                glBlendFunc(GL_DST_COLOR, GL_ZERO);
                glViewport(0, 0, 10, 10);
                resetGlStateForPainter(width(), height());
                QPainter painter(this);
                painter.fillRect(QRect(50, 50, 100, 100), QColor(0, 200, 0));
                QImage pattern(16, 16, QImage::Format_RGB32);
                pattern.fill(QColor(200, 0, 0));
                painter.drawImage(QPoint(200, 50), pattern);
                QFont font = painter.font();
                font.setPixelSize(40);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(QRect(0, 200, 320, 100), Qt::AlignCenter, QStringLiteral("WWW"));
            }
        };
        TrapWidget widget;
        QVERIFY(widget.showAt(320, 320));
        const QImage picture = widget.picture();
        QCOMPARE(picture.pixel(100, 100), qRgb(0, 200, 0)); // filled, not outlined
        QCOMPARE(picture.pixel(208, 58), qRgb(200, 0, 0));
        int lit = 0;
        for (int y = 200; y < 300; ++y)
            for (int x = 0; x < 320; ++x)
                lit += qRed(picture.pixel(x, y)) > 200 ? 1 : 0;
        QVERIFY2(lit > 200, "text did not come out");
    }
};

int main(int argc, char **argv)
{
    useGameSurfaceFormat();
    QApplication app(argc, argv);
    TestSceneGl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenegl.moc"
