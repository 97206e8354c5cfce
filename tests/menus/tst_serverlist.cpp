// The server browser's list model: pages of ten in arrival order and in
// either direction, sorting by the column keys, equal keys, the filters, new
// entries while the view is sorted, and owning the entries (taken from their
// link, freed on clear and at the end, bounded in number).

#include "menus/ServerListModel.h"
#include "model/GameConstants.h"
#include "network/ServerData.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace {

struct Entry
{
    QString name;
    int players = 1;
    int maxPlayers = 4;
    int ping = 50;
    bool ranked = false;
    bool password = false;
    QString version = applicationVersion;
};

ServerData *make(const Entry &e, QObject *parent = nullptr)
{
    return new ServerData(e.version, QStringLiteral("10.0.0.1"), e.name, 27403, e.ranked,
                          e.password, e.players, e.maxPlayers, e.ping, QString(), parent);
}

// Entries named 1 to n, added in that order.
void addNumbered(ServerListModel &model, int n)
{
    for (int i = 1; i <= n; ++i)
        model.addServer(make({QString::number(i)}));
}

QStringList names(const QList<ServerData *> &list)
{
    QStringList result;
    for (const ServerData *s : list)
        result << s->getName();
    return result;
}

QStringList numbers(int from, int to)
{
    QStringList result;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        result << QString::number(i);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Entry)

class TestServerList : public QObject
{
    Q_OBJECT

private slots:
    // Pages of ten cut from the view in arrival order, forwards or from the back.
    void pages_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << 0 << true << 1 << 1 << QStringList();
        QTest::newRow("ten on one page") << 10 << true << 1 << 1 << numbers(1, 10);
        QTest::newRow("the eleventh is not on page 1") << 11 << true << 1 << 2 << numbers(1, 10);
        // 10, 11 and 12 sort after 9 by their zero-filled keys.
        QTest::newRow("twelve, page 2") << 12 << true << 2 << 2 << numbers(11, 12);
        QTest::newRow("25 ascending, page 3") << 25 << true << 3 << 3 << numbers(21, 25);
        QTest::newRow("25 descending, page 1") << 25 << false << 1 << 3 << numbers(25, 16);
        QTest::newRow("25 descending, page 3") << 25 << false << 3 << 3 << numbers(5, 1);
    }
    void pages()
    {
        QFETCH(int, entries);
        QFETCH(bool, ascending);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(QStringList, shown);
        ServerListModel model;
        addNumbered(model, entries);
        QCOMPARE(model.serverPageCount, pageCount);
        model.sortAscending = ascending;
        // Back and forth: the page is cut anew each time.
        for (const int p : {pageCount, 1, page}) {
            model.serverPage = p;
            model.fillServerPage();
        }
        QCOMPARE(names(model.pageServers), shown);
        QCOMPARE(model.joinableServers, model.pageServers);
        QCOMPARE(model.servers.size(), entries);
    }

    // The headers' keys: numbers sort as numbers, texts as text.
    void sortKeys_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QStringList>("ascending");
        using L = QList<Entry>;
        QTest::newRow("players") << 3 << L{{"a", 2, 4}, {"b", 10, 12}, {"c", 0, 4}, {"d", 2, 3}}
                                 << QStringList{"c", "d", "a", "b"};
        QTest::newRow("ping") << 4 << L{{"a", 1, 4, 100}, {"b", 1, 4, 20}, {"c", 1, 4, 7}}
                              << QStringList{"c", "b", "a"};
        QTest::newRow("a hostile count sorts first")
            << 3 << L{{"a", 1, 4}, {"b", -2147483647 - 1, 4}} << QStringList{"b", "a"};
        QTest::newRow("name") << 1 << L{{"beta"}, {"Zulu"}, {"alpha"}}
                              << QStringList{"Zulu", "alpha", "beta"};
        Entry old{"old"};
        old.version = QStringLiteral("Beta 0.10");
        QTest::newRow("version") << 2 << L{{"new"}, old} << QStringList{"old", "new"};
    }
    void sortKeys()
    {
        QFETCH(int, column);
        QFETCH(QList<Entry>, entries);
        QFETCH(QStringList, ascending);
        ServerListModel model;
        for (const Entry &e : entries)
            model.addServer(make(e));
        model.sortColumn = column;
        model.sortServerlist();
        QCOMPARE(names(model.pageServers), ascending);
        model.sortAscending = false;
        model.sortServerlist();
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(names(model.pageServers), ascending);
    }

    // Equal keys: the later entry goes in front of the earlier one.
    void equalKeys()
    {
        ServerListModel model;
        model.addServer(make({"A", 1, 4, 30}));
        model.addServer(make({"B", 1, 4, 30}));
        model.sortColumn = 4;
        model.sortServerlist();
        QCOMPARE(names(model.pageServers), (QStringList{"B", "A"}));
        model.sortAscending = false;
        model.fillServerPage();
        QCOMPARE(names(model.pageServers), (QStringList{"A", "B"}));
    }

    // Sorting keeps the page number: the same page of the new order.
    void sortKeepsThePage()
    {
        ServerListModel model;
        for (int i = 1; i <= 12; ++i)
            model.addServer(make({QString::number(i), 1, 4, 100 - i}));
        model.serverPage = 2;
        model.sortColumn = 4;
        model.sortServerlist();
        QCOMPARE(model.serverPage, 2);
        QCOMPARE(names(model.pageServers), (QStringList{"2", "1"}));
    }

    void filters_data()
    {
        QTest::addColumn<QList<int>>("filters"); // ranked, password, version, players
        QTest::addColumn<QStringList>("passing");
        QTest::newRow("all") << QList<int>{-1, -1, -1, -1}
                             << QStringList{"empty", "full", "ranked", "locked", "old"};
        QTest::newRow("ranked only") << QList<int>{0, -1, -1, -1} << QStringList{"ranked"};
        QTest::newRow("unranked only")
            << QList<int>{1, -1, -1, -1} << QStringList{"empty", "full", "locked", "old"};
        QTest::newRow("with a password") << QList<int>{-1, 0, -1, -1} << QStringList{"locked"};
        QTest::newRow("without a password")
            << QList<int>{-1, 1, -1, -1} << QStringList{"empty", "full", "ranked", "old"};
        QTest::newRow("same version")
            << QList<int>{-1, -1, 1, -1} << QStringList{"empty", "full", "ranked", "locked"};
        QTest::newRow("not empty")
            << QList<int>{-1, -1, -1, 0} << QStringList{"full", "ranked", "locked", "old"};
        QTest::newRow("not full") << QList<int>{-1, -1, -1, 1}
                                  << QStringList{"empty", "ranked", "locked", "old"};
        QTest::newRow("neither") << QList<int>{-1, -1, -1, 2}
                                 << QStringList{"ranked", "locked", "old"};
        QTest::newRow("unranked, locked, neither")
            << QList<int>{1, 0, -1, 2} << QStringList{"locked"};
        QTest::newRow("none pass") << QList<int>{0, 0, -1, -1} << QStringList();
    }
    void filters()
    {
        QFETCH(QList<int>, filters);
        QFETCH(QStringList, passing);
        ServerListModel model;
        Entry ranked{"ranked"};
        ranked.ranked = true;
        Entry locked{"locked"};
        locked.password = true;
        Entry old{"old"};
        old.version = QStringLiteral("Beta 0.10");
        for (const Entry &e : {Entry{"empty", 0, 4}, Entry{"full", 4, 4}, ranked, locked, old})
            model.addServer(make(e));
        model.serverPage = 1;
        model.filterRanked = filters.at(0);
        model.filterPassword = filters.at(1);
        model.filterVersion = filters.at(2);
        model.filterPlayers = filters.at(3);
        model.filterServerlist();
        QCOMPARE(names(model.filteredServers), passing);
        QCOMPARE(names(model.pageServers), passing);
        QCOMPARE(model.sortedServers.size(), passing.size());
        QCOMPARE(model.serverPageCount, 1);
        QCOMPARE(model.servers.size(), 5); // kept for the next refilter

        // An entry that arrives later is filtered the same way.
        model.addServer(make({"late", 0, 4}));
        QCOMPARE(model.filteredServers.contains(model.servers.last()),
                 model.passesFilters(*model.servers.last()));
    }

    // A row of another version is shown but cannot be joined: the joinable
    // rows count only the program's own version.
    void otherVersionIsNotJoinable()
    {
        ServerListModel model;
        Entry old{"old"};
        old.version = QStringLiteral("Beta 0.10");
        model.addServer(make({"first"}));
        model.addServer(make(old));
        model.addServer(make({"third"}));
        QCOMPARE(names(model.pageServers), (QStringList{"first", "old", "third"}));
        QCOMPARE(names(model.joinableServers), (QStringList{"first", "third"}));
    }

    // While the view is sorted a new entry goes to the end of the last page;
    // the next page fill puts it where its arrival key falls among the keys.
    void arrivalWhileSorted()
    {
        ServerListModel model;
        model.addServer(make({"b", 1, 4, 80}));
        model.addServer(make({"a", 1, 4, 40}));
        model.sortColumn = 1;
        model.sortServerlist();
        QCOMPARE(names(model.pageServers), (QStringList{"a", "b"}));
        model.addServer(make({"c", 1, 4, 60}));
        QCOMPARE(names(model.pageServers), (QStringList{"a", "b", "c"}));
        model.fillServerPage();
        // "00003" sorts before the names.
        QCOMPARE(names(model.pageServers), (QStringList{"c", "a", "b"}));

        // A refilter shows arrival order whatever the direction; the next
        // page fill cuts by the direction again.
        model.sortAscending = false;
        model.filterServerlist();
        QCOMPARE(names(model.pageServers), (QStringList{"b", "a", "c"}));
        QCOMPARE(model.sortColumn, 1);
        model.fillServerPage();
        QCOMPARE(names(model.pageServers), (QStringList{"c", "a", "b"}));
    }

    // A page that is not the last stays as it is while entries arrive.
    void onlyTheLastPageGrows()
    {
        ServerListModel model;
        addNumbered(model, 15);
        model.serverPage = 1;
        model.fillServerPage();
        model.addServer(make({"16"}));
        QCOMPARE(names(model.pageServers), numbers(1, 10));
        model.serverPage = 2;
        model.fillServerPage();
        model.addServer(make({"17"}));
        QCOMPARE(names(model.pageServers), numbers(11, 17));
    }

    // The model takes its entries from their link: the link may go first,
    // and the model frees every entry exactly once.
    void ownership()
    {
        auto link = std::make_unique<QObject>();
        QPointer<ServerData> entry = make({"taken"}, link.get());
        QPointer<ServerData> filteredOut = make({"hidden", 0, 4}, link.get());
        QPointer<ServerData> kept;
        {
            ServerListModel model;
            model.filterPlayers = 0;
            QVERIFY(model.addServer(entry));
            QVERIFY(model.addServer(filteredOut));
            QVERIFY(!model.addServer(entry)); // already held
            QVERIFY(!model.addServer(nullptr));
            QCOMPARE(model.servers.size(), 2);
            link.reset();
            QVERIFY(entry && filteredOut);

            model.clearServerlist();
            QVERIFY(!entry && !filteredOut);
            QVERIFY(model.servers.isEmpty() && model.filteredServers.isEmpty() &&
                    model.sortedServers.isEmpty() && model.pageServers.isEmpty() &&
                    model.joinableServers.isEmpty());
            QCOMPARE(model.serverPageCount, 1);
            QCOMPARE(model.sortColumn, -1);

            kept = make({"kept"});
            model.addServer(kept);
        }
        QVERIFY(!kept);
    }

    // The list is bounded: past the limit an entry is dropped and freed.
    void bounded()
    {
        ServerListModel model;
        addNumbered(model, ServerListModel::maxEntries);
        QPointer<ServerData> extra = make({"extra"});
        QVERIFY(!model.addServer(extra));
        QVERIFY(!extra);
        QCOMPARE(model.servers.size(), ServerListModel::maxEntries);
        QCOMPARE(model.serverPageCount, ServerListModel::maxEntries / 10 + 1);
        model.clearServerlist();
        QVERIFY(model.addServer(make({"after a clear"})));
    }
};

QTEST_MAIN(TestServerList)
#include "tst_serverlist.moc"
