// The extension-list search, the choice of the swap-control extension, the
// texel data of the normalisation cube map and the choice of multisampling by
// renderer.

#include "scene/CubeMapTexels.h"
#include "scene/ExtensionList.h"
#include "scene/SurfaceSamples.h"
#include "scene/SwapControl.h"

#include <QTest>

#include <array>
#include <cmath>
#include <vector>

using Bytes = std::array<int, 3>;
// Bytes is used as a test-data column, so it needs a metatype registration before QFETCH can take
// the array back out of each row.
Q_DECLARE_METATYPE(Bytes)

namespace {

// A list of blank-separated names in which GL_ARB_texture_cube_map_array begins with the shorter
// name GL_ARB_texture_cube_map, so a plain substring search would report that shorter name as
// listed.
const char *const llvmpipeLike =
    "GL_ARB_multisample GL_ARB_multitexture GL_ARB_texture_cube_map_array "
    "GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 GL_ARB_vertex_buffer_object";

} // namespace

// Qt Test runs each private slot as a test, and a slot named X_data supplies the rows that X reads
// by column name.
class TestGlSupport : public QObject
{
    Q_OBJECT

private slots:
    // A match needs the name bounded on both sides by the list's start, the list's end or a blank;
    // the prefix, suffix, trailing-blank and two-word rows fail on exactly that bound.
    void extensionListed_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("listed");
        const QByteArray list(llvmpipeLike);
        QTest::newRow("first word") << list << QByteArray("GL_ARB_multisample") << true;
        QTest::newRow("middle word") << list << QByteArray("GL_ARB_texture_env_combine") << true;
        QTest::newRow("last word") << list << QByteArray("GL_ARB_vertex_buffer_object") << true;
        QTest::newRow("prefix of a longer name")
            << list << QByteArray("GL_ARB_texture_cube_map") << false;
        QTest::newRow("suffix of a longer name") << list << QByteArray("ARB_multitexture") << false;
        // The first place the name occurs is only a prefix, so the search must go on past that
        // failed match to find the whole word later in the list.
        QTest::newRow("prefix, then the name later")
            << QByteArray("GL_ARB_texture_cube_map_array GL_ARB_texture_cube_map")
            << QByteArray("GL_ARB_texture_cube_map") << true;
        QTest::newRow("trailing blank") << list << QByteArray("GL_ARB_multitexture ") << false;
        QTest::newRow("two words")
            << list << QByteArray("GL_ARB_multisample GL_ARB_multitexture") << false;
        // An empty name gives false instead of matching at position zero, and an empty list gives
        // false for any name.
        QTest::newRow("empty name") << list << QByteArray("") << false;
        QTest::newRow("empty list") << QByteArray("") << QByteArray("GL_ARB_multitexture") << false;
        QTest::newRow("list ends in a blank")
            << QByteArray("GL_EXT_a GL_EXT_b ") << QByteArray("GL_EXT_b") << true;
        // The name twice without a blank between is one unknown word, not the name.
        QTest::newRow("name glued to itself")
            << QByteArray("GL_EXT_aGL_EXT_a") << QByteArray("GL_EXT_a") << false;
    }
    void extensionListed()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, name);
        QFETCH(bool, listed);
        // The function takes C strings; constData of a QByteArray is NUL-terminated, so each row
        // arrives as one.
        QCOMPARE(isExtensionListed(list.constData(), name.constData()), listed);
    }

    // A null list or a null name must give false rather than be read.
    void noListOrName()
    {
        QVERIFY(!isExtensionListed(nullptr, "GL_ARB_multitexture"));
        QVERIFY(!isExtensionListed(llvmpipeLike, nullptr));
    }

    // Either GLX extension gives swap control, found in the window system's
    // list or in the driver's; the one that names its drawable wins.
    void swapControlChoice_data()
    {
        // glx holds the window system's list and gl the driver's; the kind is compared as an int,
        // so the enum needs no metatype.
        QTest::addColumn<QByteArray>("glx");
        QTest::addColumn<QByteArray>("gl");
        QTest::addColumn<int>("kind");
        const QByteArray xvfb("GLX_ARB_create_context GLX_ARB_multisample GLX_EXT_visual_info");
        const int none = int(SwapControlKind::Unavailable);
        const int ext = int(SwapControlKind::Ext);
        const int mesa = int(SwapControlKind::Mesa);
        QTest::newRow("neither (Xvfb)") << xvfb << QByteArray(llvmpipeLike) << none;
        QTest::newRow("EXT") << xvfb + " GLX_EXT_swap_control" << QByteArray() << ext;
        QTest::newRow("MESA") << "GLX_MESA_swap_control " + xvfb << QByteArray() << mesa;
        // With both names present the EXT kind is chosen, whatever their order in the list.
        QTest::newRow("both") << QByteArray("GLX_MESA_swap_control GLX_EXT_swap_control")
                              << QByteArray() << ext;
        QTest::newRow("MESA in the driver's list")
            << xvfb << QByteArray(llvmpipeLike) + " GLX_MESA_swap_control" << mesa;
        // GLX_EXT_swap_control_tear starts with GLX_EXT_swap_control, so whole-word matching is
        // what keeps this row Unavailable.
        QTest::newRow("only a longer name")
            << xvfb + " GLX_EXT_swap_control_tear" << QByteArray(llvmpipeLike) << none;
        // Default-constructed QByteArrays are null, and the test slot passes them on as null
        // pointers.
        QTest::newRow("no lists") << QByteArray() << QByteArray() << none;
    }
    void swapControlChoice()
    {
        QFETCH(QByteArray, glx);
        QFETCH(QByteArray, gl);
        QFETCH(int, kind);
        // A null QByteArray becomes nullptr, while an empty but non-null one would still be passed
        // as an empty C string.
        QCOMPARE(int(chooseSwapControl(glx.isNull() ? nullptr : glx.constData(),
                                       gl.isNull() ? nullptr : gl.constData())),
                 kind);
    }

    // Software rasterisers get no multisampling; a whole number 0-16 in the
    // override wins either way, anything else in it is ignored.
    void samplesByRenderer_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<int>("samples");
        const QByteArray llvmpipe("llvmpipe (LLVM 15.0.6, 256 bits)");
        const QByteArray gpu("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        const QByteArray unset;
        QTest::newRow("llvmpipe") << llvmpipe << unset << 0;
        QTest::newRow("softpipe") << QByteArray("softpipe") << unset << 0;
        QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << unset << 0;
        // The renderer match ignores case, because SWRAST in capitals still counts as software.
        QTest::newRow("swrast in capitals") << QByteArray("Gallium 0.4 on SWRAST") << unset << 0;
        // A renderer that names llvmpipe only in parentheses, layered under another driver, still
        // counts as software.
        QTest::newRow("layered on llvmpipe") << QByteArray("zink (llvmpipe)") << unset << 0;
        QTest::newRow("GPU") << gpu << unset << preferredSamples;
        QTest::newRow("GPU of another maker")
            << QByteArray("AMD Radeon RX 580 Series (radeonsi, polaris10)") << unset
            << preferredSamples;
        // A null renderer string is treated like a GPU and gets preferredSamples.
        QTest::newRow("renderer unknown") << QByteArray() << unset << preferredSamples;
        QTest::newRow("forced on for software") << llvmpipe << QByteArray("4") << 4;
        QTest::newRow("forced off for a GPU") << gpu << QByteArray("0") << 0;
        QTest::newRow("largest") << llvmpipe << QByteArray("16") << 16;
        QTest::newRow("blanks around") << gpu << QByteArray(" 2 ") << 2;
        // A rejected override falls back to the renderer's choice: 17, -1 and "on" give 0 on
        // llvmpipe but preferredSamples on a GPU, so each row's expectation depends on its
        // renderer.
        QTest::newRow("too many") << llvmpipe << QByteArray("17") << 0;
        QTest::newRow("negative") << gpu << QByteArray("-1") << preferredSamples;
        QTest::newRow("not a number") << llvmpipe << QByteArray("on") << 0;
        QTest::newRow("empty") << gpu << QByteArray("") << preferredSamples;
    }
    void samplesByRenderer()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(QByteArray, override);
        QFETCH(int, samples);
        QCOMPARE(chooseSamples(renderer, override), samples);
    }

    void packNormal_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("z");
        QTest::addColumn<Bytes>("bytes");
        // Each component c maps to the byte (c + 1) / 2 * 255, truncated. For example, 0 gives
        // 127.5, which becomes 127, 1 gives 255, and -1 gives 0.
        QTest::newRow("+z") << 0.0f << 0.0f << 1.0f << Bytes{127, 127, 255};
        QTest::newRow("+x") << 1.0f << 0.0f << 0.0f << Bytes{255, 127, 127};
        QTest::newRow("-y") << 0.0f << -1.0f << 0.0f << Bytes{127, 0, 127};
        // A zero vector is not normalised; it packs as the midpoint of every channel instead of
        // dividing by a zero length.
        QTest::newRow("zero stays zero") << 0.0f << 0.0f << 0.0f << Bytes{127, 127, 127};
        QTest::newRow("long vector is normalised") << 0.0f << 0.0f << 40.0f << Bytes{127, 127, 255};
        // (3, 4, 0) / 5 = (0.6, 0.8, 0) -> 0.8, 0.9, 0.5 -> 204, 229, 127
        QTest::newRow("3-4-0") << 3.0f << 4.0f << 0.0f << Bytes{204, 229, 127};
    }
    void packNormal()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, z);
        QFETCH(Bytes, bytes);
        // The sentinel bytes of 9 on both sides show that packNormal writes exactly three bytes,
        // starting at the offset it is given, here 1.
        unsigned char buffer[5] = {9, 9, 9, 9, 9};
        float v[3] = {x, y, z};
        ::packNormal(buffer, 1, v);
        QCOMPARE((Bytes{buffer[1], buffer[2], buffer[3]}), bytes);
        QCOMPARE(buffer[0], 9);
        QCOMPARE(buffer[4], 9);
        // The caller's vector keeps the mapped values.
        QVERIFY(v[0] >= 0.0f && v[0] <= 1.0f && v[2] >= 0.0f && v[2] <= 1.0f);
    }

    void faceSizes()
    {
        // A 32x32 face holds 32 * 32 texels of 3 bytes each, which is 3072 bytes; a size of zero
        // or a negative size gives an empty face.
        QCOMPARE(cubeMapFaceBytes(32), std::size_t(3072));
        QCOMPARE(cubeMapFaceBytes(0), std::size_t(0));
        QCOMPARE(cubeMapFaceBytes(-4), std::size_t(0));
    }

    void centreTexelOfPlusZ()
    {
        std::vector<unsigned char> face(cubeMapFaceBytes(32));
        // Face 4 is +z under the ordering checked below: axis 2, positive, gives 2 * 2 + 0.
        fillCubeMapFace(face.data(), 4, 32);
        unsigned char expected[3];
        // Texel (15,15) of a 32-texel face has its centre 0.5 short of the face's middle on both
        // axes. At distance 16, half the size, the +z rules sc = x and tc = -y give x = -0.5 and y
        // = 0.5.
        float v[3] = {-0.5f, 0.5f, 16.0f};
        ::packNormal(expected, 0, v);
        // Texels are stored row by row with 3 bytes each, so row j, column i starts at (j * size +
        // i) * 3.
        const std::size_t texel = (15 * 32 + 15) * 3;
        QCOMPARE(face[texel], expected[0]);
        QCOMPARE(face[texel + 1], expected[1]);
        QCOMPARE(face[texel + 2], expected[2]);
    }

    // A lookup of each texel's own direction must land on that face and
    // texel under OpenGL's cube-map rules, or the relief is lit from the
    // wrong side.
    void everyTexelMapsBackToItself()
    {
        const int size = 32;
        std::vector<unsigned char> face(cubeMapFaceBytes(size));
        // One buffer is reused for all faces, and each fill overwrites the face tested before it.
        for (int f = 0; f < cubeMapFaceCount; ++f) {
            fillCubeMapFace(face.data(), f, size);
            for (int j = 0; j < size; ++j) {
                for (int i = 0; i < size; ++i) {
                    const unsigned char *b = &face[std::size_t(j * size + i) * 3];
                    // Unpacking inverts the packing with b / 127.5 - 1. Truncation when packing
                    // can leave a component up to one byte short, which is why the length is
                    // allowed a 0.02 margin.
                    const float r[3] = {b[0] / 127.5f - 1.0f, b[1] / 127.5f - 1.0f,
                                        b[2] / 127.5f - 1.0f};
                    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                    QVERIFY2(std::fabs(length - 1.0f) < 0.02f, "texel is not a unit vector");
                    // The major axis is the component of largest magnitude; because the comparison
                    // is strict, a tie keeps the lower axis.
                    int axis = 0;
                    for (int a = 1; a < 3; ++a)
                        if (std::fabs(r[a]) > std::fabs(r[axis]))
                            axis = a;
                    // Faces are ordered +x, -x, +y, -y, +z, -z, so the index is axis * 2, plus 1
                    // when that component is negative.
                    const int lookedUpFace = axis * 2 + (r[axis] < 0 ? 1 : 0);
                    QCOMPARE(lookedUpFace, f);
                    float sc = 0, tc = 0;
                    // Each face takes the two other components, with its own signs, as sc and tc;
                    // one wrong sign here would mirror that face's texels.
                    switch (f) {
                    case 0:
                        sc = -r[2], tc = -r[1];
                        break;
                    case 1:
                        sc = r[2], tc = -r[1];
                        break;
                    case 2:
                        sc = r[0], tc = r[2];
                        break;
                    case 3:
                        sc = r[0], tc = -r[2];
                        break;
                    case 4:
                        sc = r[0], tc = -r[1];
                        break;
                    default:
                        sc = -r[0], tc = -r[1];
                        break;
                    }
                    const float ma = std::fabs(r[axis]);
                    // The coordinate is scaled to texel units and truncated. For example, sc / ma
                    // = -1/32 at size 32 gives (31/32) / 2 * 32 = 15.5, which lands in texel 15.
                    const int s = int((sc / ma + 1.0f) / 2.0f * size);
                    const int t = int((tc / ma + 1.0f) / 2.0f * size);
                    QCOMPARE(s, i);
                    QCOMPARE(t, j);
                }
            }
        }
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestGlSupport)
#include "tst_glsupport.moc"
