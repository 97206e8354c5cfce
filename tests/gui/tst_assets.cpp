// The embedded textures, sounds and cursor images: the formats and sizes the
// game loads, and that the generator makes exactly the committed files.

#include "resources/ClientResources.h"

#include <QBitmap>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing resource
// fails the size or signature checks instead of being read from nothing.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initClientResources(); }

    void textures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wall") << ":/textures/wall" << QSize(64, 64);
        QTest::newRow("box") << ":/textures/box" << QSize(16, 16);
        QTest::newRow("box normal map") << ":/textures/box_bm" << QSize(16, 16);
    }

    void textures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // The PNG signature is checked on the raw bytes, so a resource that Qt could still decode
        // from another format fails here.
        QVERIFY(contents(path).startsWith("\x89PNG"));
        const QImage image(path);
        QCOMPARE(image.size(), size);
        // Only the top-left pixel is checked for full opacity.
        QVERIFY(image.pixelColor(0, 0).alpha() == 255);
    }

    void normalMapHoldsUnitNormals()
    {
        const QImage map(":/textures/box_bm");
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor c = map.pixelColor(x, y);
                // Each channel maps 0..255 onto -1..1, e.g. 128 gives about 0.004 and 255 gives 1,
                // so the flat colour (128,128,255) has a squared length of about 1.00003.
                const double nx = c.red() / 127.5 - 1, ny = c.green() / 127.5 - 1,
                             nz = c.blue() / 127.5 - 1;
                // The 0.03 tolerance on the squared length absorbs 8-bit rounding of each channel.
                QVERIFY2(qAbs(nx * nx + ny * ny + nz * nz - 1) < 0.03,
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
                // Every normal must lean out of the surface, not merely have unit length.
                QVERIFY(nz > 0.5);
            }
        }
        // Flat in the middle.
        QCOMPARE(map.pixelColor(8, 8), QColor(128, 128, 255));
    }

    void sounds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("bytes");
        // Sizes are in bytes; at 16 bits a sample, 9856 bytes hold 4928 samples.
        QTest::newRow("land") << ":/sounds/land" << 9856;
        QTest::newRow("point") << ":/sounds/point" << 27328;
        QTest::newRow("user") << ":/sounds/user" << 40960;
    }

    void sounds()
    {
        QFETCH(QString, path);
        QFETCH(int, bytes);
        const QByteArray pcm = contents(path);
        // An empty or short file fails here and returns before any sample is read.
        QCOMPARE(pcm.size(), bytes);
        // Raw samples, no header: it starts and ends at silence and is
        // audible in between.
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        const int count = pcm.size() / 2;
        // Compared without byte-order conversion: zero reads the same either way.
        QCOMPARE(samples[0], qint16(0));
        QCOMPARE(samples[count - 1], qint16(0));
        int peak = 0;
        for (int i = 0; i < count; ++i)
            peak = qMax(peak, qAbs(int(qFromLittleEndian(samples[i]))));
        // 32767 is excluded, so a full-scale (clipped) sample fails; -32768 gives 32768 and fails
        // too.
        QVERIFY(peak > 8000 && peak < 32767);
    }

    void cursors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("bitmap") << ":/cursors/bitmap";
        QTest::newRow("mask") << ":/cursors/mask";
    }

    void cursors()
    {
        QFETCH(QString, path);
        const QByteArray bmp = contents(path);
        QVERIFY(bmp.startsWith("BM"));
        // In the BMP header, offset 28 holds the bits per pixel; only its low byte is read.
        QCOMPARE(int(quint8(bmp.at(28))), 1); // bits per pixel
        const QImage image(path);
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.depth(), 1);
    }

    void cursorShape()
    {
        const QBitmap bitmap = QBitmap::fromImage(QImage(":/cursors/bitmap"));
        const QBitmap mask = QBitmap::fromImage(QImage(":/cursors/mask"));
        // Converted to RGB32 so pixels compare as plain qRgb values; in the mask, black marks
        // opaque.
        const QImage b = bitmap.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage m = mask.toImage().convertToFormat(QImage::Format_RGB32);
        // The hot spot is the arrow's tip: opaque and black.
        QCOMPARE(m.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(b.pixel(0, 0), qRgb(0, 0, 0));
        // Inside: opaque and white; far corner: transparent.
        QCOMPARE(m.pixel(3, 8), qRgb(0, 0, 0));
        QCOMPARE(b.pixel(3, 8), qRgb(255, 255, 255));
        QCOMPARE(m.pixel(31, 31), qRgb(255, 255, 255));
        // Black only where opaque.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                QVERIFY(b.pixel(x, y) == qRgb(255, 255, 255) || m.pixel(x, y) == qRgb(0, 0, 0));
    }

    void generatorMakesTheCommittedFiles()
    {
        // Two separate runs, so output that differs from run to run fails even before the
        // committed files are compared.
        QTemporaryDir first, second;
        for (const QTemporaryDir *dir : {&first, &second}) {
            QProcess generator;
            generator.start(BRIKWERK_MAKE_ASSETS, {dir->path()});
            // waitForFinished is also false when the generator cannot be started at all.
            QVERIFY(generator.waitForFinished(30000));
            QCOMPARE(generator.exitCode(), 0);
        }
        const QDir committed(BRIKWERK_RESOURCES_DIR);
        const QStringList files{"textures/wall.png",  "textures/box.png", "textures/box_bm.png",
                                "sounds/land.raw",    "sounds/point.raw", "sounds/user.raw",
                                "cursors/bitmap.bmp", "cursors/mask.bmp"};
        for (const QString &file : files) {
            const QByteArray made = contents(QDir(first.path()).filePath(file));
            // Checked first because contents() returns empty for a missing file, and two missing
            // files would compare equal below.
            QVERIFY2(!made.isEmpty(), qPrintable(file));
            QVERIFY2(made == contents(QDir(second.path()).filePath(file)), qPrintable(file));
            if (file.endsWith(".png")) {
                // The same pixels (a newer PNG encoder may pack them otherwise).
                QCOMPARE(QImage(committed.filePath(file)).convertToFormat(QImage::Format_RGB32),
                         QImage(QDir(first.path()).filePath(file))
                             .convertToFormat(QImage::Format_RGB32));
            } else {
                // Non-PNG files must match the committed ones byte for byte.
                QVERIFY2(made == contents(committed.filePath(file)), qPrintable(file));
            }
        }
    }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
