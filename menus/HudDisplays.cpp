#include "menus/HudDisplays.h"

#include "menus/Overlay.h"
#include "menus/Palette.h"

#include <QPainter>

namespace {

constexpr int margin = 5;

} // namespace

HudDisplays::HudDisplays(const OverlayStyle &style) : style(style) {}

void HudDisplays::paintFps(QPainter &painter, QSize size, int fps) const
{
    painter.setFont(style.fontFPS);
    OverlayPainter(painter, size, style)
        .drawText(painter.fontMetrics(), Palette::fpsText,
                  QString::number(fps) + QLatin1Char(' ') + OverlayText::tr("FPS"),
                  size.width() / 2, margin, Qt::AlignCenter, Qt::TextWordWrap, true, 0);
}

QRect HudDisplays::boxRect(QSize size, int y) const
{
    const int width = int(108.0f * style.scale + 10.0f);
    return QRect(size.width() - margin - width, y, width, style.scaled(22.0));
}

QString HudDisplays::timeText(QTime time, const QString &finalText)
{
    return finalText.isEmpty() ? time.toString(QStringLiteral("hh:mm:ss")) : finalText;
}

void HudDisplays::paintScore(QPainter &painter, QSize size, int y, int score) const
{
    paintBox(painter, size, y, OverlayText::tr("Score"), QString::number(score));
}

void HudDisplays::paintTime(QPainter &painter, QSize size, int y, QTime time,
                            const QString &finalText) const
{
    paintBox(painter, size, y, OverlayText::tr("Time"), timeText(time, finalText));
}

void HudDisplays::paintBox(QPainter &painter, QSize size, int y, const QString &label,
                           const QString &value) const
{
    const QRect box = boxRect(size, y);
    OverlayPainter overlay(painter, size, style);
    overlay.drawBox(box.x(), box.y(), box.width(), box.height(), false, false);
    painter.setFont(style.fontHud);
    const QFontMetrics metrics = painter.fontMetrics();
    const int W = size.width();
    overlay.drawText(metrics, Palette::outline, label + QLatin1Char(':'), W - box.width(), y + 3,
                     Qt::AlignLeft, Qt::TextWordWrap, true, 0);
    overlay.drawText(metrics, Palette::outline, value, W - 10, y + 3, Qt::AlignRight,
                     Qt::TextWordWrap, true, 0);
}
