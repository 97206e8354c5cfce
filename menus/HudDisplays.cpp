#include "menus/HudDisplays.h"

#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "network/MessageContent.h"

#include <QPainter>

#include <algorithm>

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

QString HudDisplays::timeText(qint64 playedMs, const QString &finalText)
{
    // The server's own form, so the running clock and its final text agree.
    return finalText.isEmpty() ? MessageContent::writePlayTime(playedMs) : finalText;
}

void HudDisplays::paintScore(QPainter &painter, QSize size, int y, int score) const
{
    paintBox(painter, size, y, OverlayText::tr("Score"), QString::number(score));
}

void HudDisplays::paintTime(QPainter &painter, QSize size, int y, qint64 playedMs,
                            const QString &finalText) const
{
    paintBox(painter, size, y, OverlayText::tr("Time"), timeText(playedMs, finalText));
}

void HudDisplays::paintBox(QPainter &painter, QSize size, int y, const QString &label,
                           const QString &value) const
{
    const QRect box = boxRect(size, y);
    OverlayPainter overlay(painter, size, style);
    overlay.drawBox(box.x(), box.y(), box.width(), box.height(), false, false);
    // Label and value share the box's inside; with a wider font than the
    // box was laid out for, the value is condensed to stay clear of the
    // label (and a label wider than half the box to leave the value room).
    painter.setFont(style.fontHud);
    const int W = size.width();
    const int labelLeft = W - box.width();
    const int valueRight = W - 10;
    const int gap = std::max(1, style.scaled(5.0));
    const FittedText labelText =
        overlay.fit(style.fontHud, label + QLatin1Char(':'), (valueRight - labelLeft) / 2);
    const int labelRight = labelLeft + labelText.width;
    overlay.drawFitted(labelText, Palette::outline, labelLeft, y + 3, Qt::AlignLeft);
    overlay.drawFitted(overlay.fit(style.fontHud, value, valueRight - gap - labelRight),
                       Palette::outline, valueRight, y + 3, Qt::AlignRight);
}
