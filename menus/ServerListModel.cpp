/*
 * Owns the probed server entries and keeps views derived from them: the entries passing the
 * filters in arrival order, an ordered multimap view of those, and the current page with its
 * joinable subset. addServer files each passing arrival as it comes, growing the page count and,
 * on the last page, the page. filterServerlist rebuilds every derived list from the owned entries.
 * sortServerlist rekeys the view and fillServerPage cuts the page from it, so the page and
 * joinable lists are always cleared and refilled together.
 */
#include "menus/ServerListModel.h"

#include "network/ServerData.h"

#include <algorithm>

namespace {

// A number as ten digits that sort as the numbers do, negative ones first
// (a server may announce any count).
QString numberKey(int value)
{
    // Offsetting by 2^31 in 64 bits maps every int to 0 to 4294967295, at most ten digits, so
    // zero-padded text order is numeric order. For example, -1 gives "2147483647" and 0 gives
    // "2147483648".
    return QString::number(qint64(value) + 2147483648LL).rightJustified(10, QLatin1Char('0'));
}

bool passes(int filter, bool yes)
{
    // -1 passes everything, 0 only entries with the property, 1 only those without; any other
    // value passes nothing.
    return filter == -1 || (filter == 0 && yes) || (filter == 1 && !yes);
}

} // namespace

ServerListModel::~ServerListModel()
{
    qDeleteAll(servers);
}

QString ServerListModel::arrivalKey(int position)
{
    // Positions up to maxEntries fit in five digits; for example, 7 gives "00007".
    return QString::number(position).rightJustified(5, QLatin1Char('0'));
}

QString ServerListModel::sortKey(const ServerData &server, int column)
{
    switch (column) {
    case 1:
        return server.getName();
    case 2:
        return server.getVersion();
    case 3:
        // For example, 3 of 8 players gives "2147483651/2147483656", so ties on players order by
        // places.
        return numberKey(server.getPlayers()) + QLatin1Char('/') +
               numberKey(server.getMaxPlayers());
    case 4:
        return numberKey(server.getPing());
    default:
        return QString();
    }
}

int ServerListModel::pageCountFor(int n)
{
    // Rounds up with a floor of one page: 0 gives 1, 10 gives 1, 11 gives 2.
    return std::max(1, (n + pageSize - 1) / pageSize);
}

bool ServerListModel::passesFilters(const ServerData &s) const
{
    if (!passes(filterRanked, s.isRanked()) || !passes(filterPassword, s.usesPassword()))
        return false;
    if (filterVersion == 1 && !s.hasSameVersion())
        return false;
    switch (filterPlayers) {
    case 0:
        return !s.isEmpty();
    case 1:
        return !s.isFull();
    case 2:
        return !s.isEmpty() && !s.isFull();
    default:
        return true;
    }
}

bool ServerListModel::addServer(ServerData *server)
{
    if (!server || servers.contains(server))
        return false;
    if (servers.size() >= maxEntries) {
        delete server;
        return false;
    }
    // Its link made it a child; the list decides when it goes.
    server->setParent(nullptr);
    servers.append(server);
    if (passesFilters(*server))
        file(server);
    return true;
}

void ServerListModel::file(ServerData *server)
{
    filteredServers.append(server);
    // n is the entry's position from 1, matching the arrival keys sortServerlist gives while
    // unsorted.
    const int n = int(filteredServers.size());
    sortedServers.insert(arrivalKey(n), server);
    serverPageCount = pageCountFor(n);
    // Only the last page grows as entries arrive.
    if (serverPage == serverPageCount)
        addToPage(server);
}

void ServerListModel::addToPage(ServerData *server)
{
    pageServers.append(server);
    if (server->hasSameVersion())
        joinableServers.append(server);
}

void ServerListModel::clearServerlist()
{
    // Every list is cleared after the deletion, so no derived list keeps a pointer to a deleted
    // entry.
    qDeleteAll(servers);
    servers.clear();
    filteredServers.clear();
    sortedServers.clear();
    pageServers.clear();
    joinableServers.clear();
    sortColumn = -1;
    sortAscending = true;
    serverPage = 1;
    serverPageCount = 1;
}

void ServerListModel::filterServerlist()
{
    // The page and count start at 1 of 1 so that file puts the first ten passing entries on page
    // 1; from the eleventh the count becomes 2 and page 1 stops growing.
    serverPage = 1;
    filteredServers.clear();
    sortedServers.clear();
    pageServers.clear();
    joinableServers.clear();
    serverPageCount = 1;
    for (ServerData *server : std::as_const(servers)) {
        if (passesFilters(*server))
            file(server);
    }
}

void ServerListModel::sortServerlist()
{
    sortedServers.clear();
    int position = 0;
    for (ServerData *server : std::as_const(filteredServers)) {
        ++position;
        // Without a column the view goes back to arrival order rather than
        // losing every entry.
        sortedServers.insert(sortColumn == -1 ? arrivalKey(position) : sortKey(*server, sortColumn),
                             server);
    }
    fillServerPage();
}

void ServerListModel::fillServerPage()
{
    pageServers.clear();
    joinableServers.clear();
    // For example, with 23 entries on page 3, ascending takes view positions 20 to 22. Descending
    // starts at 22 - 20 = 2 and goes down to 0, giving the three entries from the front in
    // reverse.
    serverPage = std::clamp(serverPage, 1, serverPageCount);
    const qsizetype skip = qsizetype(serverPage - 1) * pageSize;
    // values() follows key order; among equal keys the most recently inserted entry comes first.
    const QList<ServerData *> view = sortedServers.values();
    if (sortAscending) {
        for (qsizetype i = skip; i < view.size() && i < skip + pageSize; ++i)
            addToPage(view.at(i));
    } else {
        for (qsizetype i = view.size() - 1 - skip; i >= 0 && i > view.size() - 1 - skip - pageSize;
             --i)
            addToPage(view.at(i));
    }
}
