// The camera's arithmetic: the column it faces, the room light that turns
// with it, the walls it sees and the projection of one viewport.

#include "scene/SceneCamera.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestSceneCamera : public QObject
{
    Q_OBJECT

private slots:
    // Each expected column is (trackedX + offset) / 50 + 1.5, then one width is taken off if the
    // result is above the width or added if it is below zero; e.g. 225 gives 4.5 + 1.5 = 6.0, 600
    // gives 13.5 − 12 = 1.5 and -200 gives -2.5 + 12 = 9.5.
    void cameraColumn_data()
    {
        QTest::addColumn<int>("trackedX");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<float>("column");
        QTest::newRow("before any movement") << 0 << 0 << 12 << 1.5f;
        QTest::newRow("column 4.5") << 225 << 0 << 12 << 6.0f;
        QTest::newRow("past the last column, one turn back") << 600 << 0 << 12 << 1.5f;
        // 525 / 50 + 1.5 is exactly 12: only a column strictly above the width turns back.
        QTest::newRow("exactly the width stays") << 525 << 0 << 12 << 12.0f;
        QTest::newRow("off the field to the left, one turn on") << -200 << 0 << 12 << 9.5f;
        // Only one width is added: -2000 / 50 + 1.5 = -38.5, plus 12 is -26.5, still below zero.
        QTest::newRow("far off: one correction only") << -2000 << 0 << 12 << -26.5f;
        QTest::newRow("rotation offset adds") << 100 << 150 << 48 << 6.5f;
        // (2350 + 50) / 50 + 1.5 = 49.5, minus 48 leaves 1.5.
        QTest::newRow("offset past the width") << 2350 << 50 << 48 << 1.5f;
        // With width 0 no turn is applied: 100 / 50 + 1.5 = 3.5.
        QTest::newRow("no width, nothing divides") << 100 << 0 << 0 << 3.5f;
        // The expected value sums in double, so this row requires that the int maximum plus 2400
        // is not computed in int, where it would not fit.
        QTest::newRow("sum beyond int")
            << std::numeric_limits<int>::max() << 2400 << 48
            << float(double(std::numeric_limits<int>::max()) + 2400.0) / 50.0f + 1.5f - 48.0f;
    }
    void cameraColumn()
    {
        QFETCH(int, trackedX);
        QFETCH(int, offset);
        QFETCH(int, fieldsizeX);
        QFETCH(float, column);
        // QCOMPARE on floats allows a small relative difference, so the large value in the row
        // beyond int needs no bit-exact result.
        QCOMPARE(SceneCamera::cameraColumn(trackedX, offset, fieldsizeX), column);
    }

    // The light's y is 44.8599 in every row while x and z turn by column / width × 360 degrees: a
    // quarter turn (3 of 12) carries (10, 20.9185) to (20.9185, -10), and half a turn negates
    // both.
    void roomLight_data()
    {
        QTest::addColumn<float>("column");
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<QVector3D>("light");
        QTest::newRow("column 0") << 0.0f << 12 << QVector3D(10, 44.8599f, 20.9185f);
        QTest::newRow("column 1.5 of 12: 45 degrees")
            << 1.5f << 12 << QVector3D(21.8627f, 44.8599f, 7.72025f);
        QTest::newRow("half a turn") << 24.0f << 48 << QVector3D(-10, 44.8599f, -20.9185f);
        QTest::newRow("a quarter turn") << 3.0f << 12 << QVector3D(20.9185f, 44.8599f, -10);
        // A width of 0 leaves the light at its column-0 position instead of dividing by zero.
        QTest::newRow("no width: unturned") << 5.0f << 0 << QVector3D(10, 44.8599f, 20.9185f);
    }
    void roomLight()
    {
        QFETCH(float, column);
        QFETCH(int, fieldsizeX);
        QFETCH(QVector3D, light);
        const QVector3D got = SceneCamera::roomLight(column, fieldsizeX);
        // Compared by the length of the difference within 1e-3, since the turned coordinates come
        // from sine and cosine; on failure the message prints what was got.
        QVERIFY2((got - light).length() < 1e-3f,
                 qPrintable(QStringLiteral("(%1, %2, %3)").arg(got.x()).arg(got.y()).arg(got.z())));
    }

    // Surface 0 is in every row; 1 and 2 are the pair dropped at t 6 and 12, 3 and 4 the pair
    // dropped at t 3 and 9, so on a quarter turn one wall is expected and between quarters two.
    void visibleSurfaces_data()
    {
        QTest::addColumn<float>("column");
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<QList<int>>("surfaces");
        QTest::newRow("t 1.5") << 1.5f << 12 << QList<int>{0, 2, 4};
        QTest::newRow("t 3: neither z wall") << 3.0f << 12 << QList<int>{0, 2};
        QTest::newRow("t 4.5") << 4.5f << 12 << QList<int>{0, 2, 3};
        QTest::newRow("t 6: neither x wall") << 6.0f << 12 << QList<int>{0, 3};
        // 30 of 48 is the same turn as 7.5 of 12, 225 degrees.
        QTest::newRow("t 7.5") << 30.0f << 48 << QList<int>{0, 1, 3};
        QTest::newRow("t 9: neither z wall") << 9.0f << 12 << QList<int>{0, 1};
        QTest::newRow("t 10.5") << 10.5f << 12 << QList<int>{0, 1, 4};
        QTest::newRow("t 12: neither x wall") << 12.0f << 12 << QList<int>{0, 4};
        QTest::newRow("t 0") << 0.0f << 12 << QList<int>{0, 2, 4};
        // A column below zero expects the same set as column 0.
        QTest::newRow("off the field, t -26.5") << -26.5f << 12 << QList<int>{0, 2, 4};
        QTest::newRow("no width: the floor") << 3.0f << 0 << QList<int>{0};
    }
    void visibleSurfaces()
    {
        QFETCH(float, column);
        QFETCH(int, fieldsizeX);
        QFETCH(QList<int>, surfaces);
        // Builds the expected mask with bit s set for each listed surface, e.g. {0, 2, 4} gives 1
        // + 4 + 16 = 21.
        unsigned expected = 0;
        for (int s : surfaces)
            expected |= 1u << s;
        QCOMPARE(SceneCamera::visibleSurfaces(column, fieldsizeX), expected);
    }

    // The expected half width is 0.475 × aspect, with the aspect halved for split-screen; e.g.
    // 1.25 split gives 0.475 × 0.625 = 0.296875, while top and bottom stay ±0.475 and the planes
    // 9.5 and 15 in every row.
    void frustum_data()
    {
        QTest::addColumn<float>("aspect");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<float>("halfWidth");
        QTest::newRow("640 x 480") << 4.0f / 3.0f << false << 0.475f * 4.0f / 3.0f;
        QTest::newRow("1920 x 1080") << 1.7777778f << false << 0.475f * 1.7777778f;
        QTest::newRow("split-screen at 1280 x 1024") << 1.25f << true << 0.296875f;
        QTest::newRow("split-screen at 1920 x 1080") << 1.7777778f << true << 0.475f * 0.8888889f;
        // Zero, NaN and infinite aspects fall back to 4:3; the NaN row shows that the fallback is
        // halved too when split.
        QTest::newRow("no size: 4:3") << 0.0f << false << 0.475f * 4.0f / 3.0f;
        QTest::newRow("not a number: 4:3")
            << std::numeric_limits<float>::quiet_NaN() << true << 0.475f * 2.0f / 3.0f;
        QTest::newRow("infinite: 4:3")
            << std::numeric_limits<float>::infinity() << false << 0.475f * 4.0f / 3.0f;
    }
    void frustum()
    {
        QFETCH(float, aspect);
        QFETCH(bool, splitscreen);
        QFETCH(float, halfWidth);
        const SceneCamera::Frustum f = SceneCamera::frustum(aspect, splitscreen);
        QCOMPARE(f.left, -halfWidth);
        QCOMPARE(f.right, halfWidth);
        QCOMPARE(f.bottom, -0.475f);
        QCOMPARE(f.top, 0.475f);
        QCOMPARE(f.nearPlane, 9.5f);
        QCOMPARE(f.farPlane, 15.0f);
    }

    // The radius is width / 2π, so the circle's circumference equals the width in columns: 12 /
    // 6.283185 = 1.909859.
    void fieldRadius_data()
    {
        QTest::addColumn<int>("fieldsizeX");
        QTest::addColumn<float>("radius");
        QTest::newRow("12 columns") << 12 << 1.909859f;
        QTest::newRow("48 columns") << 48 << 7.639437f;
    }
    void fieldRadius()
    {
        QFETCH(int, fieldsizeX);
        QFETCH(float, radius);
        QCOMPARE(SceneCamera::fieldRadius(fieldsizeX), radius);
    }

    void columnDegrees()
    {
        QCOMPARE(SceneCamera::columnDegrees(1.5f, 12), 45.0f);
        QCOMPARE(SceneCamera::columnDegrees(6.0f, 48), 45.0f);
        // A zero or negative width yields 0 degrees rather than a division.
        QCOMPARE(SceneCamera::columnDegrees(6.0f, 0), 0.0f);
        QCOMPARE(SceneCamera::columnDegrees(6.0f, -3), 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestSceneCamera)
#include "tst_scenecamera.moc"
