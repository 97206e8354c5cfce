#ifndef BRIKWERK_MENUS_BANNER_H
#define BRIKWERK_MENUS_BANNER_H

#include "client/GuiState.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class OverlayStyle;
class QPainter;

// The one large centred text of the overlay: the last of the banner
// messages, under the countdown while one runs. On the message screen and
// over the game it stands in the middle; over the lobby 25 px below the
// player panel.
class Banner
{
public:
    explicit Banner(const OverlayStyle &style);

    // The countdown, a blank line and the last message; the countdown alone
    // when that message is empty; nothing without messages.
    static QString text(const QStringList &messages, const QString &countdown);

    // inGame: drawn over the lobby or the game (base state), else on the
    // message screen. rows: the player places, which set the lobby's panel height.
    void paint(QPainter &painter, QSize size, const QString &text, bool inGame, GuiState base,
               int rows) const;
    // Where the text goes.
    QRect textRect(QSize size, const QString &text, bool inGame, GuiState base, int rows) const;

private:
    const OverlayStyle &style;
};

#endif
