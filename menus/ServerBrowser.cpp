#include "menus/ServerBrowser.h"

#include "menus/MenuFrame.h"
#include "network/ConnectionInterface.h"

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

void ServerBrowser::paint(QPainter &, QSize) {}

int ServerBrowser::entryCount() const
{
    return firstRow + frame.joinableRows();
}

int ServerBrowser::nextEntry(int entry, int rows, const ServerBrowserValues &model)
{
    const int count = firstRow + std::max(0, rows);
    int e = (clampEntry(entry, rows, model) + 1) % count;
    if (e == 6 && model.serverPage <= 1)
        e = 7;
    if (e == 7 && model.serverPage >= model.serverPageCount)
        e = 9;
    if (e == 8)
        e = 9;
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
    if (entry >= firstRow + rows)
        return rows > 0 ? firstRow - 1 + rows : upFrom(firstRow, 0, model);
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
        return FormValues::stepCycle(value + 1, 3, backwards) - 1;
    case 2:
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
        turnPage(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_D:
        turnPage(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int entry = clampEntry(frame.currentEntry(), rows, model);
        frame.setCurrentEntry(entry);
        activate(entry, false);
        return true;
    }
    case Qt::Key_Escape:
        return escape();
    default:
        return false;
    }
}

void ServerBrowser::turnPage(int step)
{
    ServerBrowserValues model = frame.serverBrowser();
    const int page = model.serverPage + step;
    if (page < 1 || page > model.serverPageCount)
        return;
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
        const int row = entry - firstRow;
        if (row < 0 || row >= frame.joinableRows())
            return;
        const QString address = frame.joinableAddress(row);
        frame.pushGuiState(GuiMessage, false);
        emit menuMainJoin(frame.secondState() == GuiSplitscreenMenu, address, false, QString());
        return;
    }
    }
    // A filter changed.
    frame.setServerBrowser(model);
    frame.filterServerlist();
}

bool ServerBrowser::escape()
{
    activate(5, false);
    return true;
}
