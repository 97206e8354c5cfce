// One number for the TCP and UDP game port: a port the system picked for
// TCP may be held on UDP by another program, and the server must not fail
// to start for it.

#include "server/PortPair.h"

#include <QSet>
#include <QTest>

class TestPortPair : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bind_data();
    void bind();
};

void TestPortPair::bind_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QList<int>>("tcpGives"); // what each listen yields, 0 = refused
    QTest::addColumn<QList<int>>("udpHeld");  // ports UDP cannot have
    QTest::addColumn<int>("port");            // the result
    QTest::addColumn<bool>("udpFailed");
    QTest::addColumn<int>("closes");

    QTest::newRow("any port, free at once")
        << 0 << QList<int>{5001} << QList<int>{} << 5001 << false << 0;
    QTest::newRow("any port, UDP taken twice")
        << 0 << QList<int>{5001, 5002, 5003} << QList<int>{5001, 5002} << 5003 << false << 2;
    QTest::newRow("any port, UDP taken every time")
        << 0 << QList<int>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008}
        << QList<int>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008} << 0 << true << 8;
    QTest::newRow("fixed port, UDP taken: no other number")
        << 4000 << QList<int>{4000} << QList<int>{4000} << 0 << true << 1;
    QTest::newRow("fixed port, TCP taken")
        << 4000 << QList<int>{0} << QList<int>{} << 0 << false << 0;
    QTest::newRow("any port, TCP fails after a UDP clash")
        << 0 << QList<int>{5001, 0} << QList<int>{5001} << 0 << false << 1;
}

void TestPortPair::bind()
{
    QFETCH(int, wanted);
    QFETCH(QList<int>, tcpGives);
    QFETCH(QList<int>, udpHeld);
    QFETCH(int, port);
    QFETCH(bool, udpFailed);
    QFETCH(int, closes);

    int listens = 0;
    int closed = 0;
    bool tcpOpen = false;
    PortPairLinks links;
    QList<int> asks;
    links.listenTcp = [&](int asked) {
        asks.append(asked);
        if (listens >= tcpGives.size())
            return 0;
        const int given = tcpGives.at(listens++);
        tcpOpen = given != 0;
        return given;
    };
    links.bindUdp = [&](int asked) { return tcpOpen && !udpHeld.contains(asked); };
    links.closeTcp = [&] {
        tcpOpen = false;
        ++closed;
    };

    const PortPairResult result = bindPortPair(wanted, links);
    QCOMPARE(result.port, port);
    QCOMPARE(result.udpFailed, udpFailed);
    QCOMPARE(closed, closes);
    // Every try asks for what the caller asked for, never a number that failed.
    QCOMPARE(asks, QList<int>(asks.size(), wanted));
    // Success leaves TCP open; failure leaves nothing held.
    QCOMPARE(tcpOpen, port != 0);
}

QTEST_GUILESS_MAIN(TestPortPair)
#include "tst_portpair.moc"
