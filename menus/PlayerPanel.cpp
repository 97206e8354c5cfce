/*
 * Paints the player panel. It draws a box sized from the number of places, a header of fitted
 * column titles above a separator, and then one row per place with the name, the colour (full
 * panel only), the status and the ping. A host's full panel also gets a "[X]" mark for each other
 * connection. Every column position comes from the panel rectangle and the style's scale, so
 * panelRect and paint have to agree. Mark rectangles go into the caller's EntryRects only while it
 * is empty, so the caller decides when they are registered again by clearing it.
 */
#include "menus/PlayerPanel.h"

#include "menus/EntryRects.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int margin = 5;

// Marks are highlighted and registered only while one of these two states is on top.
bool isOnTop(GuiState top)
{
    return top == GuiLobby || top == GuiGame;
}

// A colour of the table, white for a player whose colour the list did not name.
QColor nameColour(int color)
{
    // Any colour outside the player range, including -1, is drawn in white.
    return color >= 0 && color < playerColorCount ? Palette::sharedColor(color) : Palette::outline;
}

} // namespace

PlayerPanel::PlayerPanel(const OverlayStyle &style) : style(style) {}

bool PlayerPanel::hasKickColumn(bool full, bool host, int rows, bool splitscreen)
{
    // A full host panel with three or more places always has the column; with two places it has
    // one only outside splitscreen.
    return full && host && (rows > 2 || (rows == 2 && !splitscreen));
}

QRect PlayerPanel::panelRect(QSize size, int rows, bool full, bool kickColumn) const
{
    // The height grows 22 reference units per place: four places give 22 x 4 + 34 = 122 units,
    // times the scale.
    const int height = style.scaled(22.0 * rows + 34.0);
    // The compact panel sits at the top-left margin and is always 230 units wide, whatever the
    // kick column says.
    if (!full)
        return QRect(margin, margin, style.scaled(230.0), height);
    // The kick column adds 40 units, the same 40 that paint takes off the ping anchor.
    const int width = style.scaled(kickColumn ? 370.0 : 330.0);
    // The full panel is centred, and integer division truncates odd remainders.
    return QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
}

QString PlayerPanel::statusWord(int status)
{
    switch (status) {
    case GamePlayer::Connecting:
        return OverlayText::tr("Connecting");
    case GamePlayer::Connected:
        return OverlayText::tr("Waiting");
    case GamePlayer::Ready:
        return OverlayText::tr("Ready");
    case GamePlayer::Playing:
        return OverlayText::tr("Playing");
    case GamePlayer::Spectating:
        return OverlayText::tr("Spectating");
    case GamePlayer::Paused:
        return OverlayText::tr("Pausing");
    default:
        return QString();
    }
}

QColor PlayerPanel::statusPen(int status)
{
    switch (status) {
    case GamePlayer::Connecting:
        return Palette::outline;
    case GamePlayer::Connected:
        return Palette::playerListYellow;
    default:
        return Palette::playerListGreen;
    }
}

void PlayerPanel::paint(QPainter &painter, QSize size, const PlayerPanelView &view, bool full,
                        EntryRects &rects) const
{
    const float s = style.scale;
    const bool kick = hasKickColumn(full, view.host, view.rows, view.splitscreen);
    const QRect panel = panelRect(size, view.rows, full, kick);
    const int X = panel.x();
    const int Y = panel.y();
    const int P = panel.width();

    OverlayPainter overlay(painter, size, style);
    overlay.drawBox(X, Y, P, panel.height(), false, false);
    const QFont &font = style.fontHud;
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const auto text = [&](const QColor &pen, const QString &t, int x, int y, Qt::Alignment a) {
        return overlay.drawText(metrics, pen, t, x, y, a, Qt::TextWordWrap, true, 0);
    };
    const QString colon = QStringLiteral(":");

    // The columns were measured for a narrower font than most systems draw
    // with: a colour, status or ping wider than its column is condensed into
    // it, a gap before the next one. Names are cut there instead.
    const int nameRoom = style.scaled(125.0) - 2 * margin;
    // The gap is at least one pixel, so columns stay apart even at tiny scales.
    const int gap = std::max(1, style.scaled(5.0));
    // This stays a float so that later offsets are added before truncation.
    const float colourLeft = float(X) + 125.0f * s;
    // The colour column ends one gap short of 220 units, where the full panel's status column
    // begins.
    const int colourEnd = X + style.scaled(220.0) - gap;
    // The compact panel has no colour column, so the status begins where the colour would.
    const int statusLeft = X + style.scaled(full ? 220.0 : 125.0);
    // With the kick column the ping's right edge moves left by 40 units plus 5 px to make room for
    // the mark. At scale 1 with P = 370 it is X + 325.
    const int pingRight = kick ? int(float(X + P) - 40.0f * s - 5.0f) : X + P - margin;
    // The ping takes up to half of what lies between the status column and
    // its anchor, the status the rest.
    const int pingRoom = (pingRight - statusLeft) / 2;
    // The status room depends on how wide the ping actually came out, so a short ping leaves the
    // status more room.
    const auto statusRoom = [&](const FittedText &ping) {
        return pingRight - ping.width - gap - statusLeft;
    };

    // Header and separator.
    const int headerTop = Y + margin;
    overlay.drawFitted(overlay.fit(font, OverlayText::tr("Name") + colon, nameRoom),
                       Palette::outline, X + margin, headerTop, Qt::AlignLeft);
    if (full)
        overlay.drawFitted(overlay.fit(font, OverlayText::tr("Color") + colon,
                                       colourEnd - X - style.scaled(125.0)),
                           Palette::outline, X + style.scaled(125.0), headerTop, Qt::AlignLeft);
    // The ping header is fitted first because the status header's room depends on its width.
    const FittedText pingHeader = overlay.fit(font, OverlayText::tr("Ping") + colon, pingRoom);
    overlay.drawFitted(overlay.fit(font, OverlayText::tr("Status") + colon, statusRoom(pingHeader)),
                       Palette::outline, statusLeft, headerTop, Qt::AlignLeft);
    overlay.drawFitted(pingHeader, Palette::outline, pingRight, headerTop, Qt::AlignRight);
    painter.setPen(Palette::outline);
    // The separator at 30 units lies just above the first row, which starts at 35.
    const int separator = Y + style.scaled(30.0);
    painter.drawLine(X, separator, X + P, separator);

    // The marks are registered once after each emptying of the table, and
    // only while the lobby or the game is on top (not under a menu).
    const bool onTop = isOnTop(view.top);
    // This is decided once before the loop, so a paint registers either all of its marks or none
    // of them.
    const bool registering = kick && rects.isEmpty() && onTop;
    int mark = 0;
    int lastMarked = -1;

    // Places beyond the listed players show "..." instead.
    const int shown = std::min<int>(view.rows, int(view.entries.size()));
    for (int i = 0; i < view.rows; ++i) {
        const int rowTop = Y + style.scaled(22.0 * i + 35.0);
        if (i >= shown) {
            text(Palette::outline, QStringLiteral("..."), X + margin, rowTop, Qt::AlignLeft);
            continue;
        }
        const GamePlayer &player = *view.entries.at(i);
        const bool own = player.connId == view.ownId;
        // The own row gets a 19-unit band inside its 22-unit pitch.
        if (own)
            painter.fillRect(QRectF(X, rowTop, P, 19.0 * s), Palette::panelFill);
        // Up to a margin before the next column: the colour, or the status.
        text(nameColour(player.color), metrics.elidedText(player.name, Qt::ElideRight, nameRoom),
             X + margin, rowTop, Qt::AlignLeft);

        if (full) {
            // The own player still waiting chooses its colour: "<" and ">" frame it.
            const bool choosing = own && player.status == GamePlayer::Connected;
            int offset = 0;
            int room = colourEnd - int(colourLeft);
            if (choosing) {
                const QRect left = text(Palette::outline, QStringLiteral("<"), int(colourLeft),
                                        rowTop, Qt::AlignLeft);
                // The colour word starts 5 units after the "<".
                offset = int(5.0f * s + float(left.width()));
                // The room loses the offset, another 5 units, and the width of ">". The ">" is
                // fitted to the whole widget width, so it is measured uncondensed.
                room = int(float(colourEnd) - colourLeft - float(offset) - 5.0f * s) -
                       overlay.fit(font, QStringLiteral(">"), size.width()).width;
            }
            // An automatic colour is named through index -1 (shown as "Auto") and drawn in white.
            const QColor &pen = player.autoColor ? Palette::outline : nameColour(player.color);
            const QRect word = overlay.drawFitted(
                overlay.fit(font, Overlay::colorName(player.autoColor ? -1 : player.color), room),
                pen, int(colourLeft + float(offset)), rowTop, Qt::AlignLeft);
            if (choosing)
                text(Palette::outline, QStringLiteral(">"),
                     int(colourLeft + float(int(5.0f * s + float(word.width() + offset)))), rowTop,
                     Qt::AlignLeft);
        }
        const FittedText ping = overlay.fit(font, QString::number(player.ping), pingRoom);
        const QString status = statusWord(player.status);
        // An unknown status draws no word, but the ping is still drawn.
        if (!status.isEmpty())
            overlay.drawFitted(overlay.fit(font, status, statusRoom(ping)),
                               statusPen(player.status), statusLeft, rowTop, Qt::AlignLeft);
        overlay.drawFitted(ping, Palette::outline, pingRight, rowTop, Qt::AlignRight);

        // No mark for the own connection, or for the second row of a connection already marked;
        // entries in key order put those rows next to each other.
        if (!kick || own || player.connId == lastMarked)
            continue;
        // One mark per connection, between the two rows of a splitscreen client.
        int markTop = rowTop;
        const GamePlayer *next = view.entries.value(i + 1);
        if (next && next->connId == player.connId)
            markTop = int(float(rowTop) + 11.0f * s);
        const QColor &pen =
            mark == view.currentEntry && onTop ? Palette::entryCurrent : Palette::entryNormal;
        const QRect rect =
            text(pen, QStringLiteral("[X]"), X + P - margin, markTop, Qt::AlignRight);
        // The entry number is the mark's count among the marked connections, which is the number
        // MenuScreen hands to activate.
        if (registering)
            rects.add(rect, mark);
        lastMarked = player.connId;
        // The counter rises only for marked connections, so mark numbers have no gaps where the
        // own rows or second rows were skipped.
        ++mark;
    }
}
