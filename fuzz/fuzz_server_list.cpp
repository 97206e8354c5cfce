// The server browser's data as the game client builds it from others: the
// master server's list, the probed servers' information, the entries the
// Client hands to the browser's model (ServerListModel) with its filters,
// sorting and pages, and joining a server from the list or by address
// (script: ClientFuzz.h; the master server and the probes are the peers).
//
// Settings (bits of the first byte): 1 messages made right (signatures,
// snapshot fields: see ClientFuzz.h), 2 split screen, 4 the browser asks for
// the list first.
// The target's own steps, G<operation>, are the browser's and menus' calls:
//   l "Update": the model cleared, getServerlist
//   f<filter digit><value byte> a filter set, the list filtered again
//   s<column digit> a column header: sorted by it, or the other way round
//   n / b the next or the previous page
//   and, from the menus only (not connected, no join pending):
//   j<row digit> join a row of the page that can be joined
//   a<address> joinGame from the join menu
//   p<password> joinGame of the server before, with a password
//   e abortAction (Escape)   x endGame (back from a joined game)
//
// Checks: every entry names a server address and port;
// the model holds at most its limit, filters, orders and pages exactly its
// entries; joining a row probes that server, and the join ends once the
// joined server's probe answers; the game connection that a join makes goes
// to the server that was probed; the Client's master link sends only master
// requests and probes.

#include "ClientFuzz.h"

#include "menus/ServerListModel.h"
#include "network/ServerData.h"

#include <QSet>

#include <algorithm>

using namespace fuzz;

namespace {

// QList's == hands memcmp a null pointer for an empty list that never held
// anything (undefined, though it reads nothing): compared one by one.
bool same(const QList<ServerData *> &a, const QList<ServerData *> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

QString targetText(const QHostAddress &address, int port)
{
    return MasterProtocol::addressPortText(address, port);
}

class ServerListTarget
{
public:
    explicit ServerListTarget(const QByteArray &settings)
        : bits(uint8_t(byteAt(settings, 0))), harness(bits & 1)
    {
        ClientInspector::setSplitscreen(*harness.client, bits & 2);
        watch();
    }

    void start()
    {
        if (bits & 4)
            update();
        check();
    }

    // False once the program has ended.
    bool step(const QByteArray &line)
    {
        const bool toSingle = byteAt(line, 0) == 'M' && byteAt(line, 1) == 's';
        const bool joinWaits = harness.hostJoin().isJoinPending();
        announced = 0;
        if (!harness.linkStep(line) && byteAt(line, 0) == 'G')
            gui(line.mid(1));
        // The joined server's answer ends the join (as a connection, a
        // password prompt or a refusal), and is no entry of the list.
        if (toSingle && joinWaits && announced > 0)
            FUZZ_CHECK(!harness.hostJoin().isJoinPending());
        check();
        return harness.quits == 0;
    }

    void finish()
    {
        settle();
        check();
    }

private:
    Client &client() { return *harness.client; }

    bool inMenus() const
    {
        return harness.session().status == GamePlayer::NotConnected &&
               !harness.hostJoin().isJoinPending();
    }

    void update()
    {
        model.clearServerlist();
        client().getServerlist();
    }

    void gui(const QByteArray &rest)
    {
        const QString text = QString::fromUtf8(rest.mid(1));
        switch (byteAt(rest, 0)) {
        case 'l':
            update();
            break;
        case 'f':
            setFilter(byteAt(rest, 1) - '0', uint8_t(byteAt(rest, 2)));
            model.filterServerlist();
            // Page 1 of the passing entries in arrival order, sorted or not.
            FUZZ_CHECK(
                same(model.pageServers, model.filteredServers.mid(0, ServerListModel::pageSize)));
            break;
        case 's': {
            const int column = qBound(1, byteAt(rest, 1) - '0', 4);
            if (column == model.sortColumn) {
                model.sortAscending = !model.sortAscending;
            } else {
                model.sortColumn = column;
                model.sortAscending = true;
            }
            model.sortServerlist();
            checkPage();
            break;
        }
        case 'n':
        case 'b': {
            const int page = model.serverPage + (byteAt(rest, 0) == 'n' ? 1 : -1);
            if (page >= 1 && page <= model.serverPageCount) {
                model.serverPage = page;
                model.fillServerPage();
                checkPage();
            }
            break;
        }
        case 'j':
            if (inMenus())
                joinRow(byteAt(rest, 1) - '0');
            break;
        case 'a':
            if (inMenus() && joinableWithoutLookup(text))
                join(text, QString());
            break;
        case 'p':
            if (inMenus())
                join(QStringLiteral("USEOLDONE"), support::ClientSession::carried(text));
            break;
        case 'e':
            client().abortAction();
            break;
        case 'x':
            client().endGame();
            break;
        default:
            break;
        }
    }

    void setFilter(int filter, uint8_t value)
    {
        static const int threeWay[] = {-1, 0, 1};
        static const int version[] = {-1, 1};
        static const int players[] = {-1, 0, 1, 2};
        switch (filter) {
        case 0:
            model.filterRanked = threeWay[value % 3];
            break;
        case 1:
            model.filterPassword = threeWay[value % 3];
            break;
        case 2:
            model.filterVersion = version[value % 2];
            break;
        default:
            model.filterPlayers = players[value % 4];
            break;
        }
    }

    // As the browser does: the row's address as text, to joinGame.
    void joinRow(int row)
    {
        const ServerData *server = model.joinableServers.value(row);
        if (!server)
            return;
        const QString expected = targetText(QHostAddress(server->getAddress()), server->getPort());
        join(server->getAddressText(), QString());
        const int probe = harness.master->singleConnId();
        FUZZ_CHECK(probe >= 0 && harness.master->probeTarget(probe) == expected);
    }

    void join(const QString &address, const QString &password)
    {
        client().joinGame(harness.session().splitscreen, address, false, password);
        const int probe = harness.master->singleConnId();
        if (harness.hostJoin().isJoinPending() && probe >= 0) {
            const ConnectionInfo *info = harness.master->findConnection(probe);
            joinAddress = info->getAddress();
            joinPort = info->getPort();
        }
    }

    void check()
    {
        const QList<ServerData *> &servers = model.servers;
        FUZZ_CHECK(servers.size() <= ServerListModel::maxEntries);
        QSet<ServerData *> held;
        QList<ServerData *> passing;
        for (ServerData *server : servers) {
            FUZZ_CHECK(server && !server->parent());
            FUZZ_CHECK(!held.contains(server));
            held.insert(server);
            if (model.passesFilters(*server))
                passing.append(server);
        }
        FUZZ_CHECK(same(model.filteredServers, passing));

        const QList<ServerData *> view = model.sortedServers.values();
        FUZZ_CHECK(view.size() == passing.size());
        FUZZ_CHECK(QSet<ServerData *>(view.begin(), view.end()) ==
                   QSet<ServerData *>(passing.begin(), passing.end()));
        if (model.sortColumn == -1)
            FUZZ_CHECK(same(view, passing));

        FUZZ_CHECK(model.serverPageCount == ServerListModel::pageCountFor(int(passing.size())));
        FUZZ_CHECK(model.serverPage >= 1 && model.serverPage <= model.serverPageCount);
        FUZZ_CHECK(model.pageServers.size() <= ServerListModel::pageSize);
        QList<ServerData *> joinable;
        for (ServerData *server : model.pageServers) {
            FUZZ_CHECK(passing.contains(server));
            FUZZ_CHECK(model.pageServers.count(server) == 1);
            if (server->hasSameVersion())
                joinable.append(server);
        }
        FUZZ_CHECK(same(model.joinableServers, joinable));

        // A connection that a join opened goes to the server it probed.
        if (harness.tcp->serverConnectCount() != gameConnects) {
            gameConnects = harness.tcp->serverConnectCount();
            const ConnectionInfo *info = harness.tcp->findConnection(harness.tcp->serverConnId());
            FUZZ_CHECK(
                info && info->getPort() == joinPort &&
                info->getAddress().isEqual(joinAddress, QHostAddress::ConvertV4MappedToIPv4));
        }
    }

    // Right after a page was cut: the page is its slice of the view.
    void checkPage()
    {
        const QList<ServerData *> view = model.sortedServers.values();
        QList<ServerData *> expected;
        const qsizetype skip = qsizetype(model.serverPage - 1) * ServerListModel::pageSize;
        for (qsizetype i = skip; i < view.size() && expected.size() < ServerListModel::pageSize;
             ++i)
            expected.append(view.at(model.sortAscending ? i : view.size() - 1 - i));
        FUZZ_CHECK(same(model.pageServers, expected));
    }

    void watch()
    {
        QObject *context = &harness.context;
        QObject::connect(harness.client, &Client::newServer, context, [this](ServerData *server) {
            FUZZ_CHECK(server);
            ++announced;
            QHostAddress address;
            FUZZ_CHECK(address.setAddress(server->getAddress()));
            FUZZ_CHECK(server->getPort() >= 1 && server->getPort() <= 65535);
            model.addServer(server);
        });
        // Entries that end a join never reach the browser; count them too.
        QObject::connect(harness.master, &ConnectionInterface::changedCNewServer, context,
                         [this](int, ServerData *) { ++announced; });
        checkMasterResults(harness.client, context);
        QObject::connect(harness.client, &Client::createdNewBlock, context,
                         [](GameBlock *block) { delete block; });
        QObject::connect(harness.client, &Client::moveBlocks, context,
                         [](const QList<GameMovement *> &movements, const QList<int> &) {
                             qDeleteAll(movements);
                         });
        QObject::connect(harness.client, &Client::mergeBlocks, context,
                         [](const QList<GameMovement *> &movements) { qDeleteAll(movements); });
    }

    uint8_t bits;
    ClientHarness harness;
    ServerListModel model;
    int announced = 0;
    QHostAddress joinAddress;
    int joinPort = -1;
    int gameConnects = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    fuzz::clientDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runScript<ServerListTarget>(data, size);
    return 0;
}
