#include "menus/HighscoreScreen.h"

#include "client/GameResult.h"
#include "menus/EntryRects.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

HighscoreScreen::HighscoreScreen(MenuFrame &frame, QObject *parent) : MenuScreen(frame, parent) {}

void HighscoreScreen::loadHighscore()
{
    tables.load(highscoreFile);
}

void HighscoreScreen::setPage(int page)
{
    highscorePage = std::clamp(page, 1, HighscoreTable::pageCount);
}

QString HighscoreScreen::pageLabel(int page)
{
    return OverlayText::tr("%n Player(s)", "", page);
}

int HighscoreScreen::previousPage(int page)
{
    return page <= 1 ? HighscoreTable::pageCount : page - 1;
}

int HighscoreScreen::nextPage(int page)
{
    return page >= HighscoreTable::pageCount ? 1 : page + 1;
}

void HighscoreScreen::turnPage(int page)
{
    // The page labels change width: the screen registers its entries anew.
    frame.entryRects().clear();
    setPage(page);
}

bool HighscoreScreen::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
        turnPage(previousPage(highscorePage));
        return true;
    case Qt::Key_Right:
    case Qt::Key_D:
        turnPage(nextPage(highscorePage));
        return true;
    default:
        return MenuScreen::keyPressed(key);
    }
}

void HighscoreScreen::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        frame.setNextGuiState(true);
        break;
    case 1:
        turnPage(previousPage(highscorePage));
        break;
    case 2:
        turnPage(nextPage(highscorePage));
        break;
    default:
        break;
    }
}

bool HighscoreScreen::escape()
{
    activate(0, false);
    return true;
}

void HighscoreScreen::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    EntryRects &rects = frame.entryRects();
    const bool registering = rects.isEmpty();
    const bool dimmed = frame.topState() != GuiHighscore;
    const int current = frame.currentEntry();
    const double s = style.scale;
    const int W = size.width();
    const int H = size.height();

    const QColor &plain = dimmed ? Palette::dimmed : Palette::tableText;
    const QColor &empty = dimmed ? Palette::dimmed : Palette::emptyRow;
    auto entryColour = [&](int entry) -> const QColor & {
        if (dimmed)
            return Palette::dimmed;
        return current == entry ? Palette::entryCurrent : Palette::entryNormal;
    };

    overlay.drawTitle(OverlayText::tr("Highscore"), dimmed);

    const int w = int(570 * s);
    const int h = int(195 * s);
    const int x = (W - w) / 2;
    const int y = (H - h) / 2;
    // Over a lobby or a game the head-up display lies beneath the menu
    // background, its player panel right behind the rows: the panel is
    // backed there, so that none of it shows between them. Over the main
    // menu only the darkened room lies beneath.
    const GuiState base = frame.baseState();
    if (base == GuiLobby || base == GuiGame) {
        QPainterPath backing;
        backing.addRoundedRect(QRectF(x, y, w, h), 5.0, 5.0);
        painter.fillPath(backing, Palette::tableBacking);
    }
    overlay.drawBox(x, y, w, h, true, dimmed);

    painter.setFont(style.fontTable);
    const QFontMetrics metrics = painter.fontMetrics();
    auto text = [&](const QColor &colour, const QString &t, int tx, int ty, Qt::Alignment a) {
        return overlay.drawText(metrics, colour, t, tx, ty, a, Qt::TextWordWrap, true, 0);
    };
    // A cell right-aligned at right, condensed where it is wider than the
    // room left of it: clear of the column or panel line at line.
    auto cell = [&](const QString &t, int right, int line, int ty) {
        const QFont font = Overlay::condensedFont(style.fontTable, t, right - line - 1);
        painter.setFont(font);
        overlay.drawText(QFontMetrics(font), plain, t, right, ty, Qt::AlignRight,
                         Qt::TextWordWrap, true, 0);
        painter.setFont(style.fontTable);
    };
    auto number = [&](int value, int right, int line, int ty) {
        cell(QString::number(value), right, line, ty);
    };

    // Page labels.
    const int p = highscorePage;
    const QRect previous = text(entryColour(1), QStringLiteral("< ") + pageLabel(previousPage(p)),
                                x + 5, y + 5, Qt::AlignLeft);
    text(plain, pageLabel(p), x + w / 2, y + 5, Qt::AlignCenter);
    const QRect next = text(entryColour(2), pageLabel(nextPage(p)) + QStringLiteral(" >"),
                            x + w - 5, y + 5, Qt::AlignRight);
    if (registering) {
        rects.add(previous, 1);
        rects.add(next, 2);
    }

    // Ten rows from the highest score down.
    const QList<GameResult *> &entries = tables.table(p);
    for (int i = 1; i <= 10; ++i) {
        const int r = int(s * (45 + 15 * (i - 1)) + y);
        painter.setPen(plain);
        painter.drawLine(int(x + 3 * s), int(r - s), int(x + w - 3 * s), int(r - s));
        // "10" is wider than the room left of the ranks' right edge.
        number(i, int(x + 12 * s), x, r);
        if (i <= entries.size()) {
            GameResult *entry = entries.at(i - 1);
            number(entry->getScore(), int(x + 47 * s), int(x + 15 * s), r);
            number(entry->getLines(), int(x + 77 * s), int(x + 50 * s), r);
            // Play times of 100 hours and more (up to six digits) are wider
            // than their column.
            cell(entry->getPlaytime(), int(x + 129 * s), int(x + 80 * s), r);
            // The dates of many locales are wider than their column: drawn
            // condensed, as the head-up display's values, and cut only past
            // the narrowest. Four long names are cut at their column's end.
            overlay.drawFitted(overlay.fit(style.fontTable, entry->dateText(), int(97 * s)), plain,
                               int(x + 232 * s), r, Qt::AlignRight);
            text(plain, metrics.elidedText(entry->playersText(), Qt::ElideRight, w - int(253 * s)),
                 int(x + 250 * s), r, Qt::AlignLeft);
        } else {
            text(empty, QStringLiteral("..."), int(x + 47 * s), r, Qt::AlignRight);
        }
    }

    // Column separators and headings.
    painter.setPen(plain);
    const int top = int(y + 30 * s);
    const int bottom = int(y + h - 3 * s);
    for (const double column : {15.0, 50.0, 80.0, 132.0, 235.0}) {
        const int cx = int(x + column * s);
        painter.drawLine(cx, top, cx, bottom);
    }
    text(plain, OverlayText::tr("Pts."), int(x + (15 + 17) * s), top, Qt::AlignCenter);
    text(plain, OverlayText::tr("Lns."), int(x + (50 + 15) * s), top, Qt::AlignCenter);
    text(plain, OverlayText::tr("Playtime"), int(x + (80 + 26) * s), top, Qt::AlignCenter);
    text(plain, OverlayText::tr("Date"), int(x + (132 + 51) * s), top, Qt::AlignCenter);
    text(plain, OverlayText::tr("Player(s)", "", p), int(x + (235 * s + w) * 0.5), top,
         Qt::AlignCenter);

    // Back.
    painter.setFont(style.fontMenu);
    const QRect back =
        overlay.drawText(painter.fontMetrics(), entryColour(0), OverlayText::tr("Back"), W / 2,
                         (H + h) / 2 + 25, Qt::AlignCenter, Qt::TextWordWrap, true, 0);
    if (registering)
        rects.add(back, 0);
}
