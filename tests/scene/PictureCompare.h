#ifndef BRIKWERK_TESTS_SCENE_PICTURECOMPARE_H
#define BRIKWERK_TESTS_SCENE_PICTURECOMPARE_H

// Comparing pictures: two exactly, or a rendered picture with a reference
// PNG. Against a reference a pixel differs when one of its channels is off
// by more than the tolerance, and the picture matches while the differing
// pixels stay below a small share and none of them lies in the areas to be
// compared exactly (where a few pixels tell a fault that the share lets
// through, such as a line of text moved by a few pixels). On a mismatch the
// picture and a difference image are saved next to the test's working
// directory, and with BRIKWERK_UPDATE_REFERENCES=1 the reference is
// (re)written instead of compared.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace PictureCompare {

struct Result
{
    bool matches = false;
    QString message;
};

inline Result compare(const QImage &actual, const QString &referenceDir, const QString &name,
                      const QList<QRect> &exact, int tolerance = 8,
                      double maxDifferingShare = 0.005)
{
    const QString referencePath = referenceDir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage picture = actual.convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIntValue("BRIKWERK_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(referenceDir);
        const bool saved = picture.save(referencePath);
        return {saved, saved ? QString() : QStringLiteral("cannot write ") + referencePath};
    }
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    Result result;
    if (reference.isNull()) {
        result.message = QStringLiteral("no reference picture ") + referencePath;
    } else if (reference.size() != picture.size()) {
        result.message = QStringLiteral("size differs from ") + referencePath;
    } else {
        QImage difference(picture.size(), QImage::Format_RGB32);
        difference.fill(Qt::black);
        qint64 differing = 0;
        QRect differingExactly;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb a = picture.pixel(x, y);
                const QRgb b = reference.pixel(x, y);
                const int worst =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                if (worst > tolerance) {
                    ++differing;
                    difference.setPixel(x, y, qRgb(255, 0, 255));
                    for (const QRect &area : exact) {
                        if (area.contains(x, y))
                            differingExactly |= QRect(x, y, 1, 1);
                    }
                } else if (worst > 0) {
                    difference.setPixel(x, y, qRgb(0, worst * 16, 0));
                }
            }
        }
        const double share = double(differing) / double(picture.width() * picture.height());
        result.matches = share <= maxDifferingShare && differingExactly.isNull();
        if (!result.matches) {
            picture.save(name + QStringLiteral("-actual.png"));
            difference.save(name + QStringLiteral("-difference.png"));
            const QString exactly =
                differingExactly.isNull()
                    ? QString()
                    : QStringLiteral(", from (%1, %2) to (%3, %4) where none may")
                          .arg(differingExactly.left())
                          .arg(differingExactly.top())
                          .arg(differingExactly.right())
                          .arg(differingExactly.bottom());
            result.message = QStringLiteral("%1: %2 % of the pixels differ (at most %3 %)%4; "
                                            "saved %1-actual.png and %1-difference.png in %5")
                                 .arg(name)
                                 .arg(share * 100.0, 0, 'f', 3)
                                 .arg(maxDifferingShare * 100.0)
                                 .arg(exactly, QDir::currentPath());
        }
    }
    if (!result.matches && result.message.startsWith(QLatin1String("no reference")))
        picture.save(name + QStringLiteral("-actual.png"));
    return result;
}

inline Result compare(const QImage &actual, const QString &referenceDir, const QString &name,
                      int tolerance = 8, double maxDifferingShare = 0.005)
{
    return compare(actual, referenceDir, name, QList<QRect>(), tolerance, maxDifferingShare);
}

// Where the colours of two pictures differ at all (-1 pixels: their sizes
// differ).
struct Difference
{
    int pixels = 0;
    QRect area;
};

inline Difference exactDifference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = -1;
        return d;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            // The colour; a picture converted from one with alpha may keep
            // its alpha byte.
            if ((p[column] ^ q[column]) & RGB_MASK) {
                ++d.pixels;
                d.area |= QRect(column, row, 1, 1);
            }
        }
    }
    return d;
}

} // namespace PictureCompare

#endif
