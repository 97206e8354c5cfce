// The client side of the master-server exchange: a Master-role link with a
// master record, the list parser, the probes it opens and the server
// information they answer with; and the limiter that bounds a server's
// answers to information requests.
//
// Script (see FuzzSupport.h): first line of settings (bit 0 of its first
// byte: sign every SIN content correctly, so the deep path is reached; bit 1:
// the owner closes the link when an entry arrives), then one step per line:
//   M<TAG HEAD BODY>       message from the master server
//   p<digit><TAG HEAD BODY> message from the digit-th open list probe
//   s<TAG HEAD BODY>       message from the single probe (I)
//   I<address:port>        requestServerInfo       C  another master record
//   l<1?> c<1?> o<1?> f<1?> requestServerlist, checkMasterserver,
//                          sendServerOnline, sendServerOffline (1 = stored)
//   T R E K + <M|s|digit>  that record's timeout or resend timer expires (if
//                          running), processSocketError, closeConnection
//   D<!?> F Q              disconnectClient(-1), the forced-disconnect timer
//                          expires (if running), one event loop turn
//   z<4 bytes>             one request to the limiter (source, time step,
//                          request bytes, answer bytes)
//
// Checks: the list parser gives at most its limit of distinct entries in the
// canonical form that parses to itself; an entry is raised only for a probed
// address and names that address; no list probe's answer counts as the
// master's; no game signal is raised; the link sends only master
// requests, probes and resend requests; the limiter never lets a source get
// more than its share (per source and window, in total, by amplification).

#include "DispatchFuzz.h"

#include "network/MasterProtocol.h"
#include "network/ServerInfoResponder.h"

#include <QSet>

using namespace fuzz;

namespace {

const QHostAddress masterAddress(QStringLiteral("127.0.0.1"));
constexpr int masterPort = 27900;

void checkServerList(const QString &content)
{
    const QStringList entries = MasterProtocol::parseServerList(content);
    FUZZ_CHECK(entries.size() <= MasterProtocol::maxServerListEntries);
    QSet<QString> seen;
    for (const QString &entry : entries) {
        FUZZ_CHECK(!seen.contains(entry));
        seen.insert(entry);
        QHostAddress address;
        int port = 0;
        FUZZ_CHECK(MasterProtocol::parseAddressPort(entry, &address, &port));
        FUZZ_CHECK(port >= 1 && port <= 65535);
        FUZZ_CHECK(!address.isNull() && !address.isMulticast() && !address.isBroadcast());
        FUZZ_CHECK(MasterProtocol::addressPortText(address, port) == entry);
    }
    FUZZ_CHECK(MasterProtocol::parseServerList(entries.join(QLatin1Char(' '))) == entries);
}

// Replays the limiter's promises on a model of its own.
class LimiterModel
{
public:
    void request(const QByteArray &bytes)
    {
        const auto source = uint8_t(byteAt(bytes, 0)) % sourceCount;
        const auto step = uint8_t(byteAt(bytes, 1));
        now += step < 200 ? step : (step - 199) * 100;
        const qint64 requestBytes = uint8_t(byteAt(bytes, 2));
        const qint64 replyBytes = uint8_t(byteAt(bytes, 3)) * 2;

        const bool allowed =
            limiter.allowAt(now, QHostAddress(sources[source].address), requestBytes, replyBytes);

        Account &account = accounts[sources[source].group];
        if (now - account.lastRequest >= ServerInfoLimiter::windowMs)
            account = Account();
        account.lastRequest = now;
        account.received += requestBytes;
        expire(account.answers);
        expire(total);
        if (!allowed)
            return;
        FUZZ_CHECK(account.answers.size() < ServerInfoLimiter::maxAnswersPerSource);
        FUZZ_CHECK(total.size() < ServerInfoLimiter::maxAnswersTotal);
        FUZZ_CHECK(account.sent + replyBytes <=
                   ServerInfoLimiter::amplificationFactor * account.received);
        account.answers.append(now);
        account.sent += replyBytes;
        total.append(now);
        FUZZ_CHECK(limiter.trackedSources() <= groupCount);
    }

private:
    struct Source
    {
        const char *address;
        int group; // the addresses that one sender controls
    };
    static constexpr int sourceCount = 9;
    static constexpr int groupCount = 7;
    static constexpr Source sources[sourceCount] = {
        {"10.0.0.1", 0},        {"10.0.0.2", 1},    {"10.0.0.3", 2},
        {"::ffff:10.0.0.1", 0}, {"2001:db8::1", 3}, {"2001:db8::2:2", 3},
        {"2001:db8:0:1::1", 4}, {"::1", 5},         {"127.0.0.1", 6},
    };

    struct Account
    {
        qint64 lastRequest = -ServerInfoLimiter::windowMs;
        qint64 received = 0;
        qint64 sent = 0;
        QList<qint64> answers;
    };

    void expire(QList<qint64> &times) const
    {
        while (!times.isEmpty() && now - times.first() >= ServerInfoLimiter::windowMs)
            times.removeFirst();
    }

    ServerInfoLimiter limiter;
    qint64 now = 0;
    Account accounts[groupCount];
    QList<qint64> total;
};

class MasterHarness
{
public:
    explicit MasterHarness(const QByteArray &settings)
        : signInfo(uint8_t(byteAt(settings, 0)) & 1), reactive(uint8_t(byteAt(settings, 0)) & 2)
    {
        link = new FuzzFakeLink(QString(), 4, false, false, false, -1, false, QString(),
                                LinkRole::Master);
        watch();
        masterConnId = link->connectToMasterserver(masterAddress, masterPort);
        masterRecord = link->findConnection(masterConnId);
        link->requestServerlist(true);
    }

    ~MasterHarness()
    {
        QObject::disconnect(link, nullptr, &context, nullptr);
        QCoreApplication::removePostedEvents(&context);
        delete link;
        settle();
    }

    MasterHarness(const MasterHarness &) = delete;
    MasterHarness &operator=(const MasterHarness &) = delete;

    void step(const QByteArray &line)
    {
        if (line.isEmpty())
            return;
        const QByteArray rest = line.mid(1);
        const bool store = byteAt(rest, 0) == '1';
        switch (line.at(0)) {
        case 'M':
            deliver(liveId(masterConnId, masterRecord), rest);
            break;
        case 'p':
            deliver(probeId(byteAt(rest, 0)), rest.mid(1));
            break;
        case 's':
            deliver(liveId(singleConnId, singleRecord), rest);
            break;
        case 'I': {
            QHostAddress address;
            int port = 0;
            if (MasterProtocol::parseAddressPort(QString::fromUtf8(rest), &address, &port)) {
                const int before = link->getNextConnId();
                link->requestServerInfo(address, port);
                singleConnId = before;
                singleRecord = link->findConnection(before);
            }
            break;
        }
        case 'C':
            masterConnId = link->connectToMasterserver(masterAddress, masterPort);
            masterRecord = link->findConnection(masterConnId);
            break;
        case 'l':
            link->requestServerlist(store);
            break;
        case 'c':
            link->checkMasterserver(store);
            break;
        case 'o':
            link->sendServerOnline(store, 4000);
            break;
        case 'f':
            link->sendServerOffline(store, 4000);
            break;
        case 'T':
            link->expireTimeout(recordOf(byteAt(rest, 0)));
            break;
        case 'R':
            link->expireResend(recordOf(byteAt(rest, 0)));
            break;
        case 'E':
            link->processSocketError(recordOf(byteAt(rest, 0)),
                                     QAbstractSocket::ConnectionRefusedError);
            break;
        case 'K':
            link->closeConnection(recordOf(byteAt(rest, 0)));
            break;
        case 'D':
            link->disconnectClient(-1, byteAt(rest, 0) == '!');
            break;
        case 'F':
            link->expireForcedDisconnect();
            break;
        case 'Q':
            settle();
            break;
        case 'z':
            limiterModel.request(rest);
            break;
        default:
            break;
        }
        checkTables(link, false);
    }

    void finish()
    {
        settle();
        checkTables(link, false);
    }

private:
    int liveId(int connId, const QPointer<ConnectionInfo> &record) const
    {
        return record && link->findConnection(connId) == record ? connId : -1;
    }

    int probeId(char digit) const
    {
        const QList<int> ids = link->probeIds();
        if (ids.isEmpty())
            return -1;
        return ids.at(uint8_t(digit) % ids.size()); // '0' is the first
    }

    int recordOf(char which) const
    {
        if (which == 'M')
            return liveId(masterConnId, masterRecord);
        if (which == 's')
            return liveId(singleConnId, singleRecord);
        return probeId(which);
    }

    void deliver(int connId, const QByteArray &text)
    {
        std::optional<ConnectionMessage> message = messageOfLine(text);
        if (!message || connId < 0)
            return;
        if (message->getType() == QLatin1String("MLS"))
            checkServerList(message->getData());
        if (signInfo)
            message = signedInfo(*message);
        current = connId;
        const qsizetype probesBefore = link->probeIds().size();
        link->processMessage(connId, QHostAddress(), 0, *message);
        current = -1;
        // Three list probes run at a time; a list that arrives while three
        // are open opens one more before the count is checked.
        FUZZ_CHECK(link->probeIds().size() <= qMax<qsizetype>(3, probesBefore + 1));
    }

    void watch()
    {
        link->wire.onWrite = [](int, const ConnectionMessage &message) {
            static const QStringList allowed = {
                QStringLiteral("CLS"), QStringLiteral("CTS"), QStringLiteral("SON"),
                QStringLiteral("SOF"), QStringLiteral("CIN"), QStringLiteral("BRES"),
            };
            FUZZ_CHECK(allowed.contains(message.getType()));
        };
        QObject::connect(link, &ConnectionInterface::changedCNewServer, &context,
                         [this](int, ServerData *entry) {
                             FUZZ_CHECK(entry && entry->parent() == link);
                             FUZZ_CHECK(current >= 0);
                             const QString target = link->probeTarget(current);
                             FUZZ_CHECK(!target.isEmpty());
                             FUZZ_CHECK(
                                 MasterProtocol::addressPortText(QHostAddress(entry->getAddress()),
                                                                 entry->getPort()) == target);
                             FUZZ_CHECK(entry->getMaxPlayers() >= 1 && entry->getMaxPlayers() <= 4);
                             FUZZ_CHECK(entry->getPlayers() >= 0 &&
                                        entry->getPlayers() <= entry->getMaxPlayers());
                             delete entry;
                             if (reactive)
                                 link->disconnectClient(-1, true);
                         });
        // List probes never speak for the master server.
        QObject::connect(link, &ConnectionInterface::masterserverOnline, &context, [this](int) {
            FUZZ_CHECK(current >= 0 && !link->probeIds().contains(current));
        });
        QObject::connect(link, &ConnectionInterface::masterserverResult, &context,
                         [this](int, MasterserverResult result) {
                             if (result != MasterserverResult::ListExhausted)
                                 FUZZ_CHECK(current >= 0 && !link->probeIds().contains(current));
                             if (reactive && result == MasterserverResult::ListExhausted)
                                 link->requestServerlist(true);
                         });
        tripwire.watch(link, [](const QByteArray &name) {
            return (name.startsWith("changed") && name != "changedCNewServer") ||
                   name == "connectionEstablished" || name == "serverShutdown";
        });
    }

    bool signInfo;
    bool reactive;
    FuzzFakeLink *link = nullptr;
    int masterConnId = -1;
    QPointer<ConnectionInfo> masterRecord;
    int singleConnId = -1;
    QPointer<ConnectionInfo> singleRecord;
    int current = -1;
    LimiterModel limiterModel;
    QObject context;
    Tripwire tripwire;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray whole =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkServerList(QString::fromUtf8(whole));

    const QList<QByteArray> lines = scriptLines(data, size);
    MasterHarness harness(lines.value(0));
    for (qsizetype i = 1; i < lines.size(); ++i)
        harness.step(lines.at(i));
    harness.finish();
    return 0;
}
