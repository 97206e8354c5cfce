// The dedicated server program as its operator and its players meet it: its
// console, its settings files, its lobby over real loopback sockets, the
// master server and the end of the process.

#include "ServerTestSupport.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QSignalSpy>

using namespace server_test;

namespace {
const QString startLine = QStringLiteral("Starting Brikwerk Beta 0.92-Server.");
const QString notFound = QStringLiteral("Connection to Masterserver - not found.");
const QByteArray suffix = "0123456789abcdef0123456789abcdef";
using Files = QMap<QString, QByteArray>;

// Index of each wanted line in the console, in order; -1 for a missing one.
bool inOrder(const QStringList &console, const QStringList &wanted)
{
    int from = 0;
    for (const QString &line : wanted) {
        const int at = console.indexOf(line, from);
        if (at < 0) {
            qWarning("missing (in order): %s", qPrintable(line));
            return false;
        }
        from = at + 1;
    }
    return true;
}

QString signatureOf(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8() + suffix, QCryptographicHash::Sha1).toHex());
}

// SON and SOF: "Beta 0.92 <port> <T|F> <hh:mm:ss> <signature>".
void verifyAnnouncement(const ConnectionMessage &message, int port)
{
    const QStringList fields = message.getData().split(QLatin1Char(' '));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields.at(0) + QLatin1Char(' ') + fields.at(1), QStringLiteral("Beta 0.92"));
    QCOMPARE(fields.at(2), QString::number(port));
    // The server runs with the default Ranked=true, which SON announces.
    QCOMPARE(fields.at(3), QStringLiteral("T"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                .match(fields.at(4))
                .hasMatch());
    QCOMPARE(fields.at(5),
             signatureOf(QStringLiteral("Beta 0.92") + fields.at(2) + fields.at(3) + fields.at(4)));
}
} // namespace

class TestDedicatedServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startAndStop();
    void playersToldOnTerminate();
    void settingsFiles_data();
    void settingsFiles();
    void lobby();
    void playerDataChecked();
    void refusals_data();
    void refusals();
    void masterServer_data();
    void masterServer();
    void masterSilent();
    void portTaken_data();
    void portTaken();
};

void TestDedicatedServer::startAndStop()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort(
        "General\\Name=Test Server\nGeneral\\UsePassword=true\nGeneral\\Password=hunter2secret\n");
    QVERIFY(port > 0);
    QVERIFY(server.waitForLine(notFound));
    QCOMPARE(
        server.lines(),
        QStringList({startLine, QStringLiteral("Config 'server.ini' loaded."),
                     QStringLiteral("Starting server 'Test Server' started at port %1.").arg(port),
                     notFound}));

    QCOMPARE(server.terminate(), 0);
    QCOMPARE(server.lines().last(), QStringLiteral("Server shutting down."));
    QVERIFY(!server.buffer.contains("hunter2secret"));
}

// Stopped by its operator, the server tells every player why the connection
// ends (so that the game can say so) rather than just dropping it.
void TestDedicatedServer::playersToldOnTerminate()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port > 0);
    TestClient ann;
    TestClient bo;
    QVERIFY(ann.join(port, 1));
    ann.announce("Ann", 2);
    QVERIFY(bo.join(port, 1));
    bo.announce("Bo", 2);
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(1) == "Bo"; }));
    QSignalSpy annTold(&ann.tcp, &ConnectionInterface::serverShutdown);
    QSignalSpy boTold(&bo.tcp, &ConnectionInterface::serverShutdown);

    QCOMPARE(server.terminate(), 0);
    QVERIFY(waitFor([&] { return annTold.size() == 1 && boTold.size() == 1; }));
    QVERIFY(ann.errors.isEmpty());
    QVERIFY(bo.errors.isEmpty());
}

void TestDedicatedServer::settingsFiles_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    const QByteArray other = DedicatedProcess::serverIni("General\\Name=Other\n");
    QTest::newRow("last -c pair wins")
        << Files{{"a.ini", other}, {"b.ini", DedicatedProcess::serverIni("General\\Name=B\n")}}
        << QStringList{"-c", "a.ini", "-c", "b.ini"}
        << QStringList{"Config 'b.ini' loaded.", "Starting server 'B' started at port %PORT."};
    QTest::newRow("trailing -c ignored")
        << Files{{"server.ini", DedicatedProcess::serverIni("General\\Name=S\n")}, {"x.ini", other}}
        << QStringList{"-c", "x.ini", "-c"}
        << QStringList{"Config 'x.ini' loaded.", "Starting server 'Other' started at port %PORT."};
    QTest::newRow("lone -c") << Files{{"server.ini",
                                       DedicatedProcess::serverIni("General\\Name=S\n")}}
                             << QStringList{"-c"}
                             << QStringList{"Config 'server.ini' loaded.",
                                            "Starting server 'S' started at port %PORT."};
    QTest::newRow("malformed file")
        << Files{{"server.ini", DedicatedProcess::serverIni("[broken\n")}} << QStringList{}
        << QStringList{"Default values loaded.",
                       "Starting server 'Brikwerk-Server' started at port %PORT."};
    QTest::newRow("max players out of range")
        << Files{{"server.ini", DedicatedProcess::serverIni("General\\MaxPlayers=9\n")}}
        << QStringList{}
        << QStringList{"Setting 'Dedicated/General/MaxPlayers' is out of range: using 4.",
                       "Config 'server.ini' loaded."};
    QTest::newRow("master server's numbers out of range")
        << Files{{"server.ini", DedicatedProcess::serverIni()},
                 {"masterserver.ini", "[Master]\nGeneral\\Port=0\nGeneral\\HeartbeatInterval=99\n"}}
        << QStringList{}
        << QStringList{"Config 'server.ini' loaded.",
                       "Setting 'Master/General/Port' is out of range: using 27404.",
                       "Setting 'Master/General/HeartbeatInterval' is out of range: using 60000.",
                       "Starting server 'Brikwerk-Server' started at port %PORT."};
}

void TestDedicatedServer::settingsFiles()
{
    QFETCH(Files, files);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    DedicatedProcess server;
    const int port = server.startOnFreePort(files, arguments);
    QVERIFY(port > 0);
    for (QString &line : expected)
        line.replace(QLatin1String("%PORT"), QString::number(port));
    QVERIFY(inOrder(server.lines(), QStringList{startLine} + expected));
}

void TestDedicatedServer::lobby()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port > 0);

    TestClient ann;
    QVERIFY(ann.join(port, 1));
    ann.announce("Ann", 2);
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(0) == "Ann"; }));
    QCOMPARE(ann.lists.last().ids, QList<int>({ann.clientId, -1, -1, -1}));
    QCOMPARE(ann.lists.last().colors, QList<int>({-10, -1, -1, -1}));
    QCOMPARE(ann.lists.last().status, QList<int>({2, 0, 0, 0}));

    // Two local players behind one connection: the next free slots, in order.
    // Ann's automatic colour gives way to Bo's fixed one.
    TestClient two;
    QVERIFY(two.join(port, 2));
    two.announce({"Bo", "Cy"}, {0, -1}, {2, 2});
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(2) == "Cy"; }));
    const PlayerList list = ann.lists.last();
    QCOMPARE(list.ids, QList<int>({ann.clientId, two.clientId, two.clientId, -1}));
    QCOMPARE(list.names, QStringList({"Ann", "Bo", "Cy", ""}));
    QCOMPARE(list.colors, QList<int>({-9, 0, -8, -1}));

    // A name is text, never a format: "%1" stays as it is in the console.
    TestClient eve;
    QVERIFY(eve.join(port, 1));
    eve.announce("%1Eve%2", 2);
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(3) == "%1Eve%2"; }));

    // Chat goes to everybody with the sender's slot; an unseated local
    // player number is dropped rather than shown as a server notice.
    two.chat(5, QStringLiteral("spoofed notice"));
    two.chat(1, QStringLiteral("hi  there"));
    ann.chat(0, QStringLiteral("after"));
    QVERIFY(waitFor([&] { return ann.chats.size() >= 2 && two.chats.size() >= 2; }));
    const QList<QPair<int, QString>> chats{{2, "hi  there"}, {0, "after"}};
    QCOMPARE(ann.chats, chats);
    QCOMPARE(two.chats, chats);

    // Leaving frees both slots of the connection; Ann gets her colour back.
    two.leave();
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(1).isEmpty(); }));
    QCOMPARE(ann.lists.last().names, QStringList({"Ann", "", "", "%1Eve%2"}));
    QCOMPARE(ann.lists.last().colors, QList<int>({-10, -1, -1, -9}));
    QVERIFY(waitFor([&] { return ann.left.contains(two.clientId); }));

    // A client that vanishes without a word: its link fails and its
    // players leave as if it had said goodbye.
    auto gone = std::make_unique<TestClient>();
    QVERIFY(gone->join(port, 2));
    const QString atGone = QString::number(gone->clientId);
    gone->announce({"Dan", "Fay"}, {-1, -1}, {2, 2});
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(2) == "Fay"; }));
    gone.reset();
    QVERIFY(ann.waitForList([](const PlayerList &l) { return l.names.at(1).isEmpty(); }));
    QCOMPARE(ann.lists.last().names, QStringList({"Ann", "", "", "%1Eve%2"}));

    const QString atTwo = QString::number(two.clientId);
    QVERIFY(server.waitForLine(QStringLiteral("Players at #%1 disconnected.").arg(atGone)));
    QVERIFY(inOrder(server.lines(), {QStringLiteral("New player 'Ann' at #%1.").arg(ann.clientId),
                                     QStringLiteral("New player 'Bo' at #%1.").arg(atTwo),
                                     QStringLiteral("New player 'Cy' at #%1.").arg(atTwo),
                                     QLatin1String("New player '%1Eve%2' at #") +
                                         QString::number(eve.clientId) + '.',
                                     QStringLiteral("Players at #%1 disconnected.").arg(atTwo),
                                     QStringLiteral("New player 'Dan' at #%1.").arg(atGone),
                                     QStringLiteral("Players at #%1 disconnected.").arg(atGone)}));
    QCOMPARE(
        server.lines().filter(QStringLiteral("ConnectionError (Client) '5' at #") + atGone).size(),
        1);
}

void TestDedicatedServer::playerDataChecked()
{
    DedicatedProcess server;
    const int port = server.startOnFreePort();
    QVERIFY(port > 0);

    // The hello announced one player: a second name gets no seat. A client
    // cannot declare itself paused or playing in the lobby.
    TestClient one;
    QVERIFY(one.join(port, 1));
    one.announce({"Ann", "Extra"}, {2, 1}, {6, 4});
    QVERIFY(one.waitForList([](const PlayerList &l) { return l.names.at(0) == "Ann"; }));
    QCOMPARE(one.lists.last().names, QStringList({"Ann", "", "", ""}));
    QCOMPARE(one.lists.last().colors, QList<int>({2, -1, -1, -1}));
    QCOMPARE(one.lists.last().status, QList<int>({2, 0, 0, 0}));

    one.announce("Ann", 1, 3);
    QVERIFY(one.waitForList([](const PlayerList &l) { return l.colors.at(0) == 3; }));
    QCOMPARE(one.lists.last().status.at(0), 2);

    // Control characters in a name reach the console escaped, if at all.
    TestClient esc;
    QVERIFY(esc.join(port, 1));
    esc.announce(QStringLiteral("E\x1b[2Jx\x07"), 2);
    QVERIFY(one.waitForList([](const PlayerList &l) { return !l.names.at(1).isEmpty(); }));
    const QString name = one.lists.last().names.at(1);
    QVERIFY(server.waitForLine(QStringLiteral("New player '%1' at #%2.")
                                   .arg(QString(name)
                                            .replace(QChar(0x1b), QLatin1String("\\e"))
                                            .replace(QChar(7), QLatin1String("\\x07")))
                                   .arg(esc.clientId)));
    QVERIFY(!server.buffer.contains('\x1b'));
    QVERIFY(!server.buffer.contains('\x07'));
}

void TestDedicatedServer::refusals_data()
{
    QTest::addColumn<int>("others");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("error");

    QTest::newRow("full") << 2 << "pw" << int(ConnectionInterface::ServerFull);
    QTest::newRow("wrong password") << 0 << "PW" << int(ConnectionInterface::WrongPassword);
    QTest::newRow("no password") << 0 << "" << int(ConnectionInterface::WrongPassword);
}

void TestDedicatedServer::refusals()
{
    QFETCH(int, others);
    QFETCH(QString, typed);
    QFETCH(int, error);

    DedicatedProcess server;
    const int port = server.startOnFreePort(
        "General\\MaxPlayers=2\nGeneral\\UsePassword=true\nGeneral\\Password=pw\n");
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<TestClient>> seated;
    for (int i = 0; i < others; ++i) {
        seated.push_back(std::make_unique<TestClient>());
        QVERIFY(seated.back()->join(port, 1, QStringLiteral("pw")));
    }
    TestClient refused;
    QVERIFY(!refused.join(port, 1, typed));
    QCOMPARE(refused.errors.value(0), error);
}

void TestDedicatedServer::masterServer_data()
{
    // The address as the file holds it; quoted, its blanks are part of it.
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("byName");
    QTest::newRow("numeric") << QByteArray("127.0.0.1") << false;
    QTest::newRow("host name") << QByteArray("localhost") << true;
    // Read as the game reads it: trimmed. (A numeric address is read past
    // its blanks anyway; a host name with them would not resolve.)
    QTest::newRow("numeric, padded") << QByteArray("\"  127.0.0.1 \"") << false;
    QTest::newRow("host name, padded") << QByteArray("\" localhost \"") << true;
    QTest::newRow("host name, tabs") << QByteArray("\"\\tlocalhost\\t\"") << true;
}

void TestDedicatedServer::masterServer()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, byName);
    // The fake master listens where the name leads the server first: on a
    // machine whose localhost is ::1 first as well as where it is 127.0.0.1.
    QHostAddress listening = loopback;
    if (byName) {
        const QList<QHostAddress> found = QHostInfo::fromName("localhost").addresses();
        QVERIFY2(!found.isEmpty(), "localhost does not resolve");
        listening = found.first();
    }

    FakeMaster master(listening);
    QVERIFY2(master.port() > 0, qPrintable(listening.toString()));
    DedicatedProcess server;
    const QByteArray masterIni = "[Master]\nGeneral\\Address=" + address +
                                 "\nGeneral\\Port=" + QByteArray::number(master.port()) +
                                 "\nGeneral\\SigningSuffix=" + suffix +
                                 "\nGeneral\\HeartbeatInterval=300\n";
    const int port = server.startOnFreePort(
        {{"server.ini", DedicatedProcess::serverIni()}, {"masterserver.ini", masterIni}});
    QVERIFY(port > 0);
    QVERIFY(server.waitForLine(QStringLiteral("Connection to Masterserver - found.")));

    // The first SON at once, then one per heartbeat, each answered.
    QVERIFY(waitFor([&] { return master.of("SON").size() >= 3; }));
    for (const ConnectionMessage &message : master.of("SON"))
        verifyAnnouncement(message, port);
    QVERIFY(server.waitForLine(QStringLiteral("Sending heartbeat to Masterserver.")));
    QVERIFY(master.of("SOF").isEmpty());

    // SIGTERM ends the event loop; the server signs off on its way out.
    QCOMPARE(server.terminate(), 0);
    QVERIFY(waitFor([&] { return !master.of("SOF").isEmpty(); }));
    verifyAnnouncement(master.of("SOF").first(), port);
    QVERIFY(!server.lines().join('\n').contains("ConnectionError"));
}

void TestDedicatedServer::masterSilent()
{
    // Unanswered, the stored SON gives up and the link reports its loss;
    // the next heartbeat opens the link again before it announces.
    FakeMaster master;
    master.answer = false;
    DedicatedProcess server;
    const QByteArray masterIni =
        "[Master]\nGeneral\\Address=127.0.0.1\nGeneral\\Port=" + QByteArray::number(master.port()) +
        "\nGeneral\\SigningSuffix=" + suffix + "\nGeneral\\HeartbeatInterval=2500\n";
    const int port = server.startOnFreePort(
        {{"server.ini", DedicatedProcess::serverIni()}, {"masterserver.ini", masterIni}});
    QVERIFY(port > 0);
    QVERIFY(server.waitForLine(QStringLiteral("ConnectionError (Master) '5' at #-1."), 5000));
    const int before = master.of("SON").size();
    master.answer = true;
    QVERIFY(server.waitForLine(QStringLiteral("Sending heartbeat to Masterserver."), 5000));
    QVERIFY(waitFor([&] { return master.of("SON").size() > before; }));
    verifyAnnouncement(master.of("SON").last(), port);
}

void TestDedicatedServer::portTaken_data()
{
    QTest::addColumn<bool>("byServer");
    QTest::newRow("TCP and UDP held by a running server") << true;
    QTest::newRow("UDP port held") << false;
}

void TestDedicatedServer::portTaken()
{
    QFETCH(bool, byServer);

    DedicatedProcess first;
    QUdpSocket holder;
    int port = 0;
    if (byServer) {
        port = first.startOnFreePort();
    } else {
        port = freePort();
        QVERIFY(
            holder.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress));
    }
    QVERIFY(port > 0);

    DedicatedProcess second;
    QByteArray ini = DedicatedProcess::serverIni();
    second.writeFile("server.ini", ini.replace("%PORT", QByteArray::number(port)));
    second.start();
    QVERIFY(second.process.waitForFinished(10000));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.process.exitCode() != 0);
    const QStringList lines = second.lines();
    QVERIFY(!lines.join('\n').contains(QLatin1String("started at port")));
    QVERIFY2(lines.last().startsWith(QStringLiteral("Could not open port %1: ").arg(port)),
             qPrintable(lines.last()));
    QVERIFY(second.buffer.size() < 1000);
}

QTEST_GUILESS_MAIN(TestDedicatedServer)
#include "tst_dedicatedserver.moc"
