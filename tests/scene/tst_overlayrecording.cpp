// The overlay's record and the damage between two records: painted into
// pictures, two overlays differ only inside the damage their records give,
// and a small change gives a small damage.

#include "scene/OverlayRecording.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <functional>

namespace {

using Paint = std::function<void(QPainter &)>;

const QSize pictureSize(320, 240);

QImage picture(const Paint &paint)
{
    QImage image(pictureSize, QImage::Format_RGB32);
    image.fill(QColor(127, 127, 127));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paint(painter);
    return image;
}

OverlayRecord record(const Paint &paint)
{
    const QImage model(pictureSize, QImage::Format_RGB32);
    OverlayRecorder recorder(model);
    QPainter painter(&recorder);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paint(painter);
    painter.end();
    return recorder.take();
}

QFont font(int pixels, bool italic = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(true);
    f.setItalic(italic);
    return f;
}

// A screen of the game's kind: the darkening, a title, a framed box and a
// text field with its cursor.
Paint screen(int cursorAlpha = 255, const QString &field = QStringLiteral("Brik"),
             int fieldX = 40)
{
    return [=](QPainter &p) {
        p.fillRect(QRect(QPoint(0, 0), pictureSize), QColor(0, 0, 0, 150));
        p.setFont(font(24));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 10, 320, 40), Qt::AlignCenter, QStringLiteral("Host game"));
        QPainterPath box;
        box.addRoundedRect(QRectF(20, 60, 280, 120), 5, 5);
        p.fillPath(box, QColor(0, 0, 0, 190));
        p.setFont(font(14));
        p.drawText(fieldX, 100, field);
        QColor cursor(Qt::yellow);
        cursor.setAlpha(cursorAlpha);
        p.setPen(QPen(cursor, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(fieldX + 60, 85, fieldX + 60, 105);
    };
}

struct Case
{
    Paint before;
    Paint after;
    int maxArea; // the damage's largest bounding area; -1 for any
};

} // namespace

Q_DECLARE_METATYPE(Paint)

class TestOverlayRecording : public QObject
{
    Q_OBJECT

private slots:
    void damageHoldsEveryChangedPixel_data()
    {
        QTest::addColumn<Paint>("before");
        QTest::addColumn<Paint>("after");
        QTest::addColumn<int>("maxArea");

        QTest::newRow("the same") << screen() << screen() << 0;
        QTest::newRow("the cursor fades") << screen(255) << screen(90) << 20 * 40;
        QTest::newRow("a letter typed") << screen(255, "Brik") << screen(255, "Brikw") << 320 * 60;
        QTest::newRow("the field moves") << screen(255, "Brik", 40) << screen(255, "Brik", 70) << -1;
        QTest::newRow("a call more at the start")
            << screen() << Paint([](QPainter &p) {
                   p.fillRect(QRect(5, 5, 10, 10), Qt::red);
                   screen()(p);
               })
            << -1;
        QTest::newRow("the last call goes")
            << screen() << Paint([](QPainter &p) {
                   p.fillRect(QRect(QPoint(0, 0), pictureSize), QColor(0, 0, 0, 150));
               })
            << -1;
        // The busy sign: a ring and squares turned about its centre.
        const auto busy = [](qreal degrees) {
            return Paint([degrees](QPainter &p) {
                p.translate(160, 120);
                p.rotate(degrees);
                p.setPen(QPen(Qt::white, 2));
                p.drawEllipse(QRectF(-20, -20, 40, 40));
                p.drawRect(QRect(-5, -10, 10, 10));
                p.drawRect(QRect(-15, 0, 10, 10));
            });
        };
        QTest::newRow("the busy sign turns") << busy(0) << busy(33) << 70 * 70;
        // A mitred corner reaches far beyond its points.
        const auto mitre = [](int width) {
            return Paint([width](QPainter &p) {
                QPen pen(Qt::white, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                pen.setMiterLimit(4);
                p.setPen(pen);
                p.drawPolyline(QPolygon({QPoint(100, 200), QPoint(160, 100), QPoint(220, 200)}));
            });
        };
        QTest::newRow("a thick mitre") << mitre(4) << mitre(12) << -1;
        // Italic glyphs stand out of their advance.
        const auto italic = [](const QString &text) {
            return Paint([text](QPainter &p) {
                p.setFont(font(40, true));
                p.setPen(Qt::white);
                p.drawText(20, 100, text);
            });
        };
        QTest::newRow("italic text") << italic("fff") << italic("ffj") << -1;
        QTest::newRow("another font") << Paint([](QPainter &p) {
            p.setFont(font(14));
            p.drawText(20, 100, "Ping");
        }) << Paint([](QPainter &p) {
            p.setFont(font(15));
            p.drawText(20, 100, "Ping");
        }) << 80 * 40;
        QTest::newRow("a clip") << Paint([](QPainter &p) {
            p.fillRect(QRect(0, 0, 320, 240), Qt::blue);
        }) << Paint([](QPainter &p) {
            p.setClipRect(QRect(10, 10, 50, 50));
            p.fillRect(QRect(0, 0, 320, 240), Qt::blue);
        }) << -1;
        QTest::newRow("the darkening") << Paint([](QPainter &p) {
            p.fillRect(QRect(0, 0, 320, 240), QColor(0, 0, 0, 150));
        }) << Paint([](QPainter &p) {
            p.fillRect(QRect(0, 0, 320, 240), QColor(0, 0, 0, 170));
        }) << -1;
    }
    void damageHoldsEveryChangedPixel()
    {
        QFETCH(Paint, before);
        QFETCH(Paint, after);
        QFETCH(int, maxArea);
        const QRegion damage = overlayDamage(record(before), record(after));
        const QImage a = picture(before);
        const QImage b = picture(after);
        int changed = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == b.pixel(x, y))
                    continue;
                ++changed;
                QVERIFY2(damage.contains(QPoint(x, y)),
                         qPrintable(QStringLiteral("pixel %1,%2 changed outside the damage (%3 "
                                                   "rectangles, within %4,%5 %6x%7)")
                                        .arg(x)
                                        .arg(y)
                                        .arg(damage.rectCount())
                                        .arg(damage.boundingRect().x())
                                        .arg(damage.boundingRect().y())
                                        .arg(damage.boundingRect().width())
                                        .arg(damage.boundingRect().height())));
            }
        }
        if (maxArea == 0) {
            QVERIFY(damage.isEmpty());
            return;
        }
        // Every case changes something that shows.
        QVERIFY(changed > 0);
        if (maxArea > 0) {
            const QRect bounds = damage.boundingRect();
            QVERIFY2(bounds.width() * bounds.height() <= maxArea,
                     qPrintable(QStringLiteral("damage %1x%2").arg(bounds.width()).arg(bounds.height())));
        }
    }

    // The record is the same for the same calls, and measures texts like the
    // device it stands for.
    void recordsLikeItsModel()
    {
        const Paint paint = screen();
        QCOMPARE(record(paint).size(), record(paint).size());
        const OverlayRecord one = record(paint);
        const OverlayRecord two = record(paint);
        for (int i = 0; i < one.size(); ++i)
            QCOMPARE(one.at(i).key, two.at(i).key);

        QImage model(pictureSize, QImage::Format_RGB32);
        model.setDotsPerMeterX(5000);
        model.setDotsPerMeterY(5000);
        OverlayRecorder recorder(model);
        QCOMPARE(recorder.width(), 320);
        QCOMPARE(recorder.height(), 240);
        QCOMPARE(recorder.logicalDpiY(), model.logicalDpiY());
        QFont points(QStringLiteral("DejaVu Sans"));
        points.setPointSize(12);
        QCOMPARE(QFontMetrics(points, &recorder).height(), QFontMetrics(points, &model).height());
    }
};

QTEST_MAIN(TestOverlayRecording)
#include "tst_overlayrecording.moc"
