// The room drawn by real OpenGL (Mesa under Xvfb) into an offscreen
// framebuffer with the frame's GL state: each quality and path against its
// reference picture, no GL error and no GL state left behind, the viewport of
// one split-screen half, the textures' mipmaps, and the fallbacks when an
// extension's entry points are missing.

#include "PictureCompare.h"
#include "scene/FieldGeometry.h"
#include "scene/FieldMeshes.h"
#include "scene/GameRoom.h"
#include "scene/GlExtensions.h"
#include "scene/GlSetup.h"
#include "scene/RoomDrawing.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int pictureWidth = 640;
constexpr int pictureHeight = 480;

// As the game loads them: the wall texture with its mipmaps, the box and the
// bump map with linear filters only.
GLuint repeatingTexture(const QImage &image, bool mipmaps)
{
    // uploadTexture leaves the new texture bound to GL_TEXTURE_2D with a mipmapped minification
    // filter (textureMipmaps checks both), so the parameter calls below act on it. Without
    // mipmaps, the filter is overridden to plain linear.
    const GLuint name = uploadTexture(image);
    if (!mipmaps)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Unbind the texture so the drawing under test starts with no 2D texture bound, as the game's
    // loading leaves it.
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

GLuint cubeMap()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    // createNormalisationCubeMap fills whichever cube map is bound, so the bind above must come
    // first.
    createNormalisationCubeMap(32);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Each of the three axes is clamped, so lookups near a face's border stay on that face instead
    // of repeating across it.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return name;
}

// Test textures of the same sizes as the game's: bricks on the wall, a tile
// with a dark rim for the box, and a normal map whose rim leans outwards.
QImage wallImage()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(170, 120, 90));
    QPainter painter(&image);
    painter.setPen(QColor(90, 80, 70));
    // Mortar lines run every 16 texels. Vertical joints sit at shift and shift + 32, with shift 16
    // on odd rows, so bricks are 32 wide and staggered by half a brick (row 1 has joints at x = 16
    // and 48).
    for (int row = 0; row < 4; ++row) {
        painter.drawLine(0, row * 16, 63, row * 16);
        const int shift = row % 2 ? 16 : 0;
        painter.drawLine(shift, row * 16, shift, row * 16 + 15);
        painter.drawLine(shift + 32, row * 16, shift + 32, row * 16 + 15);
    }
    return image;
}

QImage boxImage()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(220, 220, 210));
    QPainter painter(&image);
    painter.setPen(QColor(120, 120, 110));
    painter.drawRect(0, 0, 15, 15);
    return image;
}

QImage bumpImage()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Only the two-texel rim leans; the middle stays flat. At an edge, nz = sqrt(1 - 0.36)
            // = 0.8, and in a corner nz = sqrt(1 - 0.72) ≈ 0.53. The max keeps the root's argument
            // from going negative.
            float nx = x < 2 ? -0.6f : x > 13 ? 0.6f : 0.0f;
            float ny = y < 2 ? 0.6f : y > 13 ? -0.6f : 0.0f;
            const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
            // Each component is mapped from [-1, 1] to [0, 255]: -0.6 gives 51, 0 gives 127 and
            // +0.6 gives 204.
            image.setPixel(x, y,
                           qRgb(int((nx * 0.5f + 0.5f) * 255), int((ny * 0.5f + 0.5f) * 255),
                                int((nz * 0.5f + 0.5f) * 255)));
        }
    }
    return image;
}

// The fixed state of a frame, as the widget sets it before the scene.
void setFrameState()
{
    // splitScreenHalf expects the undrawn half to read back as qRgb(127, 127, 127), so it depends
    // on this clear colour.
    glClearColor(plainRoomGrey, plainRoomGrey, plainRoomGrey, 1.0f);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    // With LEQUAL, a fragment at the same depth as one already drawn still passes the test.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    const float specular[4] = {1, 1, 1, 1};
    const float material[4] = {0.4f, 0.4f, 0.4f, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    // With colour material on, the current colour set here is the ambient and diffuse material of
    // anything drawn without its own colour.
    glColor4fv(material);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Only the colour buffer is cleared here.
    glClear(GL_COLOR_BUFFER_BIT);
}

// What the room must leave behind for the field drawing and the painter.
QString leftoverState()
{
    // Reads back the state after the room and collects one name per mismatch. The result is empty
    // when everything matches what setFrameState left: unit 0 active, no buffers bound, arrays, 2D
    // texturing and blending off, and lighting, colour material, depth test and culling on.
    GLint value = 0;
    QStringList problems;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    if (value != GL_TEXTURE0)
        problems << QStringLiteral("active texture unit");
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &value);
    if (value != GL_TEXTURE0)
        problems << QStringLiteral("client active texture unit");
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    if (value != 0)
        problems << QStringLiteral("array buffer bound");
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
    if (value != 0)
        problems << QStringLiteral("element buffer bound");
    const struct
    {
        GLenum cap;
        bool on;
        const char *name;
    } caps[] = {{GL_VERTEX_ARRAY, false, "vertex array"},
                {GL_NORMAL_ARRAY, false, "normal array"},
                {GL_TEXTURE_COORD_ARRAY, false, "texture coordinate array"},
                {GL_TEXTURE_2D, false, "2D texture"},
                {GL_BLEND, false, "blending"},
                {GL_LIGHTING, true, "lighting"},
                {GL_COLOR_MATERIAL, true, "colour material"},
                {GL_DEPTH_TEST, true, "depth test"},
                {GL_CULL_FACE, true, "culling"}};
    for (const auto &c : caps) {
        if (bool(glIsEnabled(c.cap)) != c.on)
            problems << QString::fromLatin1(c.name);
    }
    // Units 1 and 2 are inspected by switching to them through the loaded entry points. This needs
    // the pointers that cleanup restores after each test.
    for (int unit = 1; unit <= 2; ++unit) {
        glExtensions().activeTexture(GL_TEXTURE0 + unit);
        if (glIsEnabled(GL_TEXTURE_CUBE_MAP) || glIsEnabled(GL_TEXTURE_2D))
            problems << QStringLiteral("texture unit %1 enabled").arg(unit);
        glExtensions().clientActiveTexture(GL_TEXTURE0 + unit);
        if (glIsEnabled(GL_TEXTURE_COORD_ARRAY))
            problems << QStringLiteral("texture coordinate array of unit %1").arg(unit);
    }
    // The checks themselves switched units, so unit 0 is made active again; otherwise later checks
    // would report the unit this function left behind.
    glExtensions().activeTexture(GL_TEXTURE0);
    glExtensions().clientActiveTexture(GL_TEXTURE0);
    return problems.join(QStringLiteral(", "));
}

} // namespace

// One context, framebuffer, texture set and mesh set, made in initTestCase, serve every test. Each
// test draws the room into the same offscreen framebuffer and reads it back.
class TestRoomDrawing : public QObject
{
    Q_OBJECT

    QOffscreenSurface surface;
    QOpenGLContext context;
    // 640x480 with combined depth and stencil, so the depth test set by setFrameState has a depth
    // buffer to work on.
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<GameRoom> room;
    // The entry points as loaded in initTestCase. Some tests null pointers or lower textureUnits
    // in the live table, and cleanup copies this back after each one.
    GlExtensions entryPoints;
    // Textures and the room pointer only. withPlainRoom adds the plain room's list and buffers to
    // a copy.
    RoomDrawInputs textures;
    // The field objects (with the plain room) once as lists, once as buffers.
    FieldMeshes lists;
    FieldMeshes buffers;

    // Runs the steps of one frame in order: bind, fixed state, scene view, room, end of view.
    // glFinish makes the drawing complete before the framebuffer is read back.
    QImage drawViewport(RoomDrawInputs inputs, const SceneViewInputs &viewInputs)
    {
        target->bind();
        setFrameState();
        const SceneView view = beginSceneView(viewInputs);
        drawRoom(inputs, view.column, viewInputs.fieldsizeX, view.roomLight);
        endSceneView();
        glFinish();
        target->release();
        return target->toImage();
    }

    // The textures and the relief, and the plain room in one of its forms.
    RoomDrawInputs withPlainRoom(bool useBuffers) const
    {
        // A copy, so a test's changes to quality or the support flags never reach the shared
        // inputs.
        RoomDrawInputs inputs = textures;
        inputs.vboSupported = useBuffers;
        inputs.roomList = lists.roomList;
        // Points into the buffers member, which lives until cleanupTestCase, so the pointer stays
        // valid for every test.
        inputs.roomBuffers = &buffers.meshBuffers[FieldMeshes::RoomVertices];
        return inputs;
    }

    // Covers the whole framebuffer with aspect 640/480 ≈ 1.33. The field width of 12 matches the
    // geometry built in initTestCase and the width reliefFollowsTheLight passes to drawRoom.
    static SceneViewInputs fullView(int trackedX)
    {
        SceneViewInputs view;
        view.width = pictureWidth;
        view.height = pictureHeight;
        view.aspect = float(pictureWidth) / float(pictureHeight);
        view.trackedX = trackedX;
        view.fieldsizeX = 12;
        return view;
    }

private slots:
    void initTestCase()
    {
        QSurfaceFormat format;
        // Compatibility profile, because the room is drawn with fixed-function lighting, display
        // lists and client arrays.
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        context.setFormat(format);
        QVERIFY2(context.create(), "no OpenGL context (run under Xvfb)");
        surface.setFormat(context.format());
        surface.create();
        QVERIFY(context.makeCurrent(&surface));

        // Mesa lists the four bump-mapping extensions and buffer objects.
        for (const char *name :
             {"GL_ARB_multitexture", "GL_ARB_texture_cube_map", "GL_ARB_texture_env_combine",
              "GL_ARB_texture_env_dot3", "GL_ARB_vertex_buffer_object"})
            QVERIFY2(isExtensionSupported(name), name);
        // Entry points are saved only after both loads succeed, so cleanup always restores a
        // complete table.
        QVERIFY(loadMultitextureEntryPoints(&context));
        QVERIFY(loadBufferEntryPoints(&context));
        entryPoints = glExtensions();

        target = std::make_unique<QOpenGLFramebufferObject>(
            pictureWidth, pictureHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
        QVERIFY(target->isValid());

        room = std::make_unique<GameRoom>();
        textures.wallTexture = repeatingTexture(wallImage(), true);
        textures.boxTexture = repeatingTexture(boxImage(), false);
        textures.bumpTexture = repeatingTexture(bumpImage(), false);
        textures.normalisationCubeMap = cubeMap();
        textures.room = room.get();
        // Lists and buffers come from the same geometry, so the list and buffer rows of pictures
        // can share one reference picture.
        const FieldGeometry geometry = buildFieldGeometry(12, 1);
        lists.createDisplayLists(geometry);
        buffers.createBuffers(geometry);
        // Any error raised while setting up fails here, not in the first test that checks
        // glGetError.
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Qt Test calls this after each test function and data row, undoing nulled entry points and a
    // lowered textureUnits.
    void cleanup() { glExtensions() = entryPoints; }

    void cleanupTestCase()
    {
        // Deleting GL objects needs the context current. Without it, nothing is released.
        if (!context.makeCurrent(&surface))
            return;
        target.reset();
        const GLuint names[4] = {textures.wallTexture, textures.boxTexture, textures.bumpTexture,
                                 textures.normalisationCubeMap};
        glDeleteTextures(4, names);
        lists.deleteDisplayLists();
        buffers.deleteBuffers();
        context.doneCurrent();
    }

    void pictures_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("bump");
        QTest::addColumn<bool>("useBuffers");
        QTest::addColumn<int>("trackedX");
        QTest::addColumn<QString>("reference");

        // Rows with the same reference must give the same picture by different paths: list or
        // buffers, or one bump pass or two.
        QTest::newRow("quality 0, display list") << 0 << false << false << 0 << "room-q0";
        QTest::newRow("quality 0, buffers") << 0 << false << true << 0 << "room-q0";
        QTest::newRow("quality 1, display list") << 1 << false << false << 0 << "room-q1";
        QTest::newRow("quality 1, buffers") << 1 << false << true << 0 << "room-q1";
        QTest::newRow("quality 2, bump mapping") << 2 << true << true << 0 << "room-q2-bump";
        QTest::newRow("quality 2, no bump mapping") << 2 << false << true << 0 << "room-q2";
        // t = 6: neither wall at x = +-35, the wall at z = +35 with the word.
        QTest::newRow("quality 2, bump mapping, column 6")
            << 2 << true << false << 225 << "room-q2-bump-column6";
        QTest::newRow("quality 2, no bump mapping, column 6")
            << 2 << false << false << 225 << "room-q2-column6";
        QTest::newRow("quality 1, column 9.5") << 1 << false << true << 400 << "room-q1-column9";
        // Bump mapping in two passes where the driver has only two texture
        // units: the same picture as the one pass of three.
        QTest::newRow("quality 2, bump mapping, two units") << 2 << true << true << 0
                                                            << "room-q2-bump";
        QTest::newRow("quality 2, bump mapping, column 6, two units")
            << 2 << true << false << 225 << "room-q2-bump-column6";
    }
    void pictures()
    {
        QFETCH(int, quality);
        QFETCH(bool, bump);
        QFETCH(bool, useBuffers);
        QFETCH(int, trackedX);
        QFETCH(QString, reference);

        RoomDrawInputs inputs = withPlainRoom(useBuffers);
        inputs.quality = quality;
        inputs.bumpSupported = bump;
        // The two-unit rows are recognised by their tag's ending. cleanup restores the unit count
        // afterwards.
        if (QByteArray(QTest::currentDataTag()).endsWith("two units"))
            glExtensions().textureUnits = 2;
        const QImage picture = drawViewport(inputs, fullView(trackedX));
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        // The state query runs with the framebuffer bound again, as it was while drawing.
        target->bind();
        const QString leftover = leftoverState();
        target->release();
        QVERIFY2(leftover.isEmpty(), qPrintable(QStringLiteral("left behind: ") + leftover));

        // Reference pictures are looked up by name in the directory given by
        // BRIKWERK_REFERENCE_DIR at build time.
        const PictureCompare::Result result =
            PictureCompare::compare(picture, QStringLiteral(BRIKWERK_REFERENCE_DIR), reference);
        QVERIFY2(result.matches, qPrintable(result.message));
    }

    // Textures carry every mipmap level down to 1x1 and minify through them.
    void textureMipmaps_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("levels");
        // 64x64 halves down to 1x1 in 7 levels (64, 32, 16, 8, 4, 2, 1). For 16x4 the height stops
        // at 1: 16x4, 8x2, 4x1, 2x1, 1x1 makes 5. With no image, a single 1x1 texel is uploaded.
        QTest::newRow("wall, 64x64") << QSize(64, 64) << 7;
        QTest::newRow("wide, 16x4") << QSize(16, 4) << 5;
        QTest::newRow("no image, one texel") << QSize() << 1;
    }
    void textureMipmaps()
    {
        QFETCH(QSize, size);
        QFETCH(int, levels);
        QImage image;
        if (size.isValid()) {
            image = QImage(size, QImage::Format_RGB32);
            image.fill(QColor(170, 120, 90));
        }
        GLuint name = uploadTexture(image);
        const QSize base = size.isValid() ? size : QSize(1, 1);
        // The loop runs one level past the last, and that level must report 0x0, proving the chain
        // ends where expected.
        for (int level = 0; level <= levels; ++level) {
            GLint width = -1, height = -1;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
            // Each side halves per level but never drops below 1. At level 3 of 16x4 this gives
            // max(1, 2) x max(1, 0) = 2x1.
            const QSize expected = level < levels ? QSize(std::max(1, base.width() >> level),
                                                          std::max(1, base.height() >> level))
                                                  : QSize(0, 0);
            QCOMPARE(QSize(width, height), expected);
        }
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        QCOMPARE(filter, GLint(GL_LINEAR_MIPMAP_LINEAR));
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    }

    // The plain room switches the wall texture to plain linear filtering; the
    // relief drawn with it afterwards minifies through the mipmaps again.
    void reliefMinifiesThroughMipmaps()
    {
        // Binds the wall texture only for the query and unbinds it again, so the drawing that
        // follows is not affected.
        const auto wallFilter = [this] {
            GLint filter = 0;
            glBindTexture(GL_TEXTURE_2D, textures.wallTexture);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
            glBindTexture(GL_TEXTURE_2D, 0);
            return filter;
        };
        RoomDrawInputs inputs = withPlainRoom(true);
        inputs.quality = 1;
        // Quality 1 runs first, so the quality 2 draw must actively restore the mipmapped filter
        // rather than find it unchanged.
        drawViewport(inputs, fullView(0));
        QCOMPARE(wallFilter(), GLint(GL_LINEAR));
        inputs.quality = 2;
        drawViewport(inputs, fullView(0));
        QCOMPARE(wallFilter(), GLint(GL_LINEAR_MIPMAP_LINEAR));
    }

    void reliefFollowsTheLight()
    {
        // The light vectors are rewritten for every frame: the same camera
        // with the light elsewhere shades the relief differently.
        RoomDrawInputs inputs = textures;
        inputs.quality = 2;
        inputs.bumpSupported = true;
        target->bind();
        setFrameState();
        // No plain room is set in these inputs; only the textured room with its relief is drawn.
        const SceneView view = beginSceneView(fullView(0));
        drawRoom(inputs, view.column, 12, view.roomLight);
        endSceneView();
        const QImage lit = target->toImage();
        setFrameState();
        // The second view's return value is unused; view.column from the first call is reused
        // because the camera is the same. Only the light passed to drawRoom changes.
        beginSceneView(fullView(0));
        drawRoom(inputs, view.column, 12, QVector3D(-30, 2, -30));
        endSceneView();
        const QImage moved = target->toImage();
        target->release();
        int changed = 0;
        // Every fourth pixel in both directions gives 160 x 120 = 19200 samples. More than a
        // quarter of them, 4800, must differ.
        for (int y = 0; y < pictureHeight; y += 4) {
            for (int x = 0; x < pictureWidth; x += 4)
                changed += lit.pixel(x, y) != moved.pixel(x, y) ? 1 : 0;
        }
        QVERIFY2(changed > (pictureWidth / 4) * (pictureHeight / 4) / 4,
                 qPrintable(QString::number(changed)));
    }

    void missingMultitexture()
    {
        // Bump mapping announced but its entry points not found: the room is
        // drawn in the single lit pass, exactly as without bump mapping.
        GlExtensions &gl = glExtensions();
        // These nulled pointers are restored by cleanup. leftoverState is not called here, because
        // it switches units through these same pointers.
        gl.activeTexture = nullptr;
        gl.clientActiveTexture = nullptr;
        RoomDrawInputs inputs = textures;
        inputs.quality = 2;
        inputs.bumpSupported = true;
        const QImage picture = drawViewport(inputs, fullView(0));
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        const PictureCompare::Result result =
            PictureCompare::compare(picture, QStringLiteral(BRIKWERK_REFERENCE_DIR), "room-q2");
        QVERIFY2(result.matches, qPrintable(result.message));
    }

    void missingBufferEntryPoints()
    {
        // Buffer objects announced but unusable: the display list is drawn.
        glExtensions().bindBuffer = nullptr;
        RoomDrawInputs inputs = withPlainRoom(true);
        inputs.quality = 1;
        const QImage picture = drawViewport(inputs, fullView(0));
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        const PictureCompare::Result result =
            PictureCompare::compare(picture, QStringLiteral(BRIKWERK_REFERENCE_DIR), "room-q1");
        QVERIFY2(result.matches, qPrintable(result.message));
    }

    void splitScreenHalf()
    {
        // The right half of a split screen: the left half keeps the clear
        // colour, and the room fills the right half.
        SceneViewInputs view = fullView(0);
        // The viewport starts at x = 320 and is 320 wide: the right half.
        view.x = pictureWidth / 2;
        view.width = pictureWidth / 2;
        view.splitscreen = true;
        RoomDrawInputs inputs = withPlainRoom(false);
        inputs.quality = 1;
        const QImage picture = drawViewport(inputs, view);
        const QRgb clear = qRgb(127, 127, 127);
        // Sampling every eighth pixel of the left half gives 40 x 60 points, all of which must
        // still hold the clear colour.
        for (int y = 0; y < pictureHeight; y += 8) {
            for (int x = 0; x < pictureWidth / 2; x += 8)
                QCOMPARE(picture.pixel(x, y), clear);
        }
        int textured = 0;
        for (int y = 0; y < pictureHeight; y += 8) {
            for (int x = pictureWidth / 2; x < pictureWidth; x += 8)
                textured += picture.pixel(x, y) != clear ? 1 : 0;
        }
        // The right half also has 40 x 60 = 2400 samples; more than 9/10 of them, 2160, must
        // differ from the clear colour.
        QVERIFY(textured > (pictureWidth / 16) * (pictureHeight / 8) * 9 / 10);
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    }
};

QTEST_MAIN(TestRoomDrawing)
#include "tst_roomdrawing.moc"
