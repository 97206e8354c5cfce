#ifndef BRIKWERK_MENUS_PLAYERPANEL_H
#define BRIKWERK_MENUS_PLAYERPANEL_H

#include "client/GuiState.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class EntryRects;
class GamePlayer;
class OverlayStyle;
class QPainter;

// What the player panel shows of one frame.
struct PlayerPanelView
{
    // The players in key order (connection id x 10 + local player), so that a
    // splitscreen client's two players are neighbours.
    QList<const GamePlayer *> entries;
    // Rows: the player places of the game.
    int rows = 4;
    int ownId = -1;
    bool host = false;
    bool splitscreen = false;
    // The current kick mark while the lobby or the game is on top.
    int currentEntry = 0;
    GuiState top = GuiLobby;
};

// The head-up display's list of the players of the game: name, colour,
// status and ping per place. Compact in the game's top-left corner; in the
// lobby, and in the game while Tab is held, the full panel in the middle,
// for the host with a "[X]" kick mark per other connection. The marks are
// entries: registered as hit rectangles (mark k is the k-th other connection
// in key order) once after each emptying of the table, while the lobby or
// the game is on top.
class PlayerPanel
{
public:
    explicit PlayerPanel(const OverlayStyle &style);

    void paint(QPainter &painter, QSize size, const PlayerPanelView &view, bool full,
               EntryRects &rects) const;

    // The kick column: the full panel of a host whose game admits players of
    // other connections.
    static bool hasKickColumn(bool full, bool host, int rows, bool splitscreen);
    // The panel's rectangle.
    QRect panelRect(QSize size, int rows, bool full, bool kickColumn) const;
    // The word and pen of a status; no word for 0 and unknown values.
    static QString statusWord(int status);
    static QColor statusPen(int status);

private:
    const OverlayStyle &style;
};

#endif
