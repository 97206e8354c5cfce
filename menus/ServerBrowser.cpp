/*
 * Draws the join screen from the frame's server list and browser values, and turns keys and
 * activations into changes of those values. Each hit area is recorded with its entry number on a
 * paint that finds the rectangle set empty. The navigation helpers clampEntry, nextEntry and
 * previousEntry move the current entry past links to missing pages, past 8, and past headers while
 * probing runs. activate dispatches an entry: filters write the values and refilter, headers sort,
 * page links call turnPage, "Update" clears and asks for a new list, and rows start a join.
 */
#include "menus/ServerBrowser.h"

#include "menus/EntryRects.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "menus/ServerListModel.h"
#include "network/ConnectionInterface.h"
#include "network/ServerData.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Every listed server has been handed to a probe: the headers can be sorted by key.
bool probingDone(const ServerBrowserValues &model)
{
    return model.masterResult == int(MasterserverResult::ListExhausted);
}

// One step up from an entry the page offers.
int upFrom(int entry, int rows, const ServerBrowserValues &model)
{
    // Up from entry 0 (or a stale negative) wraps to the last row, firstRow - 1 + rows; with no
    // rows that is 12, the last header. Each later check falls through to the next: for example,
    // from 13 while probing on page 1 of 1, 12 becomes 7, then 6, then 5 ("Back").
    int e = entry <= 0 ? ServerBrowser::firstRow - 1 + rows : entry - 1;
    if (e >= 8 && e <= 12 && (e == 8 || !probingDone(model)))
        e = 7;
    if (e == 7 && model.serverPage >= model.serverPageCount)
        e = 6;
    if (e == 6 && model.serverPage <= 1)
        e = 5;
    return e;
}

} // namespace

bool ServerBrowser::splitscreenRoute() const
{
    return frame.secondState() == GuiSplitscreenMenu;
}

// Iterating toUcs4 handles a surrogate pair as one code point, so a character outside the basic
// plane is kept or replaced whole; a negative width is treated as zero.
QString ServerBrowser::cellText(const QString &text, const QFontMetrics &metrics, int width)
{
    // A server names itself: no line breaks, no direction overrides or other
    // invisible controls, and no wider than its column.
    QString shown;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isPrint(c))
            shown += QString::fromUcs4(&c, 1);
        else
            shown += QChar(QChar::ReplacementCharacter);
    }
    return metrics.elidedText(shown, Qt::ElideRight, std::max(0, width));
}

QString ServerBrowser::filterText(int filter, int value)
{
    // -1 reads "All" for every filter; for filters 0 and 1 any value other than 0 reads "No", and
    // for the version filter any other value reads "Same".
    if (value == -1)
        return OverlayText::tr("All");
    switch (filter) {
    case 0:
    case 1:
        return value == 0 ? OverlayText::tr("Yes") : OverlayText::tr("No");
    case 2:
        return OverlayText::tr("Same");
    default:
        return value == 0   ? OverlayText::tr("Not empty")
               : value == 1 ? OverlayText::tr("Not full")
                            : OverlayText::tr("Not empty / full");
    }
}

void ServerBrowser::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    EntryRects &rects = frame.entryRects();
    // Hit areas are added only while the set is empty, so later paints add no duplicates and
    // clicks match the layout of the paint that recorded them until the set is emptied.
    const bool registering = rects.isEmpty();
    const ServerListModel &list = frame.serverList();
    const ServerBrowserValues model = frame.serverBrowser();
    const int current = frame.currentEntry();
    const double s = style.scale;
    const int W = size.width();
    const int H = size.height();
    // The panel is 570 by 195 design units, scaled and centred; atX and atY turn design units into
    // pixels from its top-left corner.
    const int w = int(570 * s);
    const int h = int(195 * s);
    const int x0 = (W - w) / 2;
    const int y0 = (H - h) / 2;
    auto atX = [&](double k) { return int(k * s + x0); };
    auto atY = [&](double k) { return int(k * s + y0); };
    const int left = atX(3);
    // The rows end 183 units short of the panel's right edge; the filter panel and busy sign use
    // the space to the right of that.
    const int right = int(x0 + w - 183 * s);
    const bool empty = list.pageServers.isEmpty();
    // 0 and 4 are the results for which the status line below reports retrieving the list or an
    // unreachable master server.
    const bool panelDim = model.masterResult == 0 || model.masterResult == 4;
    auto choice = [&](bool dim, int entry) -> const QColor & {
        if (dim)
            return Palette::dimmed;
        return current == entry ? Palette::entryCurrent : Palette::entryNormal;
    };

    overlay.drawTitle(splitscreenRoute() ? OverlayText::tr("Splitscreen (join)")
                                         : OverlayText::tr("Multiplayer (join)"),
                      false);
    overlay.drawBox(x0, y0, w, h, true, false);

    painter.setFont(style.fontTable);
    const QFontMetrics metrics = painter.fontMetrics();
    const int th = metrics.boundingRect(QStringLiteral("Text")).height();
    auto text = [&](const QColor &colour, const QString &t, int x, int y, Qt::Alignment a) {
        return overlay.drawText(metrics, colour, t, x, y, a, Qt::TextWordWrap, true, 0);
    };

    // Pager.
    const QString page = OverlayText::tr("Page") + QLatin1Char(' ');
    // The previous link is drawn, and registered as entry 6, only past page 1; the next link
    // (entry 7) only before the last page, matching the entries that clampEntry and nextEntry
    // skip.
    if (model.serverPage > 1) {
        const QRect r = text(choice(empty, 6),
                             QStringLiteral("< ") + page + QString::number(model.serverPage - 1),
                             x0 + 5, y0 + 5, Qt::AlignLeft);
        if (registering)
            rects.add(r, 6);
    }
    text(empty ? Palette::dimmed : Palette::tableText,
         page + QString::number(model.serverPage) + QLatin1Char('/') +
             QString::number(model.serverPageCount),
         x0 + w / 2, y0 + 5, Qt::AlignCenter);
    if (model.serverPage < model.serverPageCount) {
        const QRect r = text(choice(empty, 7),
                             page + QString::number(model.serverPage + 1) + QStringLiteral(" >"),
                             x0 + w - 5, y0 + 5, Qt::AlignRight);
        if (registering)
            rects.add(r, 7);
    }

    // Rows: the columns end at 197, 287 and 337, the ping at the table's right.
    const QColor &lines = empty ? Palette::dimmed : Palette::tableText;
    // A same-version row takes entry firstRow + the number of same-version rows above it on the
    // page. For example, same, other, same gives entries 13, none, 14; rows of another version are
    // never highlighted or registered.
    int joinable = 0;
    for (int i = 0; i < pageSize; ++i) {
        const int t = atY(45 + 15 * i);
        painter.setPen(QPen(lines, 0));
        // Each row's rule is drawn one scaled unit above its text, and the highlight fill starts
        // on that rule.
        painter.drawLine(left, int(t - s), right, int(t - s));
        // Every page shows pageSize slots; slots past the page's entries show "..." instead of a
        // row.
        if (i >= list.pageServers.size()) {
            text(empty ? Palette::dimmed : Palette::entryNormal, QStringLiteral("..."), atX(32), t,
                 Qt::AlignRight);
            continue;
        }
        const ServerData &e = *list.pageServers.at(i);
        const bool same = e.hasSameVersion();
        const QColor &c = same ? Palette::entryCurrent : Palette::entryNormal;
        if (same && current == firstRow + joinable)
            painter.fillRect(QRectF(left, t - s, right - left, 15 * s), Palette::panelFill);
        if (e.isRanked()) {
            // A cup on a foot.
            QPainterPath foot;
            foot.addRect(QRectF(x0 + 7 * s, t + 1 * s, 6 * s, 4 * s));
            foot.addEllipse(QRectF(x0 + 7 * s, t + 9 * s, 6 * s, 3 * s));
            QPainterPath cup;
            cup.addEllipse(QRectF(x0 + 7 * s, t + 1 * s, 6 * s, 8 * s));
            painter.fillPath(foot, c);
            painter.fillPath(cup, c);
        }
        if (e.usesPassword()) {
            // A padlock.
            painter.setPen(c);
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRect(atX(22), int(t + s), int(7 * s), int(7 * s)), 0, 180 * 16);
            painter.fillRect(QRectF(x0 + 21 * s, t + 4 * s, 8 * s, 8 * s), c);
        }
        // Each text within its column.
        text(c, cellText(e.getName(), metrics, atX(197) - atX(37)), atX(197), t, Qt::AlignRight);
        text(c, cellText(e.getVersion(), metrics, atX(287) - atX(202)), atX(287), t,
             Qt::AlignRight);
        text(c, cellText(e.getPlayersText(), metrics, atX(337) - atX(292)), atX(337), t,
             Qt::AlignRight);
        text(c, cellText(QString::number(e.getPing()), metrics, right - atX(342)), right, t,
             Qt::AlignRight);
        if (same) {
            if (registering)
                rects.add(QRect(left, t, right - left, th), firstRow + joinable);
            ++joinable;
        }
    }

    // Columns and their headers.
    painter.setPen(QPen(lines, 0));
    const int top = atY(30);
    const int bottom = int(y0 + h - 3 * s);
    for (const double column : {35.0, 200.0, 290.0, 340.0})
        painter.drawLine(atX(column), top, atX(column), bottom);
    // This is the same test as probingDone: headers are marked as clickable only once the list is
    // exhausted.
    const bool sortable = model.masterResult == int(MasterserverResult::ListExhausted);
    const struct
    {
        QString title;
        double centre;
    } headers[] = {{OverlayText::tr("Name"), 117},
                   {OverlayText::tr("Version"), 245},
                   {OverlayText::tr("Players"), 315},
                   {OverlayText::tr("Ping"), 365}};
    for (int c = 0; c < 4; ++c) {
        // Headers are entries 9 to 12; activate maps them to sort columns 1 to 4 (name, version,
        // players, ping).
        const int entry = 9 + c;
        painter.setFont(!sortable          ? style.fontTable
                        : current == entry ? style.fontTableOverline
                                           : style.fontTableUnderline);
        const QRect r = overlay.drawText(painter.fontMetrics(), lines,
                                         headers[c].title, atX(headers[c].centre),
                                         top, Qt::AlignCenter, Qt::TextWordWrap, true, 0);
        if (registering)
            rects.add(r, entry);
    }

    // Filters.
    painter.setFont(style.fontTable);
    const int fx = atX(430);
    const QColor &heading = panelDim ? Palette::dimmed : Palette::tableText;
    text(heading, OverlayText::tr("Filter"), int(fx - 10 * s), top, Qt::AlignLeft);
    const QString filterLabels[4] = {OverlayText::tr("Ranked"), OverlayText::tr("Password"),
                                     OverlayText::tr("Version"), OverlayText::tr("Players")};
    const int values[4] = {model.filterRanked, model.filterPassword, model.filterVersion,
                           model.filterPlayers};
    int labelTop = top;
    // Each label sits 15 units below the previous one, the first 15 below the header line; the
    // value beside it registers as entry f, so entries 0 to 3 are the filters in the order of
    // values.
    for (int f = 0; f < 4; ++f) {
        labelTop = int(15 * s + labelTop);
        text(heading, filterLabels[f], fx, labelTop, Qt::AlignLeft);
        const QColor &pen = panelDim       ? Palette::dimmed
                            : current == f ? Palette::entryCurrent
                                           : Palette::entryNormal;
        const QRect r =
            text(pen, filterText(f, values[f]), int(x0 + w - 20 * s), labelTop, Qt::AlignRight);
        if (registering)
            rects.add(r, f);
    }

    if (frame.serverlistBusy())
        paintBusySign(painter, right + (x0 + w - right) / 2, y0 + h - 50 * s);

    // Status line.
    painter.setFont(style.fontBanner);
    painter.setPen(Palette::browserText);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The message is measured wrapped to boxWidth, centred vertically in the panel, and placed
    // horizontally by xOf from its measured width.
    auto status = [&](const QString &message, int boxWidth, auto xOf) {
        const QRect m =
            painter.fontMetrics().boundingRect(QRect(0, 0, boxWidth, h), flags, message);
        painter.drawText(QRect(xOf(m.width()), (h - m.height()) / 2 + y0, m.width(), m.height()),
                         flags, message);
    };
    if (model.masterResult == 0 || model.masterResult == 4) {
        const QString message =
            model.masterResult == 0
                ? OverlayText::tr("Retrieving severlist...")
                : OverlayText::tr("The masterserver could not be reached, so you can only "
                                  "connect to servers directly.");
        // Retrieval and unreachable messages are centred across the whole panel; the empty-page
        // message below is centred over the rows only.
        status(message, int(w - 10 * s), [&](int tw) { return (w - tw) / 2 + x0; });
    } else if (empty) {
        // An empty full list and a list emptied by the filters get different messages.
        const QString message =
            list.servers.isEmpty()
                ? OverlayText::tr("Could not find any active servers.")
                : OverlayText::tr("Could not find any active servers matching these filters.");
        const double box = right - left - 10 * s;
        status(message, int(box), [&](int tw) { return int((box - tw) * 0.5 + left); });
    }

    // "Update" and "Back" below the panel.
    painter.setFont(style.fontMenu);
    const QFontMetrics menuMetrics = painter.fontMetrics();
    const QString update = OverlayText::tr("Update");
    const QString back = OverlayText::tr("Back");
    // The pair is spaced 100 pixels wider than its two texts: "Update" starts at the left end and
    // "Back" ends at the right end. Both sit 25 unscaled pixels below the panel.
    const int pairWidth = menuMetrics.boundingRect(update + back).width() + 100;
    const int buttonsTop = (H + h) / 2 + 25;
    const QRect updateRect =
        overlay.drawText(menuMetrics, choice(false, 4), update, (W - pairWidth) / 2, buttonsTop,
                         Qt::AlignLeft, Qt::TextWordWrap, true, 0);
    const QRect backRect =
        overlay.drawText(menuMetrics, choice(false, 5), back, (W + pairWidth) / 2, buttonsTop,
                         Qt::AlignRight, Qt::TextWordWrap, true, 0);
    if (registering) {
        rects.add(updateRect, 4);
        rects.add(backRect, 5);
    }
}

void ServerBrowser::paintBusySign(QPainter &painter, double cx, double cy)
{
    const double s = frame.overlayStyle().scale;
    // save and restore keep the translation, rotation, pen and brush from reaching the painting
    // that follows.
    painter.save();
    painter.translate(cx, cy);
    // Two turns against the clock per cycle of the blink counter.
    painter.rotate((100 - frame.blinkCounter()) / 50.0 * 360.0);
    painter.setPen(QPen(Palette::entryNormal, 2 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(-20 * s, -20 * s, 40 * s, 40 * s));
    const int u = int(10 * s);
    const int a = int(-5 * s);
    const int b = int(5 * s);
    const int c = int(-15 * s);
    const int d = int(-10 * s);
    // Four squares of side 10 scaled units, placed about the ring's centre, so the rotation turns
    // them around the same point as the ring.
    for (const QPoint &corner : {QPoint(a, d), QPoint(b, d), QPoint(c, 0), QPoint(a, 0)})
        painter.drawRect(QRect(corner, QSize(u, u)));
    painter.restore();
}

int ServerBrowser::entryCount() const
{
    // For example, three joinable rows give 16: entries 0 to 15, of which the navigation skips 8
    // and any page links or headers not on offer.
    return firstRow + frame.joinableRows();
}

int ServerBrowser::nextEntry(int entry, int rows, const ServerBrowserValues &model)
{
    // A stale entry is first moved by clampEntry, and the step wraps modulo count, so Down from
    // the last row returns to filter 0.
    const int count = firstRow + std::max(0, rows);
    int e = (clampEntry(entry, rows, model) + 1) % count;
    if (e == 6 && model.serverPage <= 1)
        e = 7;
    if (e == 7 && model.serverPage >= model.serverPageCount)
        e = 9;
    if (e == 8)
        e = 9;
    // While probing, the headers are passed over to the first row; with no rows firstRow % count
    // is 0. For example, with no rows on page 1 of 1, Down from 5 goes 6, 7, 9, then 0.
    if (e >= 9 && e <= 12 && !probingDone(model))
        e = firstRow % count;
    return e;
}

int ServerBrowser::previousEntry(int entry, int rows, const ServerBrowserValues &model)
{
    return upFrom(clampEntry(entry, rows, model), std::max(0, rows), model);
}

int ServerBrowser::clampEntry(int entry, int rows, const ServerBrowserValues &model)
{
    rows = std::max(0, rows);
    if (entry < 0)
        return 0;
    // A row past the last one becomes the last row. With no rows it becomes what Up from the first
    // row would reach: 12, or a lower entry while probing or on a single page.
    if (entry >= firstRow + rows)
        return rows > 0 ? firstRow - 1 + rows : upFrom(firstRow, 0, model);
    // For example, entry 7 on page 3 of 3 goes through upFrom(8) to 7, then to 6, since page 3 has
    // a previous page. On page 1 of 1 it ends at 5.
    if (entry == 8 || (entry == 7 && model.serverPage >= model.serverPageCount))
        return upFrom(8, rows, model);
    if (entry == 6 && model.serverPage <= 1)
        return 5;
    return entry;
}

int ServerBrowser::stepFilter(int filter, int value, bool backwards)
{
    switch (filter) {
    case 0:
    case 1:
        // Ranked and password values run -1 to 1; they are shifted to 0 to 2 for
        // FormValues::stepCycle over three values and shifted back. Players uses four values the
        // same way.
        return FormValues::stepCycle(value + 1, 3, backwards) - 1;
    case 2:
        // The version filter toggles: 1 becomes -1 and any other value becomes 1, whichever the
        // direction.
        return value == 1 ? -1 : 1;
    case 3:
        return FormValues::stepCycle(value + 1, 4, backwards) - 1;
    default:
        return value;
    }
}

bool ServerBrowser::keyPressed(int key)
{
    const ServerBrowserValues model = frame.serverBrowser();
    const int rows = frame.joinableRows();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_W:
        frame.setCurrentEntry(previousEntry(frame.currentEntry(), rows, model));
        return true;
    case Qt::Key_Down:
    case Qt::Key_S:
        frame.setCurrentEntry(nextEntry(frame.currentEntry(), rows, model));
        return true;
    case Qt::Key_Left:
    case Qt::Key_A:
        // Left and Right turn pages whatever entry is current; turnPage ignores a step past either
        // end.
        turnPage(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_D:
        turnPage(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter first clamps the current entry and stores it, so a stale entry is both shown and
        // activated as the entry it moved to.
        const int entry = clampEntry(frame.currentEntry(), rows, model);
        frame.setCurrentEntry(entry);
        activate(entry, false);
        return true;
    }
    case Qt::Key_Escape:
        return escape();
    default:
        // Keys not listed are reported as not handled.
        return false;
    }
}

void ServerBrowser::turnPage(int step)
{
    ServerBrowserValues model = frame.serverBrowser();
    const int page = model.serverPage + step;
    if (page < 1 || page > model.serverPageCount)
        return;
    // The new page is written to the frame before fillServerPage, which cuts the page from the
    // frame's values.
    model.serverPage = page;
    frame.setServerBrowser(model);
    frame.fillServerPage();
    // The new page may have fewer rows, or no link back.
    frame.setCurrentEntry(clampEntry(frame.currentEntry(), frame.joinableRows(), model));
}

void ServerBrowser::activate(int entry, bool backwards)
{
    ServerBrowserValues model = frame.serverBrowser();
    switch (entry) {
    case 0:
        // Each filter case only edits the local copy and breaks to the tail, which stores it and
        // refilters.
        model.filterRanked = stepFilter(0, model.filterRanked, backwards);
        break;
    case 1:
        model.filterPassword = stepFilter(1, model.filterPassword, backwards);
        break;
    case 2:
        model.filterVersion = stepFilter(2, model.filterVersion, backwards);
        break;
    case 3:
        model.filterPlayers = stepFilter(3, model.filterPlayers, backwards);
        break;
    case 4:
        frame.clearServerlist();
        emit getServerlist();
        return;
    case 5:
        frame.setNextGuiState(true);
        return;
    case 6:
    case 7:
        turnPage(entry == 6 ? -1 : 1);
        return;
    case 9:
    case 10:
    case 11:
    case 12: {
        const int column = entry - 8;
        // Activating the sorted column again flips its direction, and a new column starts
        // ascending. For example, Name ascending then entry 9 gives Name descending; entry 12 then
        // gives Ping ascending.
        if (column == model.sortColumn) {
            model.sortAscending = !model.sortAscending;
        } else {
            model.sortColumn = column;
            model.sortAscending = true;
        }
        frame.setServerBrowser(model);
        frame.sortServerlist();
        return;
    }
    default: {
        // Entry 8, and any entry from 0 to 12 not handled above, gives a negative row here and
        // does nothing.
        const int row = entry - firstRow;
        if (row < 0 || row >= frame.joinableRows())
            return;
        // The address is read before the GUI state is pushed; the join is requested without saving
        // the address and with an empty password.
        const QString address = frame.joinableAddress(row);
        frame.pushGuiState(GuiMessage, false);
        emit menuMainJoin(splitscreenRoute(), address, false, QString());
        return;
    }
    }
    // A filter changed.
    frame.setServerBrowser(model);
    // After a filter change, filterServerlist resets the page to 1.
    frame.filterServerlist();
}

bool ServerBrowser::escape()
{
    // Escape does what "Back" does, and is always reported as handled.
    activate(5, false);
    return true;
}
