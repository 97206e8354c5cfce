// The server probe over real loopback sockets: the signed server
// information answer, a real server-role ConnectionUdp answering probes
// (and limiting them), and who owns the ServerData entries a probe makes.

#include "MasterFakes.h"
#include "network/ConnectionUdp.h"
#include "network/ServerData.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace masterfakes;

// Runs the server-information probe over loopback. The server is either a FakePeer that answers
// each CIN with a SIN body built by sinContent, or a real game-server ConnectionUdp on its own
// bound socket. The link from makeMasterLink sends the request and repeats it until an answer is
// accepted. It reports each accepted answer as a new ServerData through changedCNewServer, and
// SendLog counts the requests sent before and after that moment. A refused answer shows up as the
// request staying pending and being repeated; an accepted one shows up in the entry's fields and
// in no request following it. The later slots check the per-address limit on answers and who
// deletes the entries a probe makes.
class TestServerProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serverInfoIsChecked_data();
    void serverInfoIsChecked();
    void probeOfARealServer();
    void serverInfoAnswersAreRateLimited();
    void serverDataOwnership_data();
    void serverDataOwnership();
    void unwantedServerDataIsNotKept();
};

void TestServerProbe::initTestCase()
{
    // QSignalSpy and queued signals carry arguments as QVariant, which needs these types
    // registered; probeOfARealServer reads the ServerData pointer back out of a spy.
    qRegisterMetaType<MasterserverResult>();
    qRegisterMetaType<ConnectionInterface::ConnectionError>();
    qRegisterMetaType<ServerData *>();
}

void TestServerProbe::serverInfoIsChecked_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("playersText");

    // Every row is signed with one suffix, so in each row only the field being varied decides
    // whether the answer is taken.
    const QString suffix = MasterProtocol::defaultSigningSuffix();
    ServerInfo spaced;
    spaced.ranked = true;
    spaced.usePassword = true;
    spaced.players = 3;
    spaced.maxPlayers = 4;
    spaced.name = QStringLiteral(" My  Game  Server ");
    // The expected name is the raw string, so leading, trailing and doubled spaces must survive on
    // the entry; 3 players of 4 must read "3/4".
    QTest::newRow("name with spaces")
        << sinContent(spaced, suffix) << true << spaced.name << QStringLiteral("3/4");

    ServerInfo empty;
    empty.name.clear();
    // Only the name is cleared, so the default ServerInfo's counts are expected to read "2/4".
    QTest::newRow("empty name") << sinContent(empty, suffix) << true << QString()
                                << QStringLiteral("2/4");

    QString offByOne = sinContent(ServerInfo(), suffix);
    // Swaps the last character between '0' and '1' whatever it was, so the signature differs in
    // exactly one character: one ending in '0' ends in '1', any other ending becomes '0'.
    offByOne[offByOne.size() - 1] =
        offByOne.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("signature one off") << offByOne << false << QString() << QString();
    QString upper = sinContent(ServerInfo(), suffix);
    // The text after the last space is the signature field; upper-casing only that part shows the
    // signature is compared case-sensitively.
    const qsizetype lastSpace = upper.lastIndexOf(QLatin1Char(' '));
    upper = upper.left(lastSpace + 1) + upper.mid(lastSpace + 1).toUpper();
    QTest::newRow("signature upper case") << upper << false << QString() << QString();
    // The format is right but the signature was made with another suffix, so it is refused.
    QTest::newRow("other suffix") << sinContent(ServerInfo(),
                                                QStringLiteral("ffffffffffffffffffffffffffffffff"))
                                  << false << QString() << QString();
    // Seven fields: an empty name's field is missing.
    const QString seven =
        QStringList{
            applicationVersion,  QStringLiteral("F"),
            QStringLiteral("0"), QStringLiteral("4"),
            QStringLiteral("F"), sha1Hex(applicationVersion + QStringLiteral("F04F") + suffix)}
            .join(QLatin1Char(' '));
    QTest::newRow("seven fields") << seven << false << QString() << QString();
    // Empty content has no fields at all and is refused.
    QTest::newRow("empty") << QString() << false << QString() << QString();

    // Correctly signed counts: a server takes one to four players and has
    // at most that many.
    const auto counts = [&suffix](const QString &players, const QString &most) {
        // The signed text joins the version, the two flags and the two counts with no separator,
        // then the name and the suffix: counts("4", "4") signs applicationVersion + "F44F" +
        // "Fake" + suffix.
        const QString fields = QStringLiteral("F") + players + most + QStringLiteral("F");
        return QStringList{applicationVersion,
                           QStringLiteral("F"),
                           players,
                           most,
                           QStringLiteral("F"),
                           QStringLiteral("Fake"),
                           sha1Hex(applicationVersion + fields + QStringLiteral("Fake") + suffix)}
            .join(QLatin1Char(' '));
    };
    QTest::newRow("0 of 4") << counts("0", "4") << true << "Fake" << "0/4";
    QTest::newRow("4 of 4") << counts("4", "4") << true << "Fake" << "4/4";
    QTest::newRow("1 of 1") << counts("1", "1") << true << "Fake" << "1/1";
    // Each refused row is correctly signed, so only the range check refuses it: negative counts,
    // more players than places, more than four places, no places, a count past int, or a count
    // that is not a number.
    QTest::newRow("-5 of -1") << counts("-5", "-1") << false << QString() << QString();
    QTest::newRow("9 of 4") << counts("9", "4") << false << QString() << QString();
    QTest::newRow("3 of 2") << counts("3", "2") << false << QString() << QString();
    QTest::newRow("5 of 5") << counts("5", "5") << false << QString() << QString();
    QTest::newRow("0 of 0") << counts("0", "0") << false << QString() << QString();
    QTest::newRow("beyond int") << counts("99999999999", "4") << false << QString() << QString();
    QTest::newRow("not a number") << counts("two", "4") << false << QString() << QString();
}

void TestServerProbe::serverInfoIsChecked()
{
    QFETCH(QString, content);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(QString, playersText);

    FakePeer server;
    // The fake server answers only CIN, replying to the request's sender with this row's content;
    // every other message goes unanswered.
    server.handler = [&content](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN"))
            self->reply(r, QStringLiteral("SIN"), content);
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    // QPointer lets a deleted entry read as null instead of dangling.
    QList<QPointer<ServerData>> entries;
    connect(link.get(), &ConnectionInterface::changedCNewServer, this,
            [&entries](int, ServerData *entry) { entries.append(entry); });
    link->requestServerInfo(loopback, server.port());
    // The request goes out within the call; its repeats, from the link's
    // timer. The new entry is the answer taken.
    SendLog requests(link->findChild<QUdpSocket *>(), 1);
    // Each new entry marks the answer in the log, so requests sent after it can be told apart from
    // those sent before.
    connect(link.get(), &ConnectionInterface::changedCNewServer, &requests, &SendLog::noteAnswer);

    if (accepted) {
        WAIT_COMPARE_WITHIN(entries.size(), 1, 2000);
        // An accepted answer also clears the pending request.
        WAIT_COMPARE_WITHIN(link->pendingCount(), 0, 1000);
        ServerData *entry = entries.first();
        QVERIFY(entry);
        QCOMPARE(entry->getName(), name);
        QCOMPARE(entry->getPlayersText(), playersText);
        QCOMPARE(entry->getVersion(), applicationVersion);
        QVERIFY(entry->hasSameVersion());
        QCOMPARE(entry->getAddressText(), server.entry());
        // The ping is timed from request to answer, so on loopback it stays under the 2000 ms
        // wait.
        QVERIFY(entry->getPing() >= 0 && entry->getPing() < 2000);
        // The answer ends the request: what was sent before it reached the
        // server, nothing came after it.
        QTest::qWait(3 * resend);
        QVERIFY2(requests.repeatsWaited(resend), qPrintable(requests.describe()));
        QCOMPARE(requests.sent, requests.beforeAnswer);
        // Loopback may deliver the last requests late, hence a wait until the server has seen
        // every one sent.
        WAIT_COMPARE_WITHIN(server.count(QStringLiteral("CIN")), requests.sent, 1000);
    } else {
        // Ignored: the request keeps being repeated and nothing is made.
        WAIT_VERIFY_WITHIN(server.count(QStringLiteral("CIN")) >= 3, 2000);
        QVERIFY(entries.isEmpty());
        // The refused request is still the link's one pending request.
        QCOMPARE(link->pendingCount(), 1);
    }
}

void TestServerProbe::probeOfARealServer()
{
    // Bound to an ephemeral port before ConnectionUdp takes it, so the test knows which port to
    // probe.
    auto *serverSocket = new QUdpSocket;
    QVERIFY(serverSocket->bind(loopback, 0));
    const quint16 gamePort = serverSocket->localPort();
    // Longer than a server-information answer may carry: cut, not refused.
    const QString longName = QStringLiteral("Brikwerk  Server \u00e4\u00f6\u00fc with a long name");
    ConnectionUdp server(longName, 4, false, true, 0, true, 77, true, QStringLiteral("Psecret"),
                         3000, serverSocket, LinkRole::GameServer, nullptr);
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink());
    QSignalSpy newServers(link.get(), &ConnectionInterface::changedCNewServer);

    // A plain socket sees the raw answer.
    FakePeer observer;
    // A plain FakePeer sees the SIN bytes exactly as sent, before any parsing by a link.
    observer.send(loopback, gamePort, QStringLiteral("CIN"), QStringLiteral("I"));
    WAIT_COMPARE_WITHIN(observer.count(QStringLiteral("SIN")), 1, 2000);
    const QString expectedName = MasterProtocol::limitServerName(longName);
    // Proves the cut really happened, so the comparison below tests limitServerName's result and
    // not the full name.
    QVERIFY(expectedName.size() < longName.size());
    ServerInfo info;
    info.ranked = true;
    info.players = 0;
    info.maxPlayers = 4;
    info.usePassword = true;
    info.name = expectedName;
    QCOMPARE(observer.received.first().message.getData(),
             sinContent(info, MasterProtocol::defaultSigningSuffix()));
    QCOMPARE(observer.received.first().message.getNumber(), -1);
    // Answering a probe leaves no pending record on the server.
    WAIT_COMPARE_WITHIN(server.pendingCount(), 0, 1000);

    // The client's probe.
    link->requestServerInfo(loopback, gamePort);
    WAIT_COMPARE_WITHIN(newServers.size(), 1, 2000);
    // The first signal argument is -1 for an entry that came from a probe.
    QCOMPARE(newServers.first().at(0).toInt(), -1);
    auto *entry = newServers.first().at(1).value<ServerData *>();
    QVERIFY(entry);
    // The link parents the entry, so it goes with the link unless a receiver takes it.
    QCOMPARE(entry->parent(), link.get());
    QCOMPARE(entry->getVersion(), applicationVersion);
    QCOMPARE(entry->getAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(entry->getPort(), int(gamePort));
    QCOMPARE(entry->getName(), expectedName);
    QVERIFY(entry->isRanked());
    QVERIFY(entry->usesPassword());
    QCOMPARE(entry->getPlayers(), 0);
    QCOMPARE(entry->getMaxPlayers(), 4);
    QVERIFY(entry->getPing() >= 0 && entry->getPing() < 1000);
    // A probed entry carries no time.
    QVERIFY(!entry->getTime().isValid());
    WAIT_COMPARE_WITHIN(link->pendingCount(), 0, 1000);
    WAIT_COMPARE_WITHIN(server.pendingCount(), 0, 1000);
    // A probe is answered without the server establishing a connection for it.
    QCOMPARE(server.establishedCount(), 0);
}

void TestServerProbe::serverInfoAnswersAreRateLimited()
{
    auto *serverSocket = new QUdpSocket;
    QVERIFY(serverSocket->bind(loopback, 0));
    const quint16 gamePort = serverSocket->localPort();
    ConnectionUdp server(QStringLiteral("Limited"), 4, false, false, 0, true, 1, false, QString(),
                         3000, serverSocket, LinkRole::GameServer, nullptr);

    FakePeer first;
    FakePeer second;
    // Eleven requests from one socket: only ten answers may come back, so the eleventh is the
    // first one refused.
    for (int i = 0; i < 11; ++i)
        first.send(loopback, gamePort, QStringLiteral("CIN"), QStringLiteral("I"));
    WAIT_COMPARE_WITHIN(first.count(QStringLiteral("SIN")), 10, 2000);
    // Another port of the same address shares the address's allowance.
    second.send(loopback, gamePort, QStringLiteral("CIN"), QStringLiteral("I"));
    // The check is that nothing arrives, so a fixed wait is used instead of waiting for a count.
    QTest::qWait(100);
    QCOMPARE(first.count(QStringLiteral("SIN")), 10);
    QCOMPARE(second.count(QStringLiteral("SIN")), 0);
    // Refused requests leave no record behind.
    WAIT_COMPARE_WITHIN(server.pendingCount(), 0, 1000);
}

void TestServerProbe::serverDataOwnership_data()
{
    QTest::addColumn<QString>("receiver");
    // The three ways a receiver can treat the entry: reparent it, only watch it, or delete it.
    QTest::newRow("adopted, then the link dies") << "adopt";
    QTest::newRow("watched, then the link dies") << "watch";
    QTest::newRow("deleted by the receiver") << "delete";
}

void TestServerProbe::serverDataOwnership()
{
    QFETCH(QString, receiver);

    FakePeer server;
    const QString content = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    server.handler = [&content](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN"))
            self->reply(r, QStringLiteral("SIN"), content);
    };
    auto *link = makeMasterLink();
    auto owner = std::make_unique<QObject>();
    QPointer<ServerData> entry;
    int received = 0;
    // owner is the context object, so the connection is cut when owner is reset; entry is a
    // QPointer, so deletion from any side shows as null.
    connect(link, &ConnectionInterface::changedCNewServer, owner.get(), [&](int, ServerData *data) {
        ++received;
        entry = data;
        // "adopt" moves the entry out of the link's children; "delete" frees it at once; "watch"
        // leaves it with the link.
        if (receiver == QLatin1String("adopt"))
            data->setParent(owner.get());
        else if (receiver == QLatin1String("delete"))
            delete data;
    });
    link->requestServerInfo(loopback, server.port());
    WAIT_COMPARE_WITHIN(received, 1, 2000);

    // Deleting the link deletes the entries it still parents: in the watch row, this is the entry.
    delete link;
    if (receiver == QLatin1String("adopt")) {
        QVERIFY(entry);
        QCOMPARE(entry->getName(), QStringLiteral("Fake"));
        // The adopted entry outlived the link with its data intact and now goes with its new
        // parent.
        owner.reset();
    }
    // In all three rows the entry is gone by here, whichever side held it.
    QVERIFY(entry.isNull());
    // Whoever is left deletes what it still holds: nothing is freed twice.
    delete entry.data();
    owner.reset();
}

void TestServerProbe::unwantedServerDataIsNotKept()
{
    FakePeer server;
    const QString content = sinContent(ServerInfo(), MasterProtocol::defaultSigningSuffix());
    server.handler = [&content](FakePeer *self, const Received &r) {
        if (r.message.getType() == QLatin1String("CIN"))
            self->reply(r, QStringLiteral("SIN"), content);
    };
    std::unique_ptr<ConnectionSocketUdp> link(makeMasterLink(repeatTiming()));
    link->requestServerInfo(loopback, server.port());
    SendLog requests(link->findChild<QUdpSocket *>(), 1);
    // Nobody takes the entries here; the probe's end is the answer taken.
    WAIT_COMPARE_WITHIN(link->pendingCount(), 0, 2000);
    // With no receiver there is no signal to mark the answer, so the log is told directly.
    requests.noteAnswer();
    QTest::qWait(3 * resend);
    QVERIFY2(requests.repeatsWaited(resend), qPrintable(requests.describe()));
    QCOMPARE(requests.sent, requests.beforeAnswer);
    WAIT_COMPARE_WITHIN(server.count(QStringLiteral("CIN")), requests.sent, 1000);
    // The entry nobody took is not kept as a child of the link.
    QVERIFY(link->findChildren<ServerData *>().isEmpty());
}

QTEST_GUILESS_MAIN(TestServerProbe)
#include "tst_serverprobe.moc"
