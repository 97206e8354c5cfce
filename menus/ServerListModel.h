#ifndef BRIKWERK_MENUS_SERVERLISTMODEL_H
#define BRIKWERK_MENUS_SERVERLISTMODEL_H

#include <QList>
#include <QMultiMap>
#include <QString>

class ServerData;

// The data behind the server browser: every entry the probes brought since
// the last clear (owned here), the ones that pass the four filters, an
// ordered view of those, and the page of at most ten cut out of the view.
//
// Entries come from the network and are taken as they are; the model only
// bounds their number. Nothing here locks: the widget holds its server-list
// mutex around the operations that it must guard.
class ServerListModel
{
public:
    static constexpr int pageSize = 10;
    // Entries kept at most; later ones are dropped. More than any master
    // server's list can name (a list is cut at 256), so only a flood of
    // stray answers reaches it.
    static constexpr int maxEntries = 1024;

    ServerListModel() = default;
    ~ServerListModel();
    ServerListModel(const ServerListModel &) = delete;
    ServerListModel &operator=(const ServerListModel &) = delete;

    // Takes the entry over: it leaves its Qt parent, so that it lives until
    // the model deletes it. An entry that passes the filters joins the view
    // under its arrival key (even while the view is sorted) and, when the
    // current page is the last one, the page. Returns false, deleting the
    // entry, when the list is full; a null or an entry already held is
    // refused and left alone.
    bool addServer(ServerData *server);
    // Deletes every entry: no entries, page 1 of 1, unsorted, ascending.
    void clearServerlist();
    // Rebuilds the filtered list and the view in arrival order, and page 1.
    // The sort column and direction stay as they are.
    void filterServerlist();
    // Rebuilds the view by the sort column (arrival order while there is
    // none) and cuts the current page from it.
    void sortServerlist();
    // Cuts the current page from the view: forwards when ascending, from
    // the back when descending.
    void fillServerPage();

    bool passesFilters(const ServerData &server) const;

    // The key of the n-th filtered entry (from 1) in the view: the position
    // zero-filled to five digits, so that arrival keys sort in arrival order.
    static QString arrivalKey(int position);
    // The key of an entry in the view for a sort column: 1 the name, 2 the
    // version, 3 the player count (then the places), 4 the ping. Numbers are
    // written so that text order is number order.
    static QString sortKey(const ServerData &server, int column);
    // Pages for n filtered entries: at least one.
    static int pageCountFor(int n);

    // In arrival order; owned.
    QList<ServerData *> servers;
    // The entries of `servers` that pass the filters, in arrival order.
    QList<ServerData *> filteredServers;
    // Each filtered entry once, under its arrival key or its sort key; an
    // entry inserted under a key already there goes in front of the others.
    QMultiMap<QString, ServerData *> sortedServers;
    // The current page, in display order.
    QList<ServerData *> pageServers;
    // The page's entries of the program's own version: the ones that can be
    // joined, in page order.
    QList<ServerData *> joinableServers;

    int serverPage = 1;
    int serverPageCount = 1;
    int sortColumn = -1; // 1 name, 2 version, 3 players, 4 ping; -1 unsorted
    bool sortAscending = true;

    int filterRanked = -1;   // -1 all, 0 ranked only, 1 unranked only
    int filterPassword = -1; // -1 all, 0 with a password only, 1 without only
    int filterVersion = -1;  // -1 all, 1 the same version only
    int filterPlayers = -1;  // -1 all, 0 not empty, 1 not full, 2 neither

private:
    // Files a passing entry into the filtered list and the view, and counts
    // the pages. True when it went to the page.
    void file(ServerData *server);
    void addToPage(ServerData *server);
};

#endif
