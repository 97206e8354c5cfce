/*
 * Builds the banner text from the messages and countdown, then measures it with the banner font
 * wrapped 20 px narrower than the window. It is centred horizontally and placed vertically either
 * in the middle or below the lobby panel.
 */
#include "menus/Banner.h"

#include "menus/OverlayStyle.h"
#include "menus/Palette.h"

#include <QPainter>

namespace {

// The same flags are used to measure and to draw, so the rectangle fits the drawn text.
constexpr int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

Banner::Banner(const OverlayStyle &style) : style(style) {}

QString Banner::text(const QStringList &messages, const QString &countdown)
{
    if (messages.isEmpty())
        return QString();
    const QString &last = messages.last();
    if (countdown.isEmpty())
        return last;
    return last.isEmpty() ? countdown : countdown + QStringLiteral("\n\n") + last;
}

QRect Banner::textRect(QSize size, const QString &text, bool inGame, GuiState base, int rows) const
{
    const int W = size.width();
    const int H = size.height();
    const QRect measured =
        QFontMetrics(style.fontBanner).boundingRect(QRect(0, 0, W - 20, H), flags, text);
    const int x = (W - measured.width()) / 2;
    // Over the lobby the top follows the panel height. Example: 4 rows, scale 1, H 600 gives
    // 22*4+34 = 122, then (122+600)*0.5 = 361, plus 25 = 386.
    const int y = inGame && base == GuiLobby
                      ? int(((22.0f * float(rows) + 34.0f) * style.scale + float(H)) * 0.5f + 25.0f)
                      : (H - measured.height()) / 2;
    return QRect(x, y, measured.width(), measured.height());
}

void Banner::paint(QPainter &painter, QSize size, const QString &text, bool inGame, GuiState base,
                   int rows) const
{
    if (text.isEmpty())
        return;
    painter.setFont(style.fontBanner);
    painter.setPen(Palette::bannerText);
    painter.drawText(textRect(size, text, inGame, base, rows), flags, text);
}
