// The overlay's record and the damage between two records: painted into
// pictures, two overlays differ only inside the damage their records give,
// and a small change gives a small damage; every pixel a call paints lies
// inside the reach recorded for it, whatever text a peer sends.

#include "menus/ChatOverlay.h"
#include "menus/OverlayStyle.h"
#include "scene/OverlayRecording.h"
#include "scene/TextInk.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <tuple>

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

// Pictures for the reach: wide enough for the longest line of the chat
// font at the scale of a 1280x1024 screen.
const QSize reachSize(1280, 400);

QString repeated(const QString &text, int times)
{
    QString all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

QString marks(char16_t mark, int count)
{
    return QString(count, QChar(mark));
}

// The chat line of a peer that stacks marks above and below its letters.
QString stackedChatLine()
{
    return QStringLiteral("a") + marks(0x301, 30) + QStringLiteral("b") + marks(0x316, 30) +
           QStringLiteral(" c") + marks(0x300, 20);
}

// A text drawn the way the overlay draws a line of it: left aligned at a
// point, its bottom on the line, or wrapped anywhere in a column.
Paint text(const QFont &font, const QString &line, QPointF at = QPointF(300, 250))
{
    return [=](QPainter &p) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(at, line);
    };
}

Paint wrapped(const QFont &font, const QString &line, const QRect &column)
{
    return [=](QPainter &p) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(column, Qt::AlignLeft | Qt::TextWrapAnywhere | Qt::TextDontClip, line);
    };
}

Paint transformed(const QTransform &transform, const Paint &paint)
{
    return [=](QPainter &p) {
        p.setTransform(transform);
        paint(p);
    };
}

QFont family(const QString &name, int pixels, bool bold, bool italic)
{
    QFont f(name);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Rows of the text runs numbered first to first + count - 1, each three
// letters of Latin, Cyrillic or Greek in turn, as a peer's chat line can
// hold them: every run a text of its own, no two alike.
Paint scriptRuns(int first, int count)
{
    return [=](QPainter &p) {
        static constexpr char16_t alphabets[3] = {u'a', u'\u0430', u'\u03b1'};
        p.setFont(font(12));
        QString row;
        for (int k = first; k < first + count; ++k) {
            const int n = k / 3;
            for (const int letter : {n % 24, n / 24 % 24, n / 576 % 24})
                row += QChar(alphabets[k % 3] + letter);
            if (row.size() >= 120 || k + 1 == first + count) {
                p.drawText(QPointF(0, 20), row);
                row.clear();
            }
        }
    };
}

// Pixels painted on a transparent picture outside a region.
struct Outside
{
    int pixels = 0;
    QPoint first;
};

Outside litOutside(const QImage &image, const QRegion &region)
{
    Outside outside;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0 && !region.contains(QPoint(x, y))) {
                if (outside.pixels++ == 0)
                    outside.first = QPoint(x, y);
            }
        }
    }
    return outside;
}

} // namespace

Q_DECLARE_METATYPE(Paint)

class TestOverlayRecording : public QObject
{
    Q_OBJECT

    // One measure of the texts for every case, as the frames have: a case
    // must not get the reach measured for another's text or font.
    TextInkCache texts;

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

    // Every pixel that a call paints lies inside the reach recorded for it:
    // outside, a frame that keeps the last one's pixels would keep pixels
    // of a call that is gone or moved. Texts are the hostile part (a peer's
    // chat line and names keep combining marks, any script); pens,
    // antialiased shapes, scaled images and turned or scaled painters have
    // estimated reaches too. Each case is one call or one line of calls
    // that do not cover each other's ink.
    void reachHoldsEveryPaintedPixel_data()
    {
        QTest::addColumn<Paint>("paint");

        OverlayStyle style;
        style.resize(1280, 1024);
        const QFont chat = style.fontChat;
        const std::pair<const char *, QFont> overlayFonts[] = {
            {"fps", style.fontFPS},
            {"menu large", style.fontMenuLarge},
            {"menu", style.fontMenu},
            {"title", style.fontTitle},
            {"banner", style.fontBanner},
            {"tiny", style.fontTiny},
            {"chat", style.fontChat},
            {"version", style.fontVersion},
            {"hud", style.fontHud},
            {"table", style.fontTable},
            {"table underlined", style.fontTableUnderline},
            {"table overlined", style.fontTableOverline},
            {"intro", style.fontIntro},
        };
        for (const auto &[name, font] : overlayFonts) {
            QTest::addRow("font %s, plain", name)
                << text(font, QStringLiteral("Brikwerk: fjord Qjy|_ W\u00c5\u00c9"));
            QTest::addRow("font %s, stacked marks", name) << text(font, stackedChatLine());
        }
        // DejaVu Sans has oblique and bold faces; DejaVu Math TeX Gyre has
        // neither, so its slant and weight are made up by the font engine.
        for (const char *name : {"DejaVu Sans", "DejaVu Serif", "DejaVu Math TeX Gyre"}) {
            for (const auto &[face, bold, italic] :
                 {std::tuple{"italic", false, true}, std::tuple{"bold", true, false},
                  std::tuple{"bold italic", true, true}}) {
                const QFont font = family(QString::fromLatin1(name), 40, bold, italic);
                QTest::addRow("%s %s", name, face)
                    << text(font, QStringLiteral("fff jjj W/ \u00c5g"));
                QTest::addRow("%s %s, stacked marks", name, face)
                    << text(font, QStringLiteral("f") + marks(0x301, 12) + QStringLiteral("j") +
                                      marks(0x323, 12));
            }
        }

        QTest::newRow("marks stacked above") << text(chat, QStringLiteral("a") + marks(0x301, 30));
        QTest::newRow("marks stacked below") << text(chat, QStringLiteral("b") + marks(0x323, 30));
        QTest::newRow("the issue's chat line") << text(chat, stackedChatLine());
        QTest::newRow("marks with no base")
            << text(chat, marks(0x301, 20) + QStringLiteral(" ") + marks(0x328, 20));
        QTest::newRow("marks of many kinds")
            << text(chat, QStringLiteral("Z") + repeated(QStringLiteral("\u0351\u0358\u0347\u0362"
                                                                        "\u0489\u20dd\u0336"),
                                                         8));
        QTest::newRow("Vietnamese capitals") << text(
            style.fontMenuLarge, QStringLiteral("\u1eb6\u1eaa\u1ed6\u1ec6\u1ef0 \u1ea4\u1ebe"));
        QTest::newRow("Vietnamese capitals, decomposed")
            << text(style.fontMenuLarge,
                    QStringLiteral("A\u0306\u0323E\u0302\u0303O\u031b\u0309U\u031b\u0323"));
        QTest::newRow("a Tibetan stack")
            << text(style.fontMenu, QStringLiteral("\u0f40\u0f90\u0fb5\u0fb2\u0f80\u0f74"
                                                   "\u0f67\u0fa8\u0fb3\u0fba\u0fbc\u0fbb"
                                                   "\u0f83\u0f7c"));
        QTest::newRow("wide script") << text(
            style.fontMenu, QStringLiteral("\u6f22\u5b57\u304b\u306a\uff37\uff37\uac00\ud7a3"));
        QTest::newRow("Hebrew with points")
            << text(style.fontMenuLarge, QStringLiteral("\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9"
                                                        "\u05dd \u05e2\u05d5\u05dc\u05dd"));
        QTest::newRow("Arabic with stacked marks")
            << text(style.fontMenuLarge, QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628") +
                                             marks(0x64e, 10) + QStringLiteral("\u062a") +
                                             marks(0x650, 10));
        QTest::newRow("right to left and back, with spaces") << text(
            style.fontMenu, QStringLiteral("ab \u05e9\u05dc\u05d5\u05dd  (1) \u0645\u0631 cd"));
        QTest::newRow("an override reversing marked Latin, wrapped") << wrapped(
            chat,
            QStringLiteral("[Bob] \u202e") +
                repeated(QStringLiteral("fj") + marks(0x301, 6) + QStringLiteral(" "), 20),
            QRect(320, 150, 630, 200));
        QTest::newRow("a chat line with tabs")
            << wrapped(chat,
                       QStringLiteral("[Bob] \t") + marks(0x301, 20) + QStringLiteral("\tx") +
                           marks(0x323, 20) + QStringLiteral("\t\t\u05e9") + marks(0x5b8, 9),
                       QRect(320, 150, 630, 200));
        QTest::newRow("a 200-character chat line, wrapped") << wrapped(
            chat, QStringLiteral("[Bob] ") + repeated(QStringLiteral("W\u0301\u0316j "), 40),
            QRect(320, 150, 630, 200));
        QTest::newRow("the chat list, a word wider than its column") << Paint([](QPainter &p) {
            OverlayStyle style;
            style.resize(reachSize.width(), reachSize.height());
            ChatList chat;
            chat.add(QStringLiteral("[Bob] ") + repeated(QStringLiteral("W"), 100), 0);
            chat.add(QStringLiteral("[Bob] ") + repeated(QStringLiteral("\u05e9"), 100), 0);
            chat.paint(p, reachSize, style, false, 0);
        });
        QTest::newRow("a 200-character chat line, one line")
            << text(style.fontVersion,
                    QStringLiteral("[Bob] ") + repeated(QStringLiteral("Wm\u0352 f"), 40),
                    QPointF(10, 250));
        QTest::newRow("the longest player name")
            << text(style.fontMenu, repeated(QStringLiteral("W"), 16));
        QTest::newRow("the longest player name of marks")
            << text(style.fontMenu, QStringLiteral("W") + marks(0x301, 15));
        QTest::newRow("the longest server name")
            << text(style.fontMenuLarge, repeated(QStringLiteral("\u1eaa"), 18), QPointF(10, 250));
        QFont condensed = style.fontTable;
        condensed.setStretch(40);
        QTest::newRow("condensed")
            << text(condensed, QStringLiteral("123456789") + marks(0x301, 9));

        // Turned and scaled painters.
        const Paint marked = text(style.fontChat, stackedChatLine(), QPointF(0, 0));
        QTest::newRow("text scaled")
            << transformed(QTransform::fromTranslate(400, 300).scale(3.7, 2.2), marked);
        QTest::newRow("text turned")
            << transformed(QTransform::fromTranslate(600, 200).rotate(33), marked);
        QTest::newRow("text turned upside down")
            << transformed(QTransform::fromTranslate(600, 100).rotate(180), marked);
        QTest::newRow("text sheared") << transformed(QTransform(1, 0, 0.8, 1, 500, 250), marked);
        QTest::newRow("italic text scaled down")
            << transformed(QTransform::fromTranslate(300, 200).scale(0.37, 0.41),
                           text(family("DejaVu Math TeX Gyre", 100, true, true),
                                QStringLiteral("fff") + marks(0x301, 8), QPointF(0, 0)));

        // Pens: wide, mitred, capped, cosmetic, under transforms.
        const auto stroke = [](QPen pen, const QTransform &transform) {
            return Paint([=](QPainter &p) {
                p.setTransform(transform);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF(
                    {QPointF(0, 0), QPointF(60, -50), QPointF(120, 0), QPointF(118, 60)}));
            });
        };
        const QTransform at = QTransform::fromTranslate(500, 200);
        for (const auto &[name, join, limit] :
             {std::tuple{"mitre", Qt::MiterJoin, 2.0},
              std::tuple{"long mitre", Qt::MiterJoin, 10.0},
              std::tuple{"SVG mitre", Qt::SvgMiterJoin, 10.0},
              std::tuple{"bevel", Qt::BevelJoin, 2.0}, std::tuple{"round", Qt::RoundJoin, 2.0}}) {
            for (const auto &[capName, cap] :
                 {std::pair{"flat", Qt::FlatCap}, std::pair{"square", Qt::SquareCap},
                  std::pair{"round", Qt::RoundCap}}) {
                QPen pen(Qt::black, 13.0, Qt::SolidLine, cap, join);
                pen.setMiterLimit(limit);
                QTest::addRow("pen, %s, %s cap", name, capName) << stroke(pen, at);
                QTest::addRow("pen, %s, %s cap, turned", name, capName)
                    << stroke(pen, QTransform(at).rotate(71));
                QTest::addRow("pen, %s, %s cap, sheared", name, capName)
                    << stroke(pen, QTransform(1, 0, 1.6, 1, 500, 200));
            }
        }
        // Squashed and sheared, a pen's width stretches along neither axis
        // as much as along a diagonal.
        QTest::newRow("wide pen, squashed and sheared") << Paint([](QPainter &p) {
            p.setTransform(QTransform(1, 0, 1, 0.1, 500, 200));
            p.setPen(QPen(Qt::black, 40.0, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(QPointF(0, 0), QPointF(100, 0));
        });
        QPen cosmetic(Qt::black, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        cosmetic.setCosmetic(true);
        QTest::newRow("cosmetic pen, scaled") << stroke(cosmetic, QTransform(at).scale(4, 0.5));
        QTest::newRow("hairline, scaled") << stroke(QPen(Qt::black, 0), QTransform(at).scale(3, 3));
        QTest::newRow("the pause sign's pen")
            << stroke(QPen(Qt::black, 6.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin), at);
        QTest::newRow("antialiased shapes") << Paint([](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(100.3, 100.6, 37.7, 51.1));
            QPainterPath path;
            path.addRoundedRect(QRectF(300.5, 80.25, 200.5, 100.5), 17, 17);
            path.cubicTo(QPointF(900, 50), QPointF(200, 390), QPointF(700.7, 300.3));
            p.drawPath(path);
            p.translate(1000, 200);
            p.rotate(17);
            p.drawRect(QRectF(-50.5, -30.5, 100.25, 60.75));
        });
        QImage image(7, 5, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        const QPixmap pixmap = QPixmap::fromImage(image);
        QTest::newRow("images scaled and turned, smooth") << Paint([=](QPainter &p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(50.3, 60.7, 157.3, 91.7), image);
            p.drawPixmap(QRectF(300.6, 20.2, 33.3, 250.9), pixmap, QRectF(1.5, 0.5, 4, 3));
            p.translate(700, 200);
            p.rotate(27);
            p.scale(9.3, 11.1);
            p.drawImage(QPointF(-3.5, -2.5), image);
            p.drawTiledPixmap(QRectF(5.2, 5.7, 20.3, 7.7), pixmap, QPointF(1.5, 2.5));
        });
    }
    void reachHoldsEveryPaintedPixel()
    {
        QFETCH(Paint, paint);
        QImage image(reachSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            paint(painter);
        }
        OverlayRecorder recorder(image, &texts);
        {
            QPainter painter(&recorder);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            paint(painter);
        }
        QRegion reach;
        for (const OverlayCommand &command : recorder.take())
            reach += command.reach;
        // Each case paints, and is measured: its reach is not the device.
        QVERIFY(litOutside(image, QRegion()).pixels > 0);
        QVERIFY(!(QRegion(QRect(QPoint(0, 0), reachSize)) - reach).isEmpty());
        const Outside outside = litOutside(image, reach);
        QVERIFY2(outside.pixels == 0,
                 qPrintable(QStringLiteral("%1 pixels painted outside the reach, the first at "
                                           "%2,%3; the reach lies within %4,%5 %6x%7")
                                .arg(outside.pixels)
                                .arg(outside.first.x())
                                .arg(outside.first.y())
                                .arg(reach.boundingRect().x())
                                .arg(reach.boundingRect().y())
                                .arg(reach.boundingRect().width())
                                .arg(reach.boundingRect().height())));
    }

    // Frames of more distinct text runs than the store of recent texts
    // keeps (a peer's chat lines of letters in alternating scripts make a
    // run of each letter): each text is laid out once while frames show
    // it, the same texts asked in the same order frame after frame. A frame
    // lays out its new texts alone; a flood past the ceiling keeps the
    // measures bounded and lays out again no more than the texts past it.
    void textsLaidOutOnceWhileShown()
    {
        const QImage model(reachSize, QImage::Format_RGB32);
        TextInkCache measures;
        const auto layoutsOf = [&](const Paint &paint) {
            const quint64 before = measures.layouts();
            measures.startFrame();
            OverlayRecorder recorder(model, &measures);
            QPainter painter(&recorder);
            paint(painter);
            painter.end();
            return measures.layouts() - before;
        };
        QCOMPARE(layoutsOf(scriptRuns(0, 2000)), 2000u);
        QCOMPARE(layoutsOf(scriptRuns(0, 2000)), 0u);
        QCOMPARE(layoutsOf(scriptRuns(0, 2000)), 0u);
        QCOMPARE(layoutsOf(scriptRuns(1000, 2000)), 1000u);
        QCOMPARE(layoutsOf(scriptRuns(1000, 2000)), 0u);

        const int past = 3000;
        const int flood = TextInkCache::frameCeiling + past;
        QCOMPARE(layoutsOf(scriptRuns(5000, flood)), quint64(flood));
        QVERIFY(layoutsOf(scriptRuns(5000, flood)) <= quint64(past));
        QVERIFY(measures.held() <= 2 * TextInkCache::frameCeiling + TextInkCache::recentCapacity);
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
